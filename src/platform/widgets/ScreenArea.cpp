/*
 * Finds the widget that covering panels fill, from a given widget or from the app's windows.
 */
#include "ScreenArea.h"

#include <QApplication>
#include <QMainWindow>

QWidget *ScreenArea::of(QWidget *widget)
{
    if (!widget)
        return nullptr;
    QWidget *window = widget->window();
    if (auto *main = qobject_cast<QMainWindow *>(window); main && main->centralWidget())
        return main->centralWidget();
    return window;
}

QWidget *ScreenArea::ofApp()
{
    if (QWidget *active = QApplication::activeWindow())
        return of(active);
    const auto tops = QApplication::topLevelWidgets();
    // With no active window, the first visible top-level one stands in; if none is visible, the
    // result is null.
    for (QWidget *w : tops)
        if (w->isVisible())
            return of(w);
    return nullptr;
}
