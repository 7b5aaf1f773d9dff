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
    // The long path has 5 + 100 + 8 = 113 characters. With a limit of 80 the ellipsis takes one,
    // the front 39 and the end 40. In the emoji row a front of 39 would end between the two halves
    // of the surrogate pair, so it gives way to 38 and the result has 79.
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
        // The ellipsis itself needs one character, so the bound never goes below 1.
        EXPECT_LE(out.size(), std::max<qsizetype>(c.max, 1));
    }
}

TEST(AlertTextTest, ACommandOfAnySizeIsOneShortUnit)
{
    const QString huge(1 << 20, u'x');
    const QString unit = AlertText::command(huge);
    // The limit is for the text alone; the two marks around it come on top.
    EXPECT_EQ(unit.size(), AlertText::MaxUnitLength + 2);
    EXPECT_EQ(unit.front(), Begin);
    EXPECT_EQ(unit.back(), End);
    // A path is told whole as far as any path can be long, only a huge one elided.
    const QString path = QStringLiteral("/home/") + QString(4000, u'p');
    // This path has 4006 characters and must pass whole, so MaxPathLength may not be set lower
    // than that.
    EXPECT_EQ(AlertText::path(path), Begin + path + End);
    EXPECT_EQ(AlertText::path(huge).size(), AlertText::MaxPathLength + 2);
}

TEST(AlertTextTest, ShortenedCutsLinesAndLengthAndKeepsMarksPaired)
{
    QStringList many;
    for (int i = 0; i < 2000; ++i)
        many << QStringLiteral("The meter VK-7370 is not at /dev/x%1.").arg(i);
    // About 79,000 characters, below the 100,000 allowed in its row, so there only the limit of
    // three lines can cut it.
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
    // The limits are for the text kept, and the ellipsis is added after it: 1500 letters give 1501
    // characters. In the last row 10 w, the opening mark and 29 p make up the 40; the closing mark
    // and the ellipsis then follow, for 42. The long unit is shortened although its message is
    // within both limits, because a unit has a limit of its own.
    const Case cases[] = {
        {"short stays", QStringLiteral("one\ntwo"), 1500, 24, QStringLiteral("one\ntwo")},
        {"lines cut", tooManyLines, 100000, 3, QStringList(many.mid(0, 3)).join(u'\n') + Ellipsis},
        {"length cut", QString(3000, u'a'), 1500, 24, QString(1500, u'a') + Ellipsis},
        {"a long unit is elided in place", longUnit, 10000, 24,
         QStringLiteral("Run ") + AlertText::path(QString(5000, u'p')) + QStringLiteral(" now.")},
        {"a unit cut open is closed", cutInUnit, 40, 24, QString(10, u'w') + Begin + QString(29, u'p') + End + Ellipsis},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = AlertText::shortened(c.message, c.length, c.lines);
        EXPECT_EQ(out, c.expected);
        // A mark left without its partner would leave a unit open to the end of the text, so the
        // counts must agree after each kind of cut.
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
    // Says that nothing fits a line, not even a part of a unit, which forces the break at any
    // character.
    const auto never = [](const QString &) { return false; };
    // An empty fits function means that units are taken to fit. The row for a unit that fits lists
    // no pieces, so it is held only to the comparison at the end of the loop. With never, the 30
    // characters after the first slash, separators included, must each be followed by a break
    // opportunity.
    const Case cases[] = {
        {"Chinese sentence", QStringLiteral("notes.jpg 不是图片。请选择照片文件（JPEG、PNG等）。"), {},
         {QStringLiteral("notes.jpg 不是图片。请选择照片文件（JPEG、PNG等）。")}, {}},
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
            // Joining puts the break opportunity between the characters only, so the match holds
            // whatever follows the last one.
            EXPECT_TRUE(html.contains(characters.join(zwsp))) << html.toStdString();
        }
        // Nothing is lost or added but marks and break opportunities.
        QString plain = html;
        // Blanks inside a unit may have become no-break spaces, so these are turned back before
        // the comparison.
        plain.remove(zwsp).remove(QChar(AlertText::WordJoiner)).replace(QChar(AlertText::NoBreakSpace), u' ');
        EXPECT_EQ(plain, AlertText::plain(c.message).toHtmlEscaped());
    }
}

// A unit too wide for a line: a command breaks only between its words, a path only after
// its separators; a part that alone is wider than a line breaks anywhere.
TEST(AlertTextTest, AUnitTooWideBreaksAtItsBlanksOrSeparators)
{
    const QChar zwsp(AlertText::ZeroWidthSpace);
    // A line of 14 characters: "zova-keychain" with 13 fits, "held-recordings/" with 16 does not
    // and is split after its hyphen.
    const auto fits = [](const QString &part) { return part.size() <= 14; };
    // The expected texts are built with the class's own helpers, so this case checks where a unit
    // is divided, not which characters hold a part together.
    const auto whole = [](const QString &part) { return AlertText::unbroken(part); };
    const auto anywhere = [](const QString &part) { return AlertText::breakableAnywhere(part); };
    struct Case
    {
        const char *what;
        QString unit;
        QString expected;
    };
    // In a command the blank is the break and stays an ordinary one; in a path a blank is no
    // break, so "a b" stays together. "--a-very-long-option-name" is wider than 14 and gives way
    // after each hyphen, while the 28 characters of "pumpingstationnorthwest2026/" have no
    // separator inside and break anywhere.
    const Case cases[] = {
        {"command", QStringLiteral("zova-keychain set ZOVA_Twitter <item>"),
         whole("zova-keychain") + u' ' + whole("set") + u' ' + whole("ZOVA_Twitter") + u' ' + whole("<item>")},
        {"command with a word too long", QStringLiteral("run --a-very-long-option-name"),
         whole("run") + u' ' + whole("-") + zwsp + whole("-") + zwsp + whole("a-") + zwsp + whole("very-") + zwsp
             + whole("long-") + zwsp + whole("option-") + zwsp + whole("name")},
        {"path", QStringLiteral("/home/ada/Library/zova.ini"),
         whole("/") + zwsp + whole("home/") + zwsp + whole("ada/") + zwsp + whole("Library/") + zwsp + whole("zova.ini")},
        {"path with a part too long", QStringLiteral("/home/pumpingstationnorthwest2026/a b"),
         whole("/") + zwsp + whole("home/") + zwsp + anywhere("pumpingstationnorthwest2026/") + zwsp + whole("a b")},
        {"path from the home", QStringLiteral("~/zova/held-recordings/x.zrec"),
         whole("~/") + zwsp + whole("zova/") + zwsp + whole("held-") + zwsp + whole("recordings/") + zwsp + whole("x.zrec")},
        {"a file name breaks at its own separators, never inside a number",
         QStringLiteral("sample.sqlite.refused-20261213-203407"),
         whole("sample.") + zwsp + whole("sqlite.") + zwsp + whole("refused-") + zwsp + whole("20261213-") + zwsp
             + whole("203407")},
        {"a file name in a path", QStringLiteral("/home/ada/Documents/measurements-2026-december.csv"),
         whole("/") + zwsp + whole("home/") + zwsp + whole("ada/") + zwsp + whole("Documents/") + zwsp
             + whole("measurements-") + zwsp + whole("2026-") + zwsp + whole("december.") + zwsp + whole("csv")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AlertText::brokenUnit(c.unit, fits), c.expected);
        // The same division must come out through html(). The function refuses the unit as a
        // whole, so that it is divided at all, and then measures its parts as above. Escaping
        // comes last, which turns "<item>" into entities.
        EXPECT_EQ(AlertText::html(QStringLiteral("Run ") + AlertText::command(c.unit), [&c](const QString &unit) {
                      return unit != c.unit && unit.size() <= 14;
                  }),
                  (QStringLiteral("Run ") + c.expected).toHtmlEscaped());
    }
    struct Kind
    {
        const char *unit;
        bool path;
    };
    // Only the start decides: a slash, "~/", a drive letter or two backslashes. A slash further
    // on, as in "scripts/run --demo", leaves it a command, which breaks at its blanks.
    for (const Kind &k : {Kind{"/dev/ttyUSB0", true}, Kind{"~/zova", true}, Kind{"C:\\zova", true}, Kind{"\\\\host\\share", true},
                          Kind{"scripts/run --demo", false}, Kind{"--meter /dev/x@VK-7370", false}})
        EXPECT_EQ(AlertText::isPath(QString::fromLatin1(k.unit)), k.path) << k.unit;
}

} // namespace

// A file name too long for an alert keeps both ends, its middle given way at its own
// separators where it has them, within the limit.
TEST(AlertTextTest, AnElidedNameGivesWayAtItsSeparators)
{
    struct Case
    {
        const char *what;
        QString name;
        qsizetype max;
        QString expected;
    };
    const QChar e(AlertText::Ellipsis);
    // With a limit of 30 the dated name could keep 14 characters in front and 15 at the end; both
    // cuts draw back to a separator, giving 13 + 1 + 13 = 27. Forty x have none, so 11 is used in
    // full as 5 + 1 + 5.
    const Case cases[] = {
        {"short enough", QStringLiteral("a-b.zrec"), 20, QStringLiteral("a-b.zrec")},
        {"at separators", QStringLiteral("measurements-2026-december-pump-north-a.zrec"), 30,
         QStringLiteral("measurements-") + e + QStringLiteral("-north-a.zrec")},
        {"no separator: cut where it falls", QString(40, QLatin1Char('x')), 11,
         QStringLiteral("xxxxx") + e + QStringLiteral("xxxxx")},
        {"a megabyte", QStringLiteral("a-") + QString(1 << 20, QLatin1Char('x')) + QStringLiteral("-z.zrec"), 80, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString shown = AlertText::elidedName(c.name, c.max);
        EXPECT_LE(shown.size(), c.max);
        // The megabyte row gives no expected text and is held only to the limit and to its first
        // and last characters.
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(shown, c.expected);
        }
        EXPECT_TRUE(shown.startsWith(c.name.left(1)));
        EXPECT_TRUE(shown.endsWith(c.name.right(1)));
    }
}
