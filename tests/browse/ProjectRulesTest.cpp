// The Projects screens' rules without any widget: names, stored fields, photos, the meter
// gate and row texts.
#include "ProjectRules.h"
#include "StoredTimeText.h"

#include <QLocale>

#include <gtest/gtest.h>

// The limit counts UTF-16 units rather than characters on screen. Seven digits plus the emoji come
// to 7 + 2 = 9 units and are refused, six digits plus the emoji come to 8 and pass, and eight
// Chinese characters pass because each takes one unit. An empty key in the problem column means
// the name is accepted.
TEST(ProjectRulesTest, NameRuleCountsUtf16UnitsAndAcceptsBlanks)
{
    struct Case { QString name; QString problem; };
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\xA7"); // two UTF-16 units
    const Case cases[] = {
        {"", "Main_Msg_Not_Null"},
        {"12345678", ""},
        {"123456789", "Warning_Title_Lenght"},
        {"   ", ""},
        {"1234567" + emoji, "Warning_Title_Lenght"},
        {"123456" + emoji, ""},
        {QString::fromUtf8("项目名称项目名称"), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(ProjectRules::nameProblem(c.name), c.problem);
    }
}

// Only an empty introduction is replaced by the placeholder text; a single blank counts as text
// and is stored as given. The one stamp passed in becomes both the creation and the modification
// time.
TEST(ProjectRulesTest, NewProjectFields)
{
    struct Case { QString intro; QString storedIntro; };
    const Case cases[] = {{"", "Add a note"}, {"Boiler room\nfloor 2", "Boiler room\nfloor 2"}, {" ", " "}};
    for (const Case &c : cases) {
        const ZOVAEngineerModel m = ProjectRules::newProject("Lab A", c.intro, "Add a note", "2014-03-05 14:07:09");
        EXPECT_EQ(m.engineerName, "Lab A");
        EXPECT_EQ(m.engineerCreateTime, "2014-03-05 14:07:09");
        EXPECT_EQ(m.engineerModifyTime, m.engineerCreateTime);
        EXPECT_EQ(m.projectRecordCount, "0");
        EXPECT_EQ(m.engineerIntroduction, c.storedIntro);
        // The key is the name, an underscore and the creation stamp. The project screens look the
        // photo file up under this same string, so changing its form would cut stored photos off
        // from their projects.
        EXPECT_EQ(m.engineerPicture, "Lab A_2014-03-05 14:07:09");   // also without a photo
        EXPECT_FALSE(m.engineerRecordArray.has_value());
        EXPECT_EQ(m.engineerID, 0);
    }
}

TEST(ProjectRulesTest, NewRecordFields)
{
    struct Case
    {
        const char *what;
        QString note;
        std::optional<QString> picture;
        bool autoRecord;
        std::optional<QString> rate;
        std::optional<QString> address;
        QString storedNote, storedPicture;
        std::optional<QString> storedRate;
    };
    // With autoRecord off, the rate "2" is dropped and a single blank is stored. With it on, the
    // rate passes through unchanged, even when it is absent. A missing picture key is stored as a
    // blank too.
    const Case cases[] = {
        {"defaults", "", std::nullopt, false, QString("2"), std::nullopt, "Note here", " ", QString(" ")},
        {"auto record", "pump 1", QString("2014-03-05 14:07:01"), true, QString("2"), QString("Mill Lane"), "pump 1",
         "2014-03-05 14:07:01", QString("2")},
        {"auto record, no rate set", "", std::nullopt, true, std::nullopt, std::nullopt, "Note here", " ", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ProjectRules::RecordInput in;
        in.engineerID = 7;
        in.name = "R1";
        in.note = c.note;
        in.notePlaceholder = "Note here";
        in.pictureKey = c.picture;
        in.time = "2014-03-05 14:07:09";
        in.autoRecord = c.autoRecord;
        in.sampleRate = c.rate;
        in.sampleSize = QString("100");
        in.address = c.address;
        const ZOVAEngineerRecordModel r = ProjectRules::newRecord(in);
        EXPECT_EQ(r.engineerID, 7);
        EXPECT_EQ(r.engineerRecordID, 0);
        EXPECT_EQ(r.engineerRecordName, "R1");
        EXPECT_EQ(r.engineerRecTime, "2014-03-05 14:07:09");
        // An ASSERT, because the next two lines dereference both optionals: type and function have
        // to be present yet empty.
        ASSERT_TRUE(r.engineerRecordType && r.engineerRecordFunction);
        EXPECT_TRUE(r.engineerRecordType->isEmpty());
        EXPECT_TRUE(r.engineerRecordFunction->isEmpty());
        EXPECT_EQ(r.engineerRecordCount, "0");
        EXPECT_EQ(r.engineerRecordRate, c.storedRate);
        EXPECT_EQ(r.engineerRecordSize, "100");
        EXPECT_EQ(r.engineerRecordNote, c.storedNote);
        EXPECT_EQ(r.engineerRecordPicture, c.storedPicture);
        // Unlike the picture key, a missing address stays absent instead of turning into a blank.
        EXPECT_EQ(r.engineerRecGPS, c.address);
        EXPECT_FALSE(r.engineerRecDataArray.has_value());
    }
}

// Only a width above 320 causes scaling, so 300 x 400 stays as it is although it is taller than
// 320. For 1000 x 333 the height becomes 333 * 320 / 1000 = 106.56, rounded to 107. For 4000 x 3
// it would be 0.24, and it is held at 1 so the picture does not vanish.
TEST(ProjectRulesTest, PhotoScaling)
{
    struct Case { QSize in, out; };
    const Case cases[] = {{{640, 480}, {320, 240}}, {{300, 400}, {300, 400}}, {{320, 50}, {320, 50}},
                          {{1000, 333}, {320, 107}}, {{4000, 3}, {320, 1}}};
    for (const Case &c : cases) {
        QImage photo(c.in, QImage::Format_RGB32);
        photo.fill(Qt::red);
        EXPECT_EQ(ProjectRules::scaledPhoto(photo).size(), c.out) << c.in.width() << "x" << c.in.height();
    }
    EXPECT_TRUE(ProjectRules::scaledPhoto(QImage()).isNull());
}

// The status is stored text read as a flag, and an absent or empty value counts as not linked.
TEST(ProjectRulesTest, RecordPanelOpensOnlyWhileTheMeterIsLinked)
{
    struct Case { std::optional<QString> status; bool open; };
    const Case cases[] = {{std::nullopt, false}, {QString("0"), false}, {QString(""), false}, {QString("1"), true},
                          {QString("YES"), true}, {QString("no"), false}};
    for (const Case &c : cases)
        EXPECT_EQ(ProjectRules::canOpenRecordPanel(c.status), c.open) << c.status.value_or("<absent>").toStdString();
}

// The chinese flag decides the form, not the locale: a US locale with the flag set still shows the
// stored text. Otherwise 14:07 turns into 02:07 PM and 00:07 into 12:07 AM. Text that is no time
// is shown as stored, and an absent one as an empty string.
TEST(ProjectRulesTest, RowTextsInBothPresentations)
{
    struct Case { QLocale locale; std::optional<QString> stored; bool chinese; QString shown; };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), QString("2014-03-05 14:07:09"), false, "Mar 05,2014 02:07:09 PM"},
        {QLocale(QLocale::English, QLocale::UnitedStates), QString("2014-03-05 00:07:09"), false, "Mar 05,2014 12:07:09 AM"},
        {QLocale(QLocale::English, QLocale::UnitedStates), QString("2014-03-05 14:07:09"), true, "2014-03-05 14:07:09"},
        {QLocale(QLocale::Chinese, QLocale::China), QString("2014-03-05 14:07:09"), true, "2014-03-05 14:07:09"},
        {QLocale(QLocale::English, QLocale::UnitedStates), QString("not a time"), false, "not a time"},
        {QLocale(QLocale::English, QLocale::UnitedStates), std::nullopt, false, ""},
    };
    for (const Case &c : cases) {
        const StoredTimeText times(c.locale);
        EXPECT_EQ(ProjectRules::timeText(c.stored, c.chinese, times), c.shown);
    }
    struct Count { std::optional<QString> stored; int value; };
    // Leading blanks are skipped and the digits are read up to the first other character, so "7x"
    // gives 7, while text without a leading number gives 0.
    const Count counts[] = {{QString("3"), 3}, {QString("0"), 0}, {QString(" 12"), 12}, {QString("7x"), 7},
                            {QString("x"), 0}, {QString(""), 0}, {std::nullopt, 0}};
    for (const Count &c : counts)
        EXPECT_EQ(ProjectRules::countOf(c.stored), c.value) << c.stored.value_or("<absent>").toStdString();
    EXPECT_EQ(ProjectRules::countText("Record", 3), "Record: 3");
}

// A local file wins even when the cloud has one too; a fetch is chosen only when the cloud alone
// has the photo.
TEST(ProjectRulesTest, ThumbnailSourceFallsBackToThePlaceholder)
{
    using P = ProjectRules::Photo;
    struct Case { bool local, cloud; P source; };
    const Case cases[] = {{true, true, P::Local}, {true, false, P::Local}, {false, true, P::Fetching},
                          {false, false, P::Fallback}};
    for (const Case &c : cases)
        EXPECT_EQ(ProjectRules::photoSource(c.local, c.cloud), c.source);
}

TEST(ProjectRulesTest, StampsComeFromTheClock)
{
    // A fixed clock makes the stamp predictable; its one-digit parts show that hours, minutes and
    // seconds are padded to two digits.
    ProjectRules::setClock([] { return QDateTime(QDate(2014, 3, 5), QTime(9, 8, 7)); });
    EXPECT_EQ(ProjectRules::storedTime(ProjectRules::now()), "2014-03-05 09:08:07");
    // An empty function ends the override. Left in place, the fixed time would leak into tests
    // that run later in the same process.
    ProjectRules::setClock({});
    EXPECT_NE(ProjectRules::storedTime(ProjectRules::now()), "2014-03-05 09:08:07");
}
