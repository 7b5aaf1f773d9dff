/*
 * Carries each alert from show() to whichever handler is installed when its turn comes. show()
 * numbers the request and passes it through onMainThread() to present(), which tries the answerer,
 * then the presenter, then the log. The handlers are shared between threads, so one mutex guards
 * them.
 */
#include "Alert.h"

#include "Logging.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <mutex>

namespace {
std::mutex g_mutex;
Alert::Presenter g_presenter;
Alert::Dismisser g_dismisser;
Alert::AllDismisser g_dismissAll;
Alert::Answerer g_answerer;
std::atomic<quint64> g_nextId{1};

// Runs `work` on the main thread: now when called there, else queued behind what was sent
// before (so a dismissal never overtakes the alert it is for).
template<typename Work>
void onMainThread(Work work)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object there is no event loop to queue on, so the work runs at once
    // on the calling thread.
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
        return;
    }
    work();
}

void present(const Alert::Request &request, const Alert::Completion &completion)
{
    Alert::Answerer answerer;
    Alert::Presenter presenter;
    {
        // Handlers are copied under the lock but called after it is released: the mutex is not
        // recursive, and a completion may call show() again.
        std::lock_guard lock(g_mutex);
        answerer = g_answerer;
        presenter = g_presenter;
    }
    if (answerer) {
        const std::optional<int> index = answerer(request);
        // With no index the completion is dropped uncalled, and the presenter is not tried.
        if (index && completion)
            completion(*index);
        return;
    }
    if (presenter) {
        // Calling an empty std::function throws, so the presenter gets a do-nothing completion
        // instead.
        presenter(request, completion ? completion : [](int) {});
        return;
    }
    qCInfo(lcPlatform).noquote() << "alert" << request.tag << request.title << request.message
                                 << "answered with" << request.buttons.value(request.cancelButtonIndex);
    if (completion)
        completion(request.cancelButtonIndex);
}
} // namespace

void Alert::setPresenter(Presenter presenter, Dismisser dismisser, AllDismisser dismissAll)
{
    std::lock_guard lock(g_mutex);
    g_presenter = std::move(presenter);
    g_dismisser = std::move(dismisser);
    g_dismissAll = std::move(dismissAll);
}

void Alert::setAnswerer(Answerer answerer)
{
    std::lock_guard lock(g_mutex);
    g_answerer = std::move(answerer);
}

quint64 Alert::show(const Request &request, Completion completion)
{
    Request numbered = request;
    // Numbered before queueing, so another thread has the id at once. On the main thread, a
    // completion may run before show() returns.
    numbered.id = g_nextId++;
    onMainThread([numbered, completion = std::move(completion)] { present(numbered, completion); });
    return numbered.id;
}

void Alert::dismiss(quint64 id)
{
    onMainThread([id] {
        Dismisser dismisser;
        {
            std::lock_guard lock(g_mutex);
            dismisser = g_dismisser;
        }
        if (dismisser)
            dismisser(id);
    });
}

void Alert::dismissAll()
{
    onMainThread([] {
        AllDismisser dismissAll;
        {
            std::lock_guard lock(g_mutex);
            dismissAll = g_dismissAll;
        }
        if (dismissAll)
            dismissAll();
    });
}

quint64 Alert::alert(const QString &title, const QString &message, const QString &button, Completion completion)
{
    return show(Request{0, title, message, {button}, 0}, std::move(completion));
}

void Alert::confirm(int tag, const QString &message, const QString &ok, const QString &cancel, Completion completion)
{
    // For ok "Delete" and cancel "Keep" the buttons are {Keep, Delete}: index 1 confirms, and the
    // logged fallback answers 0.
    show(Request{tag, QString(), message, {cancel, ok}, 0}, std::move(completion));
}
