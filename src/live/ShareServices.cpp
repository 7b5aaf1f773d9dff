/*
 * Holds one process-wide pointer, null at first; setInstance replaces it without deleting.
 */
#include "ShareServices.h"

namespace {
ShareServices *g_services = nullptr;
}

ShareServices *ShareServices::instance()
{
    return g_services;
}

void ShareServices::setInstance(ShareServices *services)
{
    g_services = services;
}
