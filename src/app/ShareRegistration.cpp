#include "ShareServicesImpl.h"

// Makes sharing (network check, share sheet, composer) reachable from the screens.
void registerShareServices()
{
    static ShareServicesImpl services;
    ShareServices::setInstance(&services);
}
