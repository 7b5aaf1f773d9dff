/*
 * Answers a caption from the replacement lookup if one is set, else from the driver when its
 * header was present at build time, else with the key itself.
 */
#include "ChartStrings.h"

#if __has_include("I18NDriver.h")
#include "I18NDriver.h"
#define ZOVA_CHARTS_HAVE_I18N 1
#endif

namespace {

ChartStrings::Lookup &override()
{
    static ChartStrings::Lookup lookup;
    return lookup;
}

} // namespace

QString ChartStrings::text(const QString &key)
{
    if (override())
        return override()(key);
#ifdef ZOVA_CHARTS_HAVE_I18N
    return I18NDriver::defaultDriver().getString(key);
#else
    return key;
#endif
}

void ChartStrings::setLookup(Lookup lookup)
{
    override() = std::move(lookup);
}
