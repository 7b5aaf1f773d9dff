/*
 * Checks when the mains icons show and hide, first with whole readings passed through
 * LiveReadingModel, then on MainsWarning directly. A reading can show the icons, hide them or
 * leave them as they were, so the table sets a state first where the third outcome must be told
 * from the others. The second test covers what separates the panel icon, the landscape icon and
 * the notice.
 */
#include "LiveReadingModel.h"
#include "MainsWarning.h"
#include "ReadingTestSupport.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

namespace {
// The shared reading maker, under the short name the cases use.
constexpr auto &R = meterReading;
} // namespace

// Each case runs after a previous reading that sets the icons' state first.
TEST(MainsWarningTest, IconsFollowVoltReadingsThroughTheIntake)
{
    struct Case
    {
        const char *id;
        std::optional<ReadingRecord> before;
        ReadingRecord reading;
        bool icons;
    };
    // Volts show the icons from 220 up, 220 included, and the sign counts: -300 hides them. A mVDC
    // reading is judged by its own number, with 1000 showing them and 999 hiding them. Where a
    // reading must leave the icons alone (M6, M7), the earlier reading fixes which state has to
    // survive.
    const Case cases[] = {
        {"M1 just under 220 V", std::nullopt, R("219.9", "VDC", "VDC"), false},
        {"M2 220 V", std::nullopt, R("220", "VDC", "VDC"), true},
        {"M3 coupling does not matter", std::nullopt, R("230.0", "VAC", "VAC"), true},
        {"M4 negative", R("220", "VDC", "VDC"), R("-300", "VDC", "VDC"), false},
        {"M5 999 mV", R("220", "VDC", "VDC"), R("999", "mVDC", "mVDC"), false},
        {"M5 1000 mV", std::nullopt, R("1000", "mVDC", "mVDC"), true},
        {"M6 other unit leaves it shown", R("220", "VDC", "VDC"), R("5", "mADC", "mADC"), true},
        {"M7 dropped reading leaves it hidden", R("219", "VDC", "VDC"), R("2000", "VAC", "VAC"), false},
        {"M8 overload counts as over range", R("1", "VDC", "VDC"), R("OL", "VDC", "VDC"), true},
        {"M8 negative overload", R("220", "VDC", "VDC"), R("-OL", "VDC", "VDC"), false},
        {"M9 A0 unit text is not volts", R("219", "VDC", "VDC"), R("230", "V~", "VAC"), false},
    };
    UserDefaults::standardUserDefaults().setString("Interface_Orientation_Mode", "Interface_Portrail");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        // A new model for each case, so that only the case's own earlier reading can affect the
        // icons.
        LiveReadingModel model;
        LiveReadingModel::Context context;
        context.now = QDateTime::currentDateTime();
        if (c.before)
            model.onReading(*c.before, context);
        model.onReading(c.reading, context);
        EXPECT_EQ(model.mains().panelIcon(), c.icons);
        EXPECT_EQ(model.mains().landscapeIcon(), c.icons);
    }
}

TEST(MainsWarningTest, LinkLossHidesOnlyThePanelIconAndTheNoticeStaysAway)
{
    MainsWarning warning;
    EXPECT_EQ(warning.update("V", QStringLiteral("230")), std::optional<bool>(true));
    warning.hidePanelIcon(); // M10
    EXPECT_FALSE(warning.panelIcon());
    EXPECT_TRUE(warning.landscapeIcon());
    // No value means no decision: the unit is not volts, so the icons stay as they are even though
    // 230 is above the limit.
    EXPECT_EQ(warning.update("A", QStringLiteral("230")), std::nullopt);
    // Volts without a number is a decision, to hide, unlike the other unit above.
    EXPECT_EQ(MainsWarning::iconFor("V", std::nullopt), std::optional<bool>(false));

    EXPECT_TRUE(warning.noticeVisible());
    warning.dismissNotice();
    // A dismissed notice does not come back, even for a new reading above the limit.
    warning.update("V", QStringLiteral("400"));
    EXPECT_FALSE(warning.noticeVisible());
}
