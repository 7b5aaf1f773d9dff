#pragma once

#include "Alert.h"

#include <QPointer>
#include <QWidget>

#include <functional>

// Shows the app's alerts as small window-modal message boxes over the main window
// (not blocking the event loop: readings keep flowing while an alert is up); an alert that
// lets the window be used (Alert::Request::letsWindowBeUsed) sits over it without holding it. One alert
// at a time: a second one waits until the first is closed. An alert is never wider than
// the window it sits on (the screen, without one).
class AlertDialogPresenter
{
public:

    // Installs the presenter for the whole run; alerts sit on the widget `parent` gives at
    // the time (the main window once it exists).
    static void install(std::function<QWidget *()> parent);
    static void present(QWidget *parent, const Alert::Request &request, const Alert::Completion &completion);
    // Closes the alert with this id, or drops it from the queue, without an answer.
    static void dismiss(quint64 id);
    // Closes the alert shown and empties the queue, without answers.
    static void dismissAll();

    // The alert on screen now, if any, and how many wait behind it.
    static QWidget *shownAlert();
    static int waitingCount();
};
