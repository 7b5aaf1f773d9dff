#include "AppStyle.h"
#include "OpaqueFill.h"

#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Paints : QObject
{
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
    int count = 0;
};

} // namespace

// A label filled under a style sheet background (its own, cleared, and its panel's, which
// reaches every child) repaints alone whenever it is first polished: before the panel is
// shown or only as it is.
TEST(OpaqueFillTest, AFilledLabelRepaintsAloneHoweverLateItIsPolished)
{
    for (bool polishedFirst : {true, false}) {
        SCOPED_TRACE(polishedFirst ? "polished as made" : "polished as shown");
        QWidget panel;
        panel.resize(200, 40);
        panel.setStyleSheet(AppStyle::resolve(QStringLiteral("background: @row;")));
        auto *label = new QLabel(&panel);
        label->setGeometry(10, 10, 100, 20);
        label->setStyleSheet(QStringLiteral("background: transparent;"));
        if (polishedFirst)
            label->ensurePolished();
        AppStyle::setTextColour(label, AppStyle::Body);
        OpaqueFill::apply(label, AppStyle::color(AppStyle::Row));
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        EXPECT_TRUE(label->autoFillBackground());
        Paints paints;
        panel.installEventFilter(&paints);
        label->setText(QStringLiteral("12.5"));
        label->repaint();
        QCoreApplication::processEvents();
        EXPECT_EQ(paints.count, 0);
        panel.removeEventFilter(&paints);
    }
}
