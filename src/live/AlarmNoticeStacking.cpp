/*
 * Finds the open dialogs of a host and lays the notice over a panel beneath them.
 */
#include "AlarmNoticeStacking.h"

#include <algorithm>

QList<QWidget *> AlarmNoticeStacking::openDialogsIn(const QWidget *host, const QList<QWidget *> &dialogs)
{
    QList<QWidget *> open;
    for (QWidget *dialog : dialogs) {
        if (dialog && dialog->parentWidget() == host && !dialog->isHidden() && !open.contains(dialog))
            open << dialog;
    }
    // Qt moves a raised widget to the end of its parent's children, so the index gives the
    // stacking order.
    const QObjectList &stack = host->children();
    std::sort(open.begin(), open.end(),
              [&stack](QWidget *a, QWidget *b) { return stack.indexOf(a) < stack.indexOf(b); });
    return open;
}

void AlarmNoticeStacking::lift(QWidget *notice, const QWidget *panel, QWidget *host, const QList<QWidget *> &dialogs)
{
    // setParent hides the widget, hence the test here and show() below.
    if (notice->parentWidget() != host)
        notice->setParent(host);
    // mapTo requires host to be an ancestor of panel.
    notice->setGeometry(QRect(panel->mapTo(host, QPoint(0, 0)), panel->size()));
    notice->raise();
    notice->show();
    for (QWidget *dialog : openDialogsIn(host, dialogs))
        dialog->raise();
}
