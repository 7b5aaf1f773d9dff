#include "ZPRFacebook.h"

#include "FacebookFacade.h"

namespace {
ZPRFacebook *g_registered = nullptr;
}

ZPRFacebook *ZPRFacebook::sharedController()
{
    if (g_registered)
        return g_registered;
    // Made on first use and kept for the run (lives on the main thread, used only there).
    static FacebookFacade *facade = new FacebookFacade;
    return facade;
}

void ZPRFacebook::setSharedController(ZPRFacebook *facade)
{
    g_registered = facade;
}
