// A web panel's failure page is the app speaking: in its dark look, never a white page in a
// dark app, its text as readable as the app's own.
#include "AppStyle.h"
#include "PageFailureView.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

TEST(PageFailureViewTest, ShowsInTheAppsDarkLook)
{
    AppStyle::apply(*qApp);
    QWidget panel;
    panel.resize(320, 480);
    QWidget page(&panel);
    page.setGeometry(0, 44, 320, 436);
    PageFailureView failure(QStringLiteral("The page could not be loaded."), &panel);
    failure.showOver(&page);
    EXPECT_EQ(failure.geometry(), page.geometry());
    failure.ensurePolished();
    const QColor back = failure.palette().color(failure.backgroundRole());
    const QColor text = failure.palette().color(failure.foregroundRole());
    EXPECT_EQ(back, AppStyle::color(AppStyle::Page));
    EXPECT_EQ(text, AppStyle::color(AppStyle::Text));
    EXPECT_LT(back.lightnessF(), 0.3) << "a dark page";
    // What is drawn: the corner shows the page colour, not white.
    const QImage shot = failure.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(2, 2)).rgb(), back.rgb());
}
