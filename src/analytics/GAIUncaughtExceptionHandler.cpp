/*
 * Hooks std::terminate so that an uncaught exception is logged and handed to the default tracker
 * as a fatal hit before the process ends. Installing saves the handler in place, and the report
 * calls that one last. The report reads the exception's type and text, queues the hit, asks for a
 * dispatch and, on the application's thread only, runs events so that the send can progress.
 */
#include "GAIUncaughtExceptionHandler.h"

#include "GAI.h"
#include "GAIDispatcher.h"
#include "GAIExceptionParser.h"
#include "GAILog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

namespace {

std::terminate_handler previousHandler = nullptr;
// Goes from 0 to 1 at the first report and is never reset.
std::atomic<int> reporting{0};

QString currentExceptionName()
{
    const std::type_info *type = abi::__cxa_current_exception_type();
    // No type means terminate was called without an exception being handled.
    if (!type)
        return QStringLiteral("std::terminate");
    int status = 0;
    char *demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    const QString name = QString::fromLocal8Bit(status == 0 && demangled ? demangled : type->name());
    // The demangler allocates its result with malloc; freeing null after a failure does nothing.
    std::free(demangled);
    return name;
}

QString currentExceptionText(const QString &name)
{
    // Rethrowing is how what() is reached; anything not derived from std::exception leaves just
    // the type name.
    try {
        if (std::exception_ptr current = std::current_exception())
            std::rethrow_exception(current);
    } catch (const std::exception &e) {
        return QStringLiteral("%1: %2").arg(name, QString::fromLocal8Bit(e.what()));
    } catch (...) {
    }
    return name;
}

} // namespace

void GAIInstallUncaughtExceptionHandler()
{
    std::terminate_handler current = std::get_terminate();
    // Saving our own handler as the previous one would make the report call itself at its end.
    if (current == &GAIUncaughtExceptionHandler)
        return;
    previousHandler = current;
    std::set_terminate(&GAIUncaughtExceptionHandler);
}

void GAIUninstallUncaughtExceptionHandler()
{
    // A handler set by someone else after ours stays in place.
    if (std::get_terminate() == &GAIUncaughtExceptionHandler)
        std::set_terminate(previousHandler);
}

void GAIUncaughtExceptionHandler()
{
    const QString name = currentExceptionName();
    int expected = 0;
    // A second entry, from another thread or from an event run below, finds 1 and aborts without
    // reporting.
    if (!reporting.compare_exchange_strong(expected, 1)) {
        GAILog::plain(Q_FUNC_INFO, __FILE__, __LINE__,
                      QStringLiteral("Bailing on multiple uncaught exceptions: %1").arg(currentExceptionText(name)));
        std::abort();
    }
    GAILog::plain(Q_FUNC_INFO, __FILE__, __LINE__, QStringLiteral("Uncaught exception: %1").arg(currentExceptionText(name)));
    if (GAITracker *tracker = GAI::sharedInstance().defaultTracker())
        tracker->sendException(true, GAIExceptionInfo{name, GAIExceptionParser::currentCallStackSymbols()});
    GAI::sharedInstance().dispatch();
    QCoreApplication *app = QCoreApplication::instance();
    QDeadlineTimer deadline(5000);
    // processEvents serves the calling thread, so another thread would gain nothing by looping
    // here.
    if (app && QThread::currentThread() == app->thread()) {
        // Spin until the queue has nothing left to try now, 5 s at most.
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            const std::shared_ptr<GAIDispatcher> dispatcher = GAI::sharedInstance().dispatcher();
            // A send under way keeps the loop going; with 3 hits stored, idle and not waiting for
            // the network, it goes on too, until the deadline.
            if (!dispatcher
                || (!dispatcher->isSending()
                    && (dispatcher->isWaitingForConnectivity() || !dispatcher->dataStore()
                        || dispatcher->dataStore()->hitCount(nullptr) <= 0)))
                break;
        }
    }
    if (previousHandler)
        previousHandler();
    // Reached when there was no previous handler or it returned, since this function must not
    // return.
    std::abort();
}
