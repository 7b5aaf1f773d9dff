#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

// One-button alerts and two-button confirmations. The app installs a presenter (a small
// modal dialog); tests install an answerer that answers by script. Without either, the
// alert is logged and answered with its cancel button. Answers always arrive on the main
// thread; show() may be called from any thread. An alert whose cause has gone (a meter that
// is back) is taken away with dismiss(), by the id show() gave it.
class Alert
{
public:
    // A widget of the window with this property set to true holds alerts back while it is
    // shown: a notice that must be read and tapped first is not covered by one.
    static constexpr const char *HoldsAlertsProperty = "holdsAlerts";

    struct Request
    {
        int tag = 0;
        QString title;
        QString message;
        QStringList buttons;        // index order; the cancel button is usually index 0
        int cancelButtonIndex = 0;
        quint64 id = 0;             // given by show()
        // A notice of a cause that goes by itself (a store another program holds): the window
        // can be used while it is up. Every other alert holds the window until it is closed.
        bool letsWindowBeUsed = false;
    };
    using Completion = std::function<void(int buttonIndex)>;
    // Shows the request and calls the completion once with the pressed button's index (or
    // never, when the alert is dismissed without an answer).
    using Presenter = std::function<void(const Request &request, Completion completion)>;
    // Returns the index to answer with, or none to leave the alert unanswered.
    using Answerer = std::function<std::optional<int>(const Request &request)>;
    // Takes the presented alert with this id off the screen, or out of the queue.
    using Dismisser = std::function<void(quint64 id)>;
    // Takes every presented alert off the screen and out of the queue.
    using AllDismisser = std::function<void()>;

    static void setPresenter(Presenter presenter, Dismisser dismisser = {}, AllDismisser dismissAll = {});
    static void setAnswerer(Answerer answerer);

    // Returns the alert's id.
    static quint64 show(const Request &request, Completion completion = {});
    // Closes the alert if it is up and drops it if it waits; its completion is not called.
    // An id already answered or dismissed is ignored.
    static void dismiss(quint64 id);
    // Every alert, shown or waiting, goes without an answer (the window they are over closes).
    static void dismissAll();

    // A one-button alert (the button is index 0).
    static quint64 alert(const QString &title, const QString &message, const QString &button,
                      Completion completion = {});
    // A two-button question: `cancel` at index 0, `ok` at index 1.
    static void confirm(int tag, const QString &message, const QString &ok, const QString &cancel,
                        Completion completion);
};
