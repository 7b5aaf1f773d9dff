/*
 * Registers the Qt resources from a static's initialiser, which C++ runs once.
 */
#include "ZovaResources.h"

#include <QtGlobal>

void zovaInitResources()
{
    static const bool once = [] {
        Q_INIT_RESOURCE(resources);
#ifdef ZOVA_HAS_IMAGES_QRC
        Q_INIT_RESOURCE(images);
#endif
        return true;
    }();
    Q_UNUSED(once);
}
