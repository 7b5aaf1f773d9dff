#include "AppStyle.h"
#include "OpaqueFill.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <functional>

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

// A filled label on a styled panel repaints alone and shows its fill, whatever the style sheets
// do to it: polished before its fill or after, polished again when the app's sheet changes, or
// given a background rule of its own (as a rule Qt still holds for an earlier widget would).
TEST(OpaqueFillTest, AFilledLabelRepaintsAloneAndShowsItsFill)
{
    const QColor fill = AppStyle::color(AppStyle::Row);
    const QString appSheet = qApp->styleSheet();
    struct Case
    {
        const char *name;
        std::function<void(QLabel &)> beforeFill;
        std::function<void(QLabel &)> whenShown;
    };
    const Case cases[] = {
        {"polished as shown", {}, {}},
        {"polished before its fill", [](QLabel &l) { l.ensurePolished(); }, {}},
        {"polished again under a new app sheet", {},
         [&](QLabel &) { qApp->setStyleSheet(appSheet + QStringLiteral(" QSlider { color: red; }")); }},
        {"a background rule of its own", {},
         [](QLabel &l) { l.setStyleSheet(AppStyle::resolve(QStringLiteral("background: @page;"))); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qApp->setStyleSheet(AppStyle::styleSheet());
        QWidget panel;
        panel.resize(200, 40);
        panel.setObjectName(QStringLiteral("panel"));
        panel.setAttribute(Qt::WA_StyledBackground);
        panel.setStyleSheet(AppStyle::resolve(QStringLiteral("QWidget#panel { background: @row; }")));
        auto *label = new OpaqueFill<QLabel>(&panel);
        label->setGeometry(10, 10, 100, 20);
        AppStyle::setTextColour(label, AppStyle::Body);
        if (c.beforeFill)
            c.beforeFill(*label);
        label->setFill(fill);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        if (c.whenShown)
            c.whenShown(*label);
        QCoreApplication::processEvents();

        Paints paints;
        panel.installEventFilter(&paints);
        label->setText(QStringLiteral("12.5"));
        label->repaint();
        QCoreApplication::processEvents();
        EXPECT_EQ(paints.count, 0) << "the panel repainted under the label";
        panel.removeEventFilter(&paints);
        // Right of the text the label shows nothing but its fill.
        const QImage shot = label->grab().toImage();
        EXPECT_EQ(QColor(shot.pixel(shot.width() - 2, shot.height() / 2)), fill);
    }
    qApp->setStyleSheet(appSheet);
}

// Without a colour, or with one that can be seen through, the label is Qt's again.
TEST(OpaqueFillTest, NoFillOrASeeThroughOneLeavesTheBackgroundToQt)
{
    for (const QColor &colour : {QColor(), QColor(10, 20, 30, 128)}) {
        OpaqueFill<QLabel> label;
        label.setFill(AppStyle::color(AppStyle::Row));
        label.setFill(colour);
        EXPECT_FALSE(label.testAttribute(Qt::WA_OpaquePaintEvent)) << colour.name(QColor::HexArgb).toStdString();
    }
}
