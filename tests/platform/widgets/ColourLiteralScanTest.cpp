// Colours are chosen in one place (resources/style/palette.json, read by AppStyle). This scans
// the sources for colour values written anywhere else, so a screen cannot drift from the look.

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Files allowed to hold colour values, each with the reason.
const struct
{
    const char *path;
    const char *reason;
} kAllowed[] = {
    {"platform/widgets/AppStyle.cpp", "reads the palette; grey stands in for a missing role"},
    {"platform/widgets/AppStyle.h", "declares the roles"},
    {"platform/widgets/DarkLook.h", "names palette roles for style sheets"},
};

// The colour values a line holds outside the palette, or an empty list.
QStringList coloursIn(const QString &line)
{
    static const QRegularExpression literal(QStringLiteral(R"("(?:[^"\\]|\\.)*")"));
    static const QRegularExpression inString(QStringLiteral(
        R"re(#(?:[0-9A-Fa-f]{8}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{3,4})\b|rgba?\(\s*\d|)re"
        R"re((?:color|background(?:-color)?|border(?:-\w+)*)\s*:[^;"]*(?<![@\w-])(?:white|black|red|green|blue|gr[ae]y|yellow|cyan|magenta)\b|)re"
        R"re(^"(?:white|black|red|green|blue|gr[ae]y|yellow|cyan|magenta)"$)re"));
    static const QRegularExpression inCode(QStringLiteral(
        R"re(QColor\s*\w*\s*[({]\s*\d|\bQt::(?:white|black|red|green|blue|cyan|magenta|yellow|gray|dark\w+|light\w+)\b|)re"
        R"re(\bfromRgb\w*\s*\(|\bqRgba?\s*\(|\bsetRgb\w*\s*\()re"));
    QStringList found;
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(u'#') || trimmed.startsWith(QStringLiteral("//")) || trimmed.startsWith(u'*'))
        return found;
    QString code = line;
    for (auto it = literal.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (const auto c = inString.match(m.captured(0)); c.hasMatch())
            found << c.captured(0);
        code.replace(m.capturedStart(), m.capturedLength(), QString(m.capturedLength(), u' '));
    }
    if (const qsizetype comment = code.indexOf(QStringLiteral("//")); comment >= 0)
        code.truncate(comment);
    if (const auto c = inCode.match(code); c.hasMatch())
        found << c.captured(0);
    return found;
}

} // namespace

// The scanner itself: what it must catch and what it must let pass.
TEST(ColourLiteralScan, CatchesColourValuesAndLetsRolesPass)
{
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
    };
    for (const char *line : caught)
        EXPECT_FALSE(coloursIn(QString::fromUtf8(line)).isEmpty()) << line;

    const char *passed[] = {
        R"(#include "AppStyle.h")",
        R"(setStyleSheet(AppStyle::resolve(QStringLiteral("background: @page; color: @text;")));)",
        R"(pm.fill(Qt::transparent);)",
        R"(QStringLiteral("color: @white; border: 1px solid @frame;"))",
        R"(p.setPen(AppStyle::color(AppStyle::Ink));)",
        R"(log << "row #12 of 40"; // #ffffff in a comment)",
        R"(QStringLiteral("the redraw took %1 ms").arg(ms);)",
        R"(QStringLiteral("QPushButton:disabled { background: %1; }").arg(AppStyle::css(AppStyle::Page, 160));)",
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
        const QString relative = path.mid(root.size() + 1);
        if (std::any_of(std::begin(kAllowed), std::end(kAllowed),
                        [&](const auto &a) { return relative == QLatin1String(a.path); }))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
        ++files;
        int number = 0;
        bool inBlockComment = false;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            ++number;
            // Block comments may quote colours freely.
            if (inBlockComment) {
                inBlockComment = !line.contains(QStringLiteral("*/"));
                continue;
            }
            if (line.trimmed().startsWith(QStringLiteral("/*"))) {
                inBlockComment = !line.contains(QStringLiteral("*/"));
                continue;
            }
            for (const QString &c : coloursIn(line))
                offenders << QStringLiteral("%1:%2: %3").arg(relative).arg(number).arg(c);
        }
    }
    EXPECT_GT(files, 100) << "the source tree was not found at " << root.toStdString();
    EXPECT_TRUE(offenders.isEmpty()) << "colour values outside the palette (name a role of "
                                        "resources/style/palette.json instead):\n"
                                     << offenders.join(u'\n').toStdString();
}
