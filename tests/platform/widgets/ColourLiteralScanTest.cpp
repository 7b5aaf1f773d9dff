// Colours are chosen in one place (resources/style/palette.json, read by AppStyle). This scans
// the sources for colour values written anywhere else, so a screen cannot drift from the look.

#include <QColor>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Files allowed to hold colour values, each with the reason.
const struct
{
    // Relative to the source root and compared whole, so a file that is moved or renamed needs its
    // entry changed too.
    const char *path;
    const char *reason;
} kAllowed[] = {
    {"platform/widgets/AppStyle.cpp", "reads the palette; grey stands in for a missing role"},
    {"platform/widgets/AppStyle.h", "declares the roles"},
    {"platform/widgets/DarkLook.h", "names palette roles for style sheets"},
    {"charts/CurveRenderer.cpp", "blends a curve's own colour into the layer's pixels; chooses none"},
};

// Qt's colour names ("orange", "navy"…), as a regular expression alternative.
QString colourNames()
{
    QStringList names = QColor::colorNames();
    // Chooses no colour, so "background: transparent" has to pass.
    names.removeAll(QStringLiteral("transparent"));
    // Longest first, so "lightgreen" is not read as "light".
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return names.join(u'|');
}

// The colour values a line holds outside the palette, or an empty list.
QStringList coloursIn(const QString &line)
{
    // A backslash takes the next character with it, so an escaped quote does not end the literal.
    static const QRegularExpression literal(QStringLiteral(R"("(?:[^"\\]|\\.)*")"));
    static const QString names = colourNames();
    // Matches one of three things inside a quoted literal: a hex value or a colour function
    // starting with a digit; a colour name within the value of a colour property, as in "border:
    // 4px solid red"; or a literal that is nothing but a colour name. The look-behind lets
    // "@white" through as a role, and a name in an ordinary sentence passes because no property
    // stands before it. Case is ignored, so "Navy" counts. Both %1 places take the list of names.
    static const QRegularExpression inString(
        QStringLiteral(R"re(#(?:[0-9A-Fa-f]{8}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{3,4})\b|(?:rgb|hs[lv])a?\(\s*\d|)re"
                       R"re((?:color|background(?:-color)?|border(?:-\w+)*|selection-\w+|gridline-color|alternate-background-color)\s*:[^;"]*(?<![@\w-])(?:%1)\b|)re"
                       R"re(^"(?:%1)"$)re")
            .arg(names),
        QRegularExpression::CaseInsensitiveOption);
    // Applied to what is left of a line once its literals are blanked. It finds QColor built from
    // numbers, with or without a variable name, Qt's named colours, the from/set calls for colour
    // models, qRgb calls and long hex numbers given to a QRgb. Both spellings of transparent stay
    // allowed.
    static const QRegularExpression inCode(QStringLiteral(
        R"re(\bQColor\s*\w*\s*(?:=\s*)?[({]\s*(?:\d|0x)|\bQt::(?:white|black|red|green|blue|cyan|magenta|yellow|gray|dark\w+|light\w+|color[01])\b|)re"
        R"re(\b(?:from|set)(?:Rgb|Hsv|Hsl|Cmyk)\w*\s*\(|\bqRgba?\s*\(|\bQRgb\b[^;]*\b0x[0-9A-Fa-f]{6,8}\b|)re"
        R"re(\bQColorConstants::(?!Transparent\b)\w+)re"));
    QStringList found;
    const QString trimmed = line.trimmed();
    // Preprocessor lines, comment lines and the starred inner lines of block comments.
    if (trimmed.startsWith(u'#') || trimmed.startsWith(QStringLiteral("//")) || trimmed.startsWith(u'*'))
        return found;
    QString code = line;
    for (auto it = literal.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Takes the first hit only, so a line reports at most one value per literal and one for
        // its code.
        if (const auto c = inString.match(m.captured(0)); c.hasMatch())
            found << c.captured(0);
        // Blanked with as many spaces as it had characters: the matches are positions in the
        // untouched line, and they must go on fitting the copy.
        code.replace(m.capturedStart(), m.capturedLength(), QString(m.capturedLength(), u' '));
    }
    // Cut only after the literals are blanked, or the slashes of a web address in a string would
    // hide the code behind it.
    if (const qsizetype comment = code.indexOf(QStringLiteral("//")); comment >= 0)
        code.truncate(comment);
    if (const auto c = inCode.match(code); c.hasMatch())
        found << c.captured(0);
    return found;
}

// "file:line: value" for each colour value of a source; `styleSheet` reads every line as
// style sheet text rather than code.
QStringList coloursInFile(QFile &file, const QString &name, bool styleSheet)
{
    QStringList offenders;
    int number = 0;
    bool inBlockComment = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        // Counted before anything is skipped, so the reported number is the line's place in the
        // file.
        ++number;
        // Block comments may quote colours freely.
        if (inBlockComment) {
            // The line that closes the comment is skipped as well; reading resumes with the next
            // one.
            inBlockComment = !line.contains(QStringLiteral("*/"));
            continue;
        }
        if (line.trimmed().startsWith(QStringLiteral("/*"))) {
            // A comment closed on its own line leaves the flag false.
            inBlockComment = !line.contains(QStringLiteral("*/"));
            continue;
        }
        // Makes the whole line one literal, so the string pattern applies: color: red; is read as
        // "color: red;". Its own quotes go first, as they would split it into several literals.
        // The added quote in front also keeps a selector such as #panel from being skipped as a
        // preprocessor line.
        const QString text = styleSheet ? u'"' + QString(line).remove(u'"').trimmed() + u'"' : line;
        for (const QString &c : coloursIn(text))
            offenders << QStringLiteral("%1:%2: %3").arg(name).arg(number).arg(c);
    }
    return offenders;
}

} // namespace

// The scanner itself: what it must catch and what it must let pass.
TEST(ColourLiteralScan, CatchesColourValuesAndLetsRolesPass)
{
    // Raw strings, so each sample reads as it would in a source file. The hsl one needs the longer
    // delimiter because its text holds a closing bracket followed by a quote, which would end the
    // plain form.
    const char *caught[] = {
        R"(setStyleSheet(QStringLiteral("background: #141a22;"));)",
        R"(makeLabel(box, {}, 13, QStringLiteral("#fc3"));)",
        R"(QStringLiteral("QWidget { background: rgba(0,0,0,150); }"))",
        R"(QStringLiteral("color: white; background: transparent;"))",
        R"(QStringLiteral("border: 4px solid red;"))",
        R"(makeLabel(view, r, 12, QStringLiteral("white"));)",
        R"(p.fillRect(rect(), QColor(8, 12, 18, 215));)",
        R"(const QColor dot(56, 243, 246);)",
        R"(p.setPen(Qt::black);)",
        R"(QColor c = QColor::fromRgbF(0.3f, 0.3f, 0.3f);)",
        R"(axisColor = Qt::darkGray;)",
        R"(const QColor c = {56, 243, 246};)",
        R"(const QColor c = QColor::fromHsv(180, 200, 240);)",
        R"(c.setHsl(120, 100, 50);)",
        R"(QRgb c = 0xff141a22;)",
        R"(const QColor glow(0xff141a22);)",
        R"(setStyleSheet(QStringLiteral("color: orange;"));)",
        R"(QStringLiteral("QLabel { selection-background-color: Navy; }"))",
        R"(QColor(QStringLiteral("teal")))",
        R"x(QStringLiteral("background: hsl(120, 50%, 50%)"))x",
        R"(p.setPen(QColorConstants::Svg::orange);)",
    };
    for (const char *line : caught)
        EXPECT_FALSE(coloursIn(QString::fromUtf8(line)).isEmpty()) << line;

    // Near misses: "#12" has fewer digits than the shortest hex colour, and the %1 after
    // "background:" is filled in from a role.
    const char *passed[] = {
        R"(#include "AppStyle.h")",
        R"(setStyleSheet(AppStyle::resolve(QStringLiteral("background: @page; color: @text;")));)",
        R"(pm.fill(Qt::transparent);)",
        R"(QStringLiteral("color: @white; border: 1px solid @frame;"))",
        R"(p.setPen(AppStyle::color(AppStyle::Ink));)",
        R"(log << "row #12 of 40"; // #ffffff in a comment)",
        R"(QStringLiteral("the redraw took %1 ms").arg(ms);)",
        R"(QStringLiteral("QPushButton:disabled { background: %1; }").arg(AppStyle::css(AppStyle::Page, 160));)",
        R"(QStringLiteral("background: transparent; border: none;"))",
        R"(QStringLiteral("Press the red key when the reading is in the green"))",
        R"(const QRgb under = image.pixel(x, y);)",
        R"(image.fill(QColorConstants::Transparent);)",
        R"(const QColor c = AppStyle::color(AppStyle::Text);)",
        R"(QStringLiteral("font: bold 13px; color: @caption;"))",
    };
    for (const char *line : passed)
        EXPECT_TRUE(coloursIn(QString::fromUtf8(line)).isEmpty()) << line;
}

TEST(ColourLiteralScan, NoSourceChoosesItsOwnColour)
{
    const QString root = QStringLiteral(ZOVA_SOURCE_DIR);
    int files = 0;
    QStringList offenders;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The extra 1 drops the slash after the root, which must therefore not end in one itself:
        // with root "/src", "/src/charts/A.h" becomes "charts/A.h", the form used in kAllowed.
        const QString relative = path.mid(root.size() + 1);
        if (std::any_of(std::begin(kAllowed), std::end(kAllowed),
                        [&](const auto &a) { return relative == QLatin1String(a.path); }))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
        ++files;
        // Collected rather than checked file by file, so one run names all the places.
        offenders << coloursInFile(file, relative, false);
    }
    // The app's style sheet names roles ("@text") the same way.
    QFile sheet(root + QStringLiteral("/../resources/style/zova.qss"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly | QIODevice::Text)) << sheet.fileName().toStdString();
    offenders << coloursInFile(sheet, QStringLiteral("resources/style/zova.qss"), true);
    // A wrong root would give no files, hence no offenders, and the check below would pass without
    // having looked at anything.
    EXPECT_GT(files, 100) << "the source tree was not found at " << root.toStdString();
    EXPECT_TRUE(offenders.isEmpty()) << "colour values outside the palette (name a role of "
                                        "resources/style/palette.json instead):\n"
                                     << offenders.join(u'\n').toStdString();
}
