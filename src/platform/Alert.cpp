#include "Alert.h"

#include "Logging.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

namespace {
std::mutex g_mutex;
Alert::Presenter g_presenter;
Alert::Answerer g_answerer;

void present(const Alert::Request &request, const Alert::Completion &completion)
{
    Alert::Answerer answerer;
    Alert::Presenter presenter;
    {
        std::lock_guard lock(g_mutex);
        answerer = g_answerer;
        presenter = g_presenter;
    }
    if (answerer) {
        const std::optional<int> index = answerer(request);
        if (index && completion)
            completion(*index);
        return;
    }
    if (presenter) {
        presenter(request, completion ? completion : [](int) {});
        return;
    }
    qCInfo(lcPlatform).noquote() << "alert" << request.tag << request.title << request.message
                                 << "answered with" << request.buttons.value(request.cancelButtonIndex);
    if (completion)
        completion(request.cancelButtonIndex);
}
} // namespace

void Alert::setPresenter(Presenter presenter)
{
    std::lock_guard lock(g_mutex);
    g_presenter = std::move(presenter);
}

void Alert::setAnswerer(Answerer answerer)
{
    std::lock_guard lock(g_mutex);
    g_answerer = std::move(answerer);
}

void Alert::show(const Request &request, Completion completion)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app, [request, completion = std::move(completion)] { present(request, completion); },
            Qt::QueuedConnection);
        return;
    }
    present(request, completion);
}

void Alert::alert(const QString &title, const QString &message, const QString &button, Completion completion)
{
    show(Request{0, title, message, {button}, 0}, std::move(completion));
}

void Alert::confirm(int tag, const QString &message, const QString &ok, const QString &cancel, Completion completion)
{
    show(Request{tag, QString(), message, {cancel, ok}, 0}, std::move(completion));
}
