/*
 * Keeps one factory per tab and one for the settings screen in a single static registry, which the
 * setters fill and the make calls read.
 */
#include "ScreenFactories.h"

#include <array>

namespace {

struct Registry
{
    std::array<ScreenFactories::Factory, ScreenFactories::TabCount> tabs;
    ScreenFactories::Factory settings;
};

Registry &registry()
{
    static Registry r;
    return r;
}

HostedScreen *make(const ScreenFactories::Factory &factory, bool tall)
{
    // An empty factory must not be called: std::function would throw.
    return factory ? factory(tall) : nullptr;
}

} // namespace

void ScreenFactories::setTabRoot(int tab, Factory factory)
{
    // The array does not check its index, so a tab of -1 or 4 is ignored here.
    if (tab >= 0 && tab < TabCount)
        registry().tabs[size_t(tab)] = std::move(factory);
}

HostedScreen *ScreenFactories::makeTabRoot(int tab, bool tall)
{
    if (tab < 0 || tab >= TabCount)
        return nullptr;
    return make(registry().tabs[size_t(tab)], tall);
}

void ScreenFactories::setSettingsScreen(Factory factory)
{
    registry().settings = std::move(factory);
}

HostedScreen *ScreenFactories::makeSettingsScreen(bool tall)
{
    return make(registry().settings, tall);
}

void ScreenFactories::reset()
{
    registry() = Registry{};
}
