#include "ZovaResources.h"

#include <QtGlobal>

void zovaInitResources()
{
    static const bool once = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(once);
}
