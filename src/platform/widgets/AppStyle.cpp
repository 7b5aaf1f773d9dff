/*
 * Turns colour roles into colours, style sheet text and a Qt palette, all drawn from one table.
 * The table is read from the palette resource on first use and kept for the life of the process; a
 * role number indexes both it and the key list. resolve() replaces role names in a sheet with
 * css() values, and styleSheet() keeps the resolved application sheet. apply() puts style, palette
 * and sheet on the application.
 */
#include "AppStyle.h"

#include "Bundle.h"
#include "Logging.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QWidget>

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// Keys stand in the order of AppStyle::Role, since the role's number is the index here. A new role
// needs its key at the same place.
constexpr const char *kKeys[] = {
    "page", "bar", "row", "raised", "field", "pressed", "chosen", "line", "frame", "text", "caption", "muted",
    "disabled", "accent", "accentPressed", "onAccent", "reading", "warn", "warnPanel", "warnText", "danger", "onDanger",
    "success", "link", "scrim", "scrimLight", "scrimDark", "glow", "grid", "gridLight", "gridFine", "curve",
    "curveAlt", "curveLine", "curveStats", "marker", "markerLine", "chartPage", "photoBack", "pin", "white", "body", "label", "hint", "faint", "edge", "button", "buttonPressed", "rowLine", "photoScrim",
    "onPaper", "ink", "bubble", "hit", "serviceBar", "serviceEdge", "webGrey", "coverPage"};
// Checks the count alone: two swapped keys would still compile and swap their colours.
static_assert(std::size(kKeys) == AppStyle::RoleCount, "one palette key per role");

QByteArray readResource(const QString &name)
{
    // A resource that cannot be read is logged and becomes empty bytes, so callers go on with an
    // empty palette or sheet.
    const auto data = Bundle::resourceData(name);
    if (!data)
        qCWarning(lcPlatform).noquote() << "AppStyle: cannot read the resource" << name;
    return data.value_or(QByteArray());
}

const std::array<QColor, AppStyle::RoleCount> &colours()
{
    // Built inside the function because DarkLook's constants call css() during static
    // initialisation, when a file-level table might not exist yet.
    static const std::array<QColor, AppStyle::RoleCount> table = [] {
        std::array<QColor, AppStyle::RoleCount> t;
        const QJsonObject palette = QJsonDocument::fromJson(readResource(QStringLiteral("style/palette.json"))).object();
        for (int i = 0; i < AppStyle::RoleCount; ++i) {
            const QString key = QString::fromLatin1(kKeys[i]);
            // A missing key gives an empty string and so an invalid colour, which the check below
            // turns to grey; an unreadable palette therefore makes every role grey.
            t[i] = QColor::fromString(palette.value(key).toString());
            if (!t[i].isValid()) {
                // Grey keeps text readable on both light and dark while the slip is mended.
                qCWarning(lcPlatform).noquote() << "AppStyle: the palette has no colour for" << key;
                t[i] = QColor(Qt::gray);
            }
        }
        return t;
    }();
    return table;
}

} // namespace

QColor AppStyle::color(Role role)
{
    // RoleCount and numbers outside the enum get grey instead of reading past the table.
    return role >= 0 && role < RoleCount ? colours()[role] : QColor(Qt::gray);
}

void AppStyle::setTextColour(QWidget *widget, Role role)
{
    // A colour set by the widget's own style sheet would win over the palette, so that sheet is
    // cleared first.
    widget->setStyleSheet(QString());
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color(role));
    widget->setPalette(palette);
}

QColor AppStyle::color(Role role, int alpha)
{
    QColor c = color(role);
    c.setAlpha(alpha);
    return c;
}

QString AppStyle::key(Role role)
{
    return role >= 0 && role < RoleCount ? QString::fromLatin1(kKeys[role]) : QString();
}

QString AppStyle::css(Role role)
{
    // Passes on the palette colour's own alpha, so a role defined as see-through stays so.
    return css(role, color(role).alpha());
}

QString AppStyle::css(Role role, int alpha)
{
    // An opaque colour takes the short form; #102030 with alpha 128 becomes "rgba(16, 32, 48,
    // 128)".
    const QColor c = color(role, alpha);
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString AppStyle::resolve(const QString &sheet)
{
    // Takes the longest run of letters, so "@rowLine" is not read as "@row" followed by text.
    static const QRegularExpression token(QStringLiteral("@([A-Za-z]+)"));
    QString out;
    qsizetype from = 0;
    for (auto it = token.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Copies the text between tokens unchanged. In "color: @text;" the match spans 7 to 12:
        // "color: " is copied, the colour is added, and ";" follows after the loop.
        out += QStringView(sheet).mid(from, m.capturedStart() - from);
        const auto found = std::find(std::begin(kKeys), std::end(kKeys), m.captured(1).toLatin1());
        if (found == std::end(kKeys))
            qCWarning(lcPlatform).noquote() << "AppStyle: the style sheet names an unknown colour" << m.captured(0);
        else
            out += css(Role(found - std::begin(kKeys)));
        // Moved on for unknown names too, which drops the token from the result.
        from = m.capturedEnd();
    }
    out += QStringView(sheet).mid(from);
    return out;
}

QString AppStyle::styleSheet()
{
    // Resolved once; later calls return the same text.
    static const QString sheet = resolve(QString::fromUtf8(readResource(QStringLiteral("style/zova.qss"))));
    return sheet;
}

QPalette AppStyle::palette()
{
    QPalette p;
    p.setColor(QPalette::Window, color(Page));
    p.setColor(QPalette::WindowText, color(Text));
    p.setColor(QPalette::Base, color(Field));
    p.setColor(QPalette::AlternateBase, color(Row));
    p.setColor(QPalette::Text, color(Text));
    p.setColor(QPalette::Button, color(Raised));
    p.setColor(QPalette::ButtonText, color(Text));
    p.setColor(QPalette::BrightText, color(Warn));
    p.setColor(QPalette::ToolTipBase, color(Raised));
    p.setColor(QPalette::ToolTipText, color(Text));
    p.setColor(QPalette::PlaceholderText, color(Muted));
    p.setColor(QPalette::Highlight, color(Accent));
    p.setColor(QPalette::HighlightedText, color(OnAccent));
    p.setColor(QPalette::Link, color(Link));
    p.setColor(QPalette::Light, color(Frame));
    p.setColor(QPalette::Midlight, color(Line));
    p.setColor(QPalette::Mid, color(Line));
    p.setColor(QPalette::Dark, color(Page));
    p.setColor(QPalette::Shadow, color(Field));
    // The calls above set a colour for all states, so the disabled texts are overridden after
    // them.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, color(Disabled));
    return p;
}

void AppStyle::apply(QApplication &app)
{
    // Fusion draws with the palette on every desktop, so the look does not depend on the
    // user's theme.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);
    app.setPalette(palette());
    app.setStyleSheet(styleSheet());
}
