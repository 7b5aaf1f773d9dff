#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QWidget;

class QApplication;

// The app's one dark look. Colours are chosen once, by role, in the palette resource
// (":/style/palette.json"); the style sheet resource (":/style/zova.qss") names roles as
// "@role". Widgets ask for a role, never for a colour value of their own, so a change of
// look is an edit of those two files.
class AppStyle
{
public:
    enum Role {
        Page,          // page background
        Bar,           // bars over a page
        Row,           // rows, panels, sheets
        Raised,        // boxes and dialogs over a page
        Field,         // text fields
        Pressed,       // a row or button being pressed
        Chosen,        // a row chosen for comparing
        Line,          // borders and separators
        Frame,         // borders of raised boxes, scroll handles
        Text,          // main text
        Caption,       // captions
        Muted,         // hints, disclosure marks
        Disabled,      // text of a control that does nothing now
        Accent,        // values, highlights, the default action
        AccentPressed, // the default action while pressed
        OnAccent,      // text on the accent
        Reading,       // live readings
        Warn,          // alarm and attention text
        WarnPanel,     // the alarm box's background
        WarnText,      // text in the alarm box
        Danger,        // a limit passed, a failure
        OnDanger,      // text on the danger colour (the alarm banner)
        Success,       // a success
        Link,          // links
        Scrim,         // the dimmed window behind a modal panel
        ScrimLight,    // a lighter dimming
        ScrimDark,     // a nearly opaque cover
        Glow,          // the selected tab's glow
        Grid,          // chart grid
        GridLight,     // chart grid on a dark plot
        GridFine,      // fine chart lines
        Curve,         // the first curve
        CurveAlt,      // the second curve
        CurveLine,     // multi-line chart curves
        CurveStats,    // the statistics line
        Marker,        // chart marker fill
        MarkerLine,    // chart marker outline
        ChartPage,     // under a statistics chart
        PhotoBack,     // behind a photo
        Pin,           // the place pin
        White,         // white drawn on a coloured mark
        Body,          // body text in panels and tables
        Label,         // labels of values in panels
        Hint,          // empty-list hints, small captions
        Faint,         // labels beside the record forms' fields
        Edge,          // borders of boxes over a page
        Button,        // a secondary button
        ButtonPressed, // a secondary button while pressed
        RowLine,       // lines between table rows
        PhotoScrim,    // the cover behind a photo shown large
        OnPaper,       // text on light chart pages
        Ink,           // text on white chart bubbles, the stored charts' discs
        Bubble,        // a chart's value bubble
        Hit,           // a chart marker
        ServiceBar,    // the sign-in panel's header, in the service's own colour
        ServiceEdge,   // the sign-in panel's border and marks
        WebGrey,       // grey drawn on or around a web page
        CoverPage,     // a nearly opaque page-coloured box over the readings
        RoleCount
    };

    static QColor color(Role role);
    // The role's colour made see-through (alpha 0..255), for covers over a page.
    static QColor color(Role role, int alpha);
    // The colour as a style sheet value: "#rrggbb", or "rgba(r, g, b, a)" when see-through.
    static QString css(Role role);
    static QString css(Role role, int alpha);
    // The role's key in the palette resource ("page", "accentPressed"…).
    static QString key(Role role);
    // The app's style sheet with every "@role" filled in.
    static QString styleSheet();
    // A screen's own style sheet naming roles as "@role" ("color: @text;"), filled in; an
    // unknown role is logged and left out.
    static QString resolve(const QString &sheet);
    static QPalette palette();
    // A widget's text in the role's colour through its palette rather than a style sheet of
    // its own, which would be looked up at every repaint (labels redrawn with each reading).
    static void setTextColour(QWidget *widget, Role role);

    // Applied once at start-up, so that every window and dialog made later matches.
    static void apply(QApplication &app);
};
