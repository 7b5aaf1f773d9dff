#pragma once

class QWidget;

// Where panels that cover the app go: the part of the app window that shows screens. On a
// main window that is its central widget, so a panel's top bar sits below the menu bar
// instead of over it; any other window is its own screen area.
namespace ScreenArea {
QWidget *of(QWidget *widget);
// The screen area of the active window, else of the first visible top-level window.
QWidget *ofApp();
} // namespace ScreenArea
