/*
 * Holds the process-wide page deadline; zero or less restores the default.
 */
#include "WebPageDeadline.h"

namespace {
int g_ms = WebPageDeadline::kDefaultMs;
} // namespace

int WebPageDeadline::ms()
{
    return g_ms;
}

void WebPageDeadline::setMs(int ms)
{
    g_ms = ms > 0 ? ms : kDefaultMs;
}
