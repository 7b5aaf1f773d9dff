/*
 * Compares a key's text in the default localisation table with a literal, exactly.
 */
#include "PresentationTest.h"

#include "I18NDriver.h"

bool PresentationTest::textIs(const QString &key, const QString &literal)
{
    return I18NDriver::defaultDriver().getString(key) == literal;
}
