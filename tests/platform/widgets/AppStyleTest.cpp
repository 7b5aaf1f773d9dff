/*
 * Checks the app's colours from the palette file through to drawn pixels. One case holds the role
 * enum against the JSON and the resolved style sheet, one computes contrast for pairs of roles,
 * and one applies the style to the application and measures grabbed widgets. The last case is
 * about layout instead: which widget a panel is to cover.
 */
#include "ActionSheet.h"

#include "AppStyle.h"
#include "Bundle.h"
#include "ScreenArea.h"
#include "WidgetTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenuBar>

#include <gtest/gtest.h>

TEST(AppStyle, EveryRoleHasAColourAndTheSheetNamesOnlyKnownRoles)
{
    const auto data = Bundle::resourceData(QStringLiteral("style/palette.json"));
    ASSERT_TRUE(data);
    const QJsonObject palette = QJsonDocument::fromJson(*data).object();
    // Casting each number relies on the roles running from 0 to RoleCount - 1 without gaps.
    for (int r = 0; r < AppStyle::RoleCount; ++r) {
        const auto role = AppStyle::Role(r);
        // A role missing from the JSON reads as an empty string, which gives an invalid colour and
        // fails here just as a misspelt value does.
        EXPECT_TRUE(QColor::fromString(palette.value(AppStyle::key(role)).toString()).isValid())
            << AppStyle::key(role).toStdString();
    }
    const QString sheet = AppStyle::styleSheet();
    EXPECT_TRUE(sheet.contains(QStringLiteral("#actionSheetPanel")));
    EXPECT_FALSE(sheet.contains(u'@')) << "a role the palette does not know";
    // See-through roles reach style sheets as rgba(), which they understand.
    EXPECT_TRUE(AppStyle::css(AppStyle::Scrim).startsWith(QStringLiteral("rgba(")));
    // The text given to style sheets must parse back to the very colour that painting code gets.
    EXPECT_EQ(QColor::fromString(AppStyle::css(AppStyle::Page)), AppStyle::color(AppStyle::Page));
}

// Text colours against the backgrounds they are drawn on: body text needs 4.5:1, hints 3:1.
TEST(AppStyle, TextIsReadableOnEveryBackgroundItIsDrawnOn)
{
    using R = AppStyle::Role;
    const struct
    {
        R text;
        R background;
        // Lowest contrast ratio accepted for the pair. Disabled text is held to 2.0 only, below
        // the limits for body text and hints.
        double least;
    } pairs[] = {
        {R::Text, R::Page, 4.5},      {R::Text, R::Bar, 4.5},         {R::Text, R::Row, 4.5},
        {R::Text, R::Raised, 4.5},    {R::Text, R::Field, 4.5},       {R::Text, R::Pressed, 4.5},
        {R::Caption, R::Row, 4.5},    {R::Caption, R::Raised, 4.5},   {R::Caption, R::Field, 4.5},
        {R::Accent, R::Raised, 4.5},  {R::Accent, R::Page, 4.5},      {R::OnAccent, R::Accent, 4.5},
        {R::Reading, R::Page, 4.5},   {R::Warn, R::Raised, 4.5},      {R::WarnText, R::WarnPanel, 4.5},
        {R::Danger, R::Field, 4.5},   {R::Success, R::Raised, 4.5},   {R::Link, R::Page, 4.5},
        {R::Muted, R::Row, 3.0},      {R::Muted, R::Field, 3.0},      {R::Disabled, R::Page, 2.0},
    };
    for (const auto &p : pairs)
        EXPECT_GE(contrastRatio(AppStyle::color(p.text), AppStyle::color(p.background)), p.least)
            << AppStyle::key(p.text).toStdString() << " on " << AppStyle::key(p.background).toStdString();
}

// The platform's own panels over a dark window: dark surfaces with readable text.
TEST(AppStyle, ActionSheetsAndPickersAreDarkAndReadable)
{
    // Set on the whole application and not taken back here, so it also holds for cases run later
    // in this process.
    AppStyle::apply(*qApp);
    QWidget window;
    window.resize(320, 568);
    window.show();

    ActionSheet::Request request;
    request.title = QStringLiteral("Share the screen");
    request.cancelButtonTitle = QStringLiteral("Cancel");
    request.otherButtonTitles = {QStringLiteral("Twitter"), QStringLiteral("Weibo")};
    ActionSheet *sheet = ActionSheet::showInView(&window, request, {});
    ASSERT_NE(sheet, nullptr);
    QCoreApplication::processEvents();

    // Declared after its parent window and so destroyed before it; the other way round, the window
    // would delete an object that lives on the stack.
    WheelPicker picker(&window);
    picker.setGeometry(0, 0, 320, 216);
    picker.setNumberOfComponents(1);
    picker.setRows(0, {QStringLiteral("1 s"), QStringLiteral("2 s"), QStringLiteral("5 s")});
    picker.selectRow(1, 0);
    picker.show();

    struct Surface
    {
        const char *name;
        QWidget *widget;
    };
    for (const Surface &s : {Surface{"sheet button", sheet->buttons().first()}, Surface{"picker", &picker}}) {
        const QImage shot = s.widget->grab().toImage();
        // Positions come from the image's own size, not the widget's, since the two differ on a
        // scaled screen.
        const QRect r = shot.rect();
        // Beside the text: left of the centre, clear of rounded corners.
        const QColor background = shot.pixelColor(12, r.height() / 2);
        EXPECT_LT(background.lightness(), 90) << s.name;
        // Searches the middle half of the width: for a picker grabbed 320 pixels wide, 80 come off
        // each side.
        EXPECT_GE(strongestContrast(shot, r.adjusted(r.width() / 4, 4, -r.width() / 4, -4), background), 4.5) << s.name;
    }
    sheet->pressButton(request.cancelButtonIndex());
}

// Inside a main window the area is the central widget, for the window itself as for a widget deep
// within, which leaves the menu bar uncovered. A widget outside any main window is its own area,
// and null gives null.
TEST(ScreenArea, PanelsCoverTheScreensNotTheMenuBar)
{
    QMainWindow main;
    main.menuBar()->addMenu(QStringLiteral("View"));
    auto *central = new QWidget;
    main.setCentralWidget(central);
    auto *inner = new QWidget(central);
    QWidget plain;
    EXPECT_EQ(ScreenArea::of(inner), central);
    EXPECT_EQ(ScreenArea::of(&main), central);
    EXPECT_EQ(ScreenArea::of(&plain), &plain);
    EXPECT_EQ(ScreenArea::of(nullptr), nullptr);
}
