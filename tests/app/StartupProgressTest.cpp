// Long start-up work shows a progress display only once it has taken a while, and the
// start-up goes on only when the work is done.
#include "StartupProgress.h"

#include <QApplication>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(StartupProgressTest, ShowsTheDisplayOnlyForWorkThatTakesLongerThanTheDelay)
{
    // Quick work under a long delay: nothing shown.
    bool ran = false;
    EXPECT_FALSE(StartupProgress::run(QStringLiteral("quick"), [&ran] { ran = true; }, 60000));
    EXPECT_TRUE(ran);

    // Work that only ends once the display is up (seen from the main thread's event loop).
    std::atomic<bool> seen = false;
    QString label;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QProgressDialog *>(top); dialog && dialog->isVisible()) {
                label = dialog->labelText();
                seen = true;
            }
        }
    });
    look.start(5);
    bool finished = false;
    const bool shown = StartupProgress::run(QStringLiteral("indexing"), [&] {
        for (int i = 0; i < 2000 && !seen; ++i)
            QThread::msleep(5);
        finished = true;
    }, 0);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(finished);
    EXPECT_EQ(label, QStringLiteral("indexing"));
    // Gone once the work is done.
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QProgressDialog *>(top) && top->isVisible());
}

} // namespace
