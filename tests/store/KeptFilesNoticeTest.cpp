// Kept recordings that could not be read are told in one alert and one log line, however
// many and however long their names: what happened, where, a few names and how many more,
// in the user's language with its plural forms.
#include "AlertText.h"
#include "I18NDriver.h"
#include "KeptFilesNotice.h"

#include <gtest/gtest.h>

namespace {

QStringList names(int count, const QString &suffix)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("2026-%1.zrec%2").arg(i, 5, 10, QLatin1Char('0')).arg(suffix);
    return list;
}

QString tr(const char *key)
{
    return I18NDriver::defaultDriver().getString(QString::fromLatin1(key));
}

} // namespace

TEST(KeptFilesNoticeTest, AFewAreNamedAndTheRestCounted)
{
    const QString folder = QStringLiteral("/home/u/zova/Library/held-recordings");
    struct Case
    {
        int setAside, leftInPlace;
    };
    const Case cases[] = {{1, 0}, {3, 0}, {10000, 0}, {0, 1}, {0, 2}, {5, 4}};
    for (const char *language : {"en", "zh-Hans"}) {
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << language << ": " << c.setAside << " set aside, " << c.leftInPlace << " left");
            const QStringList aside = names(c.setAside, QStringLiteral(".unreadable"));
            const QStringList left = names(c.leftInPlace, QString());
            const QString text = KeptFilesNotice::text(aside, left, folder);
            const QString line = KeptFilesNotice::logLine(aside, left, folder);
            EXPECT_FALSE(line.contains(QLatin1Char('\n')));
            const int sentences = (c.setAside > 0 ? 1 : 0) + (c.leftInPlace > 0 ? 1 : 0);
            // The folder is a whole path, breaking only at its separators.
            EXPECT_EQ(text.count(AlertText::path(folder)), sentences) << "each says where they are";
            EXPECT_EQ(line.count(folder), 1);
            for (const QString &said : {text, line})
                EXPECT_LT(said.size(), 800) << "however many there are";
            for (const QStringList *list : {&aside, &left})
                for (int i = 0; i < list->size(); ++i)
                    EXPECT_EQ(text.contains(AlertText::path(list->at(i))), i < KeptFilesNotice::Named)
                        << list->at(i).toStdString();
            // One is one: no "1 kept recordings", no "1 may not be read ... stay".
            EXPECT_EQ(text.contains(tr("Kept_Set_Aside_One").section(QLatin1Char('%'), 0, 0)), c.setAside == 1);
            EXPECT_EQ(text.contains(tr("Kept_Not_Permitted_One").section(QLatin1Char('%'), 0, 0)), c.leftInPlace == 1);
            EXPECT_FALSE(line.contains(QStringLiteral("1 kept recordings")));
            EXPECT_FALSE(text.contains(QStringLiteral("1 kept recordings")));
            if (c.setAside > 1) {
                EXPECT_TRUE(AlertText::plain(text).contains(QString::number(c.setAside)));
            }
        }
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
    EXPECT_EQ(KeptFilesNotice::someOf(names(10000, {}), QStringLiteral("%1 and %2 more")),
              QStringLiteral("2026-00000.zrec, 2026-00001.zrec, 2026-00002.zrec and 9997 more"));
    EXPECT_EQ(KeptFilesNotice::someOf({QStringLiteral("100%2.zrec")}, QStringLiteral("%1 and %2 more")),
              QStringLiteral("100%2.zrec"));
}

// A name of a megabyte is shown in a line's length, its middle given way at its own
// separators, both ends readable; in the alert and in the log line alike.
TEST(KeptFilesNoticeTest, AHugeNameIsShownShort)
{
    const QString huge = QStringLiteral("site-north-") + QString(1024 * 1024, QLatin1Char('x'))
                         + QStringLiteral("-20261213-203407.zrec.unreadable");
    const QString text = KeptFilesNotice::text({huge, QStringLiteral("b.zrec.unreadable")}, {}, QStringLiteral("/h/held"));
    const QString line = KeptFilesNotice::logLine({huge}, {}, QStringLiteral("/h/held"));
    EXPECT_LT(text.size(), 600);
    EXPECT_LT(line.size(), 400);
    for (const QString &said : {text, line}) {
        EXPECT_TRUE(said.contains(QStringLiteral("site-north-"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QChar(AlertText::Ellipsis)));
        EXPECT_TRUE(said.contains(QStringLiteral("-203407.zrec.unreadable"))) << said.toStdString();
    }
    EXPECT_TRUE(text.contains(QStringLiteral("b.zrec.unreadable")));
}
