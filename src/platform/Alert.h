#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One-button alerts and two-button confirmations. The app installs a presenter (a small
// modal dialog); tests install an answerer that answers by script. Without either, the
// alert is logged and answered with its cancel button. Answers always arrive on the main
// thread; show() may be called from any thread.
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
    };
    using Completion = std::function<void(int buttonIndex)>;
    // Shows the request and calls the completion once with the pressed button's index (or
    // never, when the alert is dismissed without an answer).
    using Presenter = std::function<void(const Request &request, Completion completion)>;
    // Returns the index to answer with, or none to leave the alert unanswered.
    using Answerer = std::function<std::optional<int>(const Request &request)>;

    static void setPresenter(Presenter presenter);
    static void setAnswerer(Answerer answerer);

    static void show(const Request &request, Completion completion = {});

    // A one-button alert (the button is index 0).
    static void alert(const QString &title, const QString &message, const QString &button,
                      Completion completion = {});
    // A two-button question: `cancel` at index 0, `ok` at index 1.
    static void confirm(int tag, const QString &message, const QString &ok, const QString &cancel,
                        Completion completion);
};
