/*
 * Runs a blocking piece of start-up work on a worker thread while the calling thread turns a local
 * event loop, so that a busy dialog can open and paint. The end of the thread ends the loop, and a
 * single-shot timer opens the dialog only if the work outlasts the delay.
 */
#include "StartupProgress.h"

#include "Logging.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <memory>

bool StartupProgress::run(const QString &label, const std::function<void()> &work, int delayMs)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        work();
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QThread> thread(QThread::create(work));
    QEventLoop loop;
    // The loop lives in the calling thread, so the quit arrives as a queued event: work that ends
    // before exec() still ends the loop.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    std::unique_ptr<QProgressDialog> dialog;
    QTimer delay;
    delay.setSingleShot(true);
    QObject::connect(&delay, &QTimer::timeout, &loop, [&dialog, &label] {
        // No window exists yet to open it over; a busy bar, as the work cannot say how far it is.
        dialog = std::make_unique<QProgressDialog>(label, QString(), 0, 0);
        dialog->setWindowTitle(QCoreApplication::applicationName());
        dialog->setMinimumDuration(0);
        dialog->show();
    });
    thread->start();
    delay.start(delayMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    const bool shown = dialog != nullptr;
    if (shown)
        qCInfo(lcApp).noquote() << label << QStringLiteral("took %1 s").arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1);
    return shown;
}
