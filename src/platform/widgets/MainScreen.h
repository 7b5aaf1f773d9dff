#pragma once

#include <QSize>

// The phone screen the app imitates: 320 x 568 points by default, 320 x 480 with
// `--screen 480`. Screens that have a taller layout ask is568().
namespace MainScreen {
int height();              // 568 or 480
void setHeight(int points); // anything but 480 means 568
bool is568();
QSize portraitSize();      // 320 x height()
} // namespace MainScreen
