// A lower alarm limit of 0 in the three editors that set one, in both languages: the wheels
// open on "+", so turning only the units wheel to 5 makes the limit 5, not -5, and the
// stored text keeps its form.
#include "AppStyle.h"
#include "HostedScreen.h"
#include "I18NDriver.h"
#include "ScreenHost.h"
#include "SettingManager.h"
#include "UserDefaults.h"
#include "WheelPicker.h"
#include "WidgetTestSupport.h"
#include "ZOVAAlarmController.h"
#include "ZOVASettingController.h"
#include "ZOVAToolAddController.h"
#include "ZovaResources.h"

#include <QApplication>
#include <QLabel>

#include <functional>

#include <gtest/gtest.h>

namespace {

// One editor with its lower limit's wheels open.
struct OpenLowerLimit
{
    WheelPicker *wheels = nullptr;
    QLabel *lower = nullptr;
    int signWheel = -1; // none: the stand-alone editor has no sign wheel
    int unitsWheel = 0;
};

struct Editor
{
    const char *name;
    const char *storedKey; // where the editor keeps its lower limit (none for the preset editor)
    QString lowerBefore;
    QString lowerAfter;    // once the units wheel shows 5
    std::function<HostedScreen *()> make;
    std::function<OpenLowerLimit(HostedScreen *)> openLower;
    const char *shot;
};

class ZeroLowerLimitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zovaInitResources();
        AppStyle::apply(*qApp);
    }
    void TearDown() override
    {
        I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
        forgetLimits();
    }
    // Each editor starts from its defaults.
    static void forgetLimits()
    {
        for (const char *key : {"Alarm_min", "Alarm_max", "ZOVA_ALARM_MIN", "ZOVA_ALARM_MAX", "ZOVA_ALARM_ON"})
            UserDefaults::standardUserDefaults().remove(QString::fromLatin1(key));
    }
};

TEST_F(ZeroLowerLimitTest, AZeroLowerLimitOpensOnPlusAndTurningTheUnitsMakesItPositive)
{
    const Editor editors[] = {
        {"settings", "Alarm_min", QStringLiteral("DC 0 V"), QStringLiteral("DC 5 V"),
         [] { return new ZOVASettingController(true); },
         [](HostedScreen *screen) {
             auto *settings = static_cast<ZOVASettingController *>(screen);
             settings->alarmButtonAction(SingleAlarmModel::Lower);
             return OpenLowerLimit{settings->valuePickerView(), settings->minAlarmValueLabel(), 0, 3};
         },
         "alarm-lower-zero"},
        {"stand-alone editor", "ZOVA_ALARM_MIN", QStringLiteral("DC 0 V"), QStringLiteral("DC 5 V"),
         [] {
             SettingManager::saveSettringData(QStringLiteral("1"), QStringLiteral("ZOVA_ALARM_ON"));
             return new ZOVAAlarmController;
         },
         [](HostedScreen *screen) {
             auto *editor = static_cast<ZOVAAlarmController *>(screen);
             editor->minValueButtonAction();
             return OpenLowerLimit{editor->valuePickerView(), editor->minAlarmValueLabel(), -1, 2};
         },
         nullptr},
        {"preset editor", nullptr, QStringLiteral("DC 0 mV"), QStringLiteral("DC 5 mV"),
         [] { return new ZOVAToolAddController(true); },
         [](HostedScreen *screen) {
             auto *editor = static_cast<ZOVAToolAddController *>(screen);
             editor->minBtnAction();
             return OpenLowerLimit{editor->toolPicker(), editor->minValueLabel(), 0, 3};
         },
         nullptr},
    };
    for (const char *language : {"en", "zh-Hans"}) {
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        for (const Editor &e : editors) {
            SCOPED_TRACE(std::string(language) + " " + e.name);
            ScreenHost host;
            host.resize(320, 568);
            host.setRootScreen(new HostedScreen);
            HostedScreen *screen = e.make();
            host.presentScreen(screen, false);
            host.show();
            QCoreApplication::processEvents();

            const OpenLowerLimit open = e.openLower(screen);
            ASSERT_NE(open.wheels, nullptr);
            ASSERT_TRUE(open.wheels->isVisible());
            EXPECT_EQ(open.lower->text(), e.lowerBefore);
            if (open.signWheel >= 0) {
                EXPECT_EQ(open.wheels->selectedText(open.signWheel), QStringLiteral("+"));
            }
            const int five = int(open.wheels->rows(open.unitsWheel).indexOf(QStringLiteral("5")));
            ASSERT_GE(five, 0);
            turnTo(open.wheels, open.unitsWheel, five);
            EXPECT_EQ(open.lower->text(), e.lowerAfter);
            // Moving the wheels stores nothing; the stored text keeps its form.
            if (e.storedKey) {
                EXPECT_EQ(SettingManager::loadSetData(QString::fromLatin1(e.storedKey)), e.lowerBefore);
            }
            if (e.shot)
                keepShot(&host, QStringLiteral("%1-%2").arg(QString::fromLatin1(e.shot), QString::fromLatin1(language).left(2)));
            forgetLimits();
        }
    }
}

} // namespace
