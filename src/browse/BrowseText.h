#pragma once

#include "I18NDriver.h"

#include <QString>

// The localised text of a key (the browse screens' one way to their visible texts).
inline QString localized(const char *key)
{
    return I18NDriver::defaultDriver().getString(QString::fromLatin1(key));
}
