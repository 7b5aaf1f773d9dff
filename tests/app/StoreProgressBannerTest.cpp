// The store's progress line lies below the window's screens, beside their controls and over
// none, in the user's language (full-width brackets and 秒 in Chinese), and the window is its
// own size again once the work ends.
#include "I18NDriver.h"
#include "EventWait.h"
#include "StoreProgressBanner.h"
#include "WidgetTestSupport.h"

#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(StoreProgressBannerTest, TheLineLiesBesideTheControlsInTheUsersLanguage)
{
    struct Case
    {
        const char *language;
        QString pattern;
    };
    const Case cases[] = {{"en", QStringLiteral("^Checking \\(\\d+ s\\)$")},
                          {"zh-Hans", QStringLiteral("^Checking（\\d+ 秒）$")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(c.language));
        QMainWindow window;
        auto *screen = new QWidget;
        screen->setFixedSize(320, 568);
        // The controls along a screen's foot: a tab bar's or a tool bar's buttons.
        QList<QPushButton *> controls;
        for (int i = 0; i < 5; ++i) {
            auto *b = new QPushButton(QStringLiteral("%1").arg(i), screen);
            b->setGeometry(i * 64, 568 - 44, 60, 40);
            controls << b;
        }
        window.setCentralWidget(screen);
        window.layout()->setSizeConstraint(QLayout::SetFixedSize);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QSize before = window.size();

        StoreProgressBanner banner(&window);
        banner.begin(QStringLiteral("Checking"));
        // It shows once the work has lasted a second.
        ASSERT_TRUE(QTest::qWaitFor([&] { return banner.showing(); }, kEventWaitMs));
        QCoreApplication::processEvents();
        auto *line = window.findChild<QLabel *>(QStringLiteral("storeProgress"));
        ASSERT_TRUE(line);
        EXPECT_TRUE(QRegularExpression(c.pattern).match(banner.text()).hasMatch()) << banner.text().toStdString();
        const QRect lineRect(line->mapTo(&window, QPoint(0, 0)), line->size());
        EXPECT_TRUE(window.rect().contains(lineRect));
        for (QPushButton *b : controls) {
            const QRect r(b->mapTo(&window, QPoint(0, 0)), b->size());
            EXPECT_FALSE(lineRect.intersects(r)) << b->text().toStdString();
        }
        EXPECT_GE(lineRect.top(), screen->mapTo(&window, QPoint(0, screen->height())).y());
        EXPECT_LE(line->heightForWidth(line->width()), line->height()) << "the text whole";
        keepShot(&window, QStringLiteral("store-progress-line-%1").arg(QString::fromLatin1(c.language).left(2)));
        banner.end();
        QCoreApplication::processEvents();
        EXPECT_FALSE(banner.showing());
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.size() == before; }, kEventWaitMs));
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}
