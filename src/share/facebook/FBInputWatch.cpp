/*
 * Keeps the time of the last link-following input by filtering the events of a view and its child
 * widgets. The constructor covers the widgets already there and ChildAdded those that come later.
 */
#include "FBInputWatch.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QWidget>

FBInputWatch::FBInputWatch(QWidget *view) : QObject(view)
{
    watch(view);
    for (QWidget *child : view->findChildren<QWidget *>())
        watch(child);
}

void FBInputWatch::watch(QObject *object)
{
    // Installing twice would still call the filter once.
    object->removeEventFilter(this);
    object->installEventFilter(this);
}

std::optional<qint64> FBInputWatch::msSinceInput() const
{
    if (!m_last.isValid())
        return std::nullopt;
    return m_last.elapsed();
}

bool FBInputWatch::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    // The new child may still be under construction, so nothing beyond its being a widget is asked
    // of it.
    case QEvent::ChildAdded:
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType())
            watch(child);
        break;
    case QEvent::MouseButtonPress:
    // The release counts too, so a button held down for long still gives a fresh time when it is
    // let go.
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
        m_last.start();
        break;
    case QEvent::KeyPress: {
        // Only the keys that follow a focused link; typing into the form follows none.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            m_last.start();
        break;
    }
    default:
        break;
    }
    // The base filter returns false, so the view still gets every event.
    return QObject::eventFilter(watched, event);
}
