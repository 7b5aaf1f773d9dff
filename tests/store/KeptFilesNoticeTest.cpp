// Kept recordings that could not be read are told in one alert and one log line, however
// many: what happened, where, a few names and how many more.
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
    const Case cases[] = {{1, 0}, {3, 0}, {10000, 0}, {0, 2}, {5, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.setAside << " set aside, " << c.leftInPlace << " left");
        const QStringList aside = names(c.setAside, QStringLiteral(".unreadable"));
        const QStringList left = names(c.leftInPlace, QString());
        const QString text = KeptFilesNotice::text(aside, left, folder);
        const QString line = KeptFilesNotice::logLine(aside, left, folder);
        EXPECT_FALSE(line.contains(QLatin1Char('\n')));
        const int sentences = (c.setAside > 0 ? 1 : 0) + (c.leftInPlace > 0 ? 1 : 0);
        EXPECT_EQ(text.count(folder), sentences) << "each says where they are";
        EXPECT_EQ(line.count(folder), 1);
        for (const QString &said : {text, line})
            EXPECT_LT(said.size(), 800) << "however many there are";
        QStringList parts;
        if (c.setAside > 0)
            parts << tr("Kept_Set_Aside")
                         .arg(c.setAside)
                         .arg(folder, KeptFilesNotice::someOf(aside, tr("Kept_Names_More")));
        if (c.leftInPlace > 0)
            parts << tr("Kept_Not_Permitted")
                         .arg(c.leftInPlace)
                         .arg(folder, KeptFilesNotice::someOf(left, tr("Kept_Names_More")));
        EXPECT_EQ(text, parts.join(QLatin1Char(' ')));
        for (const QStringList *list : {&aside, &left})
            for (int i = 0; i < list->size(); ++i)
                EXPECT_EQ(text.contains(list->at(i)), i < KeptFilesNotice::Named) << list->at(i).toStdString();
    }
    EXPECT_EQ(KeptFilesNotice::someOf(names(10000, {}), QStringLiteral("%1 and %2 more")),
              QStringLiteral("2026-00000.zrec, 2026-00001.zrec, 2026-00002.zrec and 9997 more"));
    EXPECT_EQ(KeptFilesNotice::someOf({QStringLiteral("100%2.zrec")}, QStringLiteral("%1 and %2 more")),
              QStringLiteral("100%2.zrec"));
}
