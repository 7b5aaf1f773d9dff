/*
 * Keeps the imitated screen's height in one atomic, which the size and layout queries read afresh
 * each call.
 */
#include "MainScreen.h"

#include <atomic>

namespace MainScreen {
namespace {
std::atomic<int> g_height{568};
}

int height()
{
    return g_height.load();
}

void setHeight(int points)
{
    g_height.store(points == 480 ? 480 : 568);
}

bool is568()
{
    return height() == 568;
}

QSize portraitSize()
{
    return QSize(320, height());
}
} // namespace MainScreen
