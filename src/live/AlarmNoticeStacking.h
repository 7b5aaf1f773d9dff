#pragma once

#include <QList>
#include <QWidget>

// Where the alarm notice's flash goes and what stays above it: it covers whichever panel
// shows the reading and lives beside the dialogs of the layout shown, so that an open dialog
// (a field being typed in, its buttons) stays on top of it, the dialogs' own order kept.
class AlarmNoticeStacking
{
public:
    // The open dialogs among `dialogs` that live in `host`, in the host's stacking order (the
    // lowest first): raised in this order after the notice, they keep their order above it.
    static QList<QWidget *> openDialogsIn(const QWidget *host, const QList<QWidget *> &dialogs);
    // Puts `notice` into `host` over `panel` on top of the host's children, then the host's
    // open dialogs back above it.
    static void lift(QWidget *notice, const QWidget *panel, QWidget *host, const QList<QWidget *> &dialogs);
};
