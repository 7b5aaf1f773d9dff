#pragma once

// Told which tab the custom tab bar selected (0 History, 1 Projects, 2 Tools, 3 More).
class ZOVACustomTabBarDelegate
{
public:
    virtual ~ZOVACustomTabBarDelegate() = default;
    virtual void selectedTabBarButtonAtIndex(int index) { (void)index; }
};
