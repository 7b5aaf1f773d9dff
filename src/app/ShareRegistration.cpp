#include "KeychainTwitterService.h"
#include "ShareServicesImpl.h"
#include "WBEngineClient.h"

// Makes sharing (network check, share sheet, composer) reachable from the screens, with the
// Weibo client and the keychain's Twitter account behind the composer.
void registerShareServices()
{
    static ShareServicesImpl services;
    ShareServices::setInstance(&services);
    WBEngineClient::registerFactory();
    static KeychainTwitterService twitter;
    TwitterService::setShared(&twitter);
}
