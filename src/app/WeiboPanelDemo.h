#pragma once

class QWidget;

// Developer > Weibo panel: the Weibo compose panel over `window` with a grab of the window as
// its picture, and the password alert over it. Nothing else in the app presents them.
void showWeiboPanelDemo(QWidget *window);
