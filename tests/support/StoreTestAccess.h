#pragma once

#include "StoreService.h"

// A test's direct look at the record store: the writer's own store, used from the test's
// thread (the app reaches it only through the tasks the store service hands it).
class StoreTestAccess
{
public:
    static ZOVADBManager &writer() { return StoreService::instance().writer(); }
};
