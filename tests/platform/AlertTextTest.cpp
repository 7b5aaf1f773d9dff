// Alert texts stay short enough to lay out at once and to read, whatever they carry.
#include "AlertText.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QChar Begin(AlertText::Begin);
const QChar End(AlertText::End);
const QChar Ellipsis(AlertText::Ellipsis);

TEST(AlertTextTest, ElidedKeepsBothEndsWithinTheLimit)
{
    struct Case
    {
        const char *what;
        QString text;
        qsizetype max;
        QString expected;
    };
    const QString path = QStringLiteral("/dev/") + QString(100, u'a') + QStringLiteral("/ttyUSB0");
    const QString emoji = QString(38, u'a') + QStringLiteral("\U0001F600") + QString(61, u'b');
    const Case cases[] = {
        {"short stays", QStringLiteral("/dev/ttyUSB0"), 80, QStringLiteral("/dev/ttyUSB0")},
        {"exactly the limit stays", QString(80, u'x'), 80, QString(80, u'x')},
        {"long path", path, 80, path.left(39) + Ellipsis + path.right(40)},
        {"tiny limit", path, 2, QString(Ellipsis)},
        {"a surrogate pair is never split", emoji, 80, QString(38, u'a') + Ellipsis + QString(40, u'b')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = AlertText::elided(c.text, c.max);
        EXPECT_EQ(out, c.expected);
        EXPECT_LE(out.size(), std::max<qsizetype>(c.max, 1));
    }
}

TEST(AlertTextTest, ACommandOfAnySizeIsOneShortUnit)
{
    const QString huge(1 << 20, u'x');
    const QString unit = AlertText::command(huge);
    EXPECT_EQ(unit.size(), AlertText::MaxUnitLength + 2);
    EXPECT_EQ(unit.front(), Begin);
    EXPECT_EQ(unit.back(), End);
}

TEST(AlertTextTest, ShortenedCutsLinesAndLengthAndKeepsMarksPaired)
{
    QStringList many;
    for (int i = 0; i < 2000; ++i)
        many << QStringLiteral("The meter VK-7370 is not at /dev/x%1.").arg(i);
    const QString tooManyLines = many.join(u'\n');
    const QString longUnit = QStringLiteral("Run ") + Begin + QString(5000, u'p') + End + QStringLiteral(" now.");
    const QString cutInUnit = QString(10, u'w') + Begin + QString(60, u'p') + End;

    struct Case
    {
        const char *what;
        QString message;
        qsizetype length;
        qsizetype lines;
        QString expected;
    };
    const Case cases[] = {
        {"short stays", QStringLiteral("one\ntwo"), 1500, 24, QStringLiteral("one\ntwo")},
        {"lines cut", tooManyLines, 100000, 3, QStringList(many.mid(0, 3)).join(u'\n') + Ellipsis},
        {"length cut", QString(3000, u'a'), 1500, 24, QString(1500, u'a') + Ellipsis},
        {"a long unit is elided in place", longUnit, 1500, 24,
         QStringLiteral("Run ") + AlertText::command(QString(5000, u'p')) + QStringLiteral(" now.")},
        {"a unit cut open is closed", cutInUnit, 40, 24, QString(10, u'w') + Begin + QString(29, u'p') + End + Ellipsis},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = AlertText::shortened(c.message, c.length, c.lines);
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(out.count(Begin), out.count(End));
    }
}

// Break opportunities are added only where the language's own rules give none for long:
// never before a closing mark or inside "JPEG", always in a long part of a path, and in a
// marked unit only when it does not fit a line.
TEST(AlertTextTest, HtmlAddsBreaksOnlyWhereTheLanguageGivesNoneForLong)
{
    const QChar zwsp(AlertText::ZeroWidthSpace);
    const QString path = QStringLiteral("/home/ada/pumpingstationnorthwest2026/Documents/");
    struct Case
    {
        const char *what;
        QString message;
        AlertText::UnitFits fits;
        QStringList whole;   // shown with no break opportunity added
        QStringList broken;  // shown with one after each of its characters
    };
    const auto never = [](const QString &) { return false; };
    const Case cases[] = {
        {"Chinese sentence", QStringLiteral("notes.jpg 不是图片。请选择照片文件(JPEG、PNG等)。"), {},
         {QStringLiteral("notes.jpg 不是图片。请选择照片文件(JPEG、PNG等)。")}, {}},
        {"English sentence", QStringLiteral("notes.jpg is not a picture. Choose a photo file (JPEG, PNG…)."), {},
         {QStringLiteral("notes.jpg is not a picture. Choose a photo file (JPEG, PNG…).")}, {}},
        {"long part of a path", path, {}, {QStringLiteral("/home/ada/"), QStringLiteral("Documents/")},
         {QStringLiteral("pumpingstationnorthwest2026")}},
        {"a unit that fits", QStringLiteral("Join with ") + AlertText::command(path), {}, {}, {}},
        {"a unit too wide", QStringLiteral("Join with ") + AlertText::command(path), never, {}, {path.mid(1, 30)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString html = AlertText::html(c.message, c.fits);
        for (const QString &text : c.whole)
            EXPECT_TRUE(html.contains(text.toHtmlEscaped())) << html.toStdString();
        for (const QString &text : c.broken) {
            QStringList characters;
            for (QChar ch : text)
                characters << QString(ch);
            EXPECT_TRUE(html.contains(characters.join(zwsp))) << html.toStdString();
        }
        // Nothing is lost or added but marks and break opportunities.
        QString plain = html;
        plain.remove(zwsp).remove(QChar(AlertText::WordJoiner)).replace(QChar(AlertText::NoBreakSpace), u' ');
        EXPECT_EQ(plain, AlertText::plain(c.message).toHtmlEscaped());
    }
}

} // namespace
