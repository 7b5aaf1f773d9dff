#pragma once

#include <QString>

#include <functional>

// Localised captions of the charts. Looks texts up through the application's
// localisation driver; tests may put a lookup of their own in its place.
class ChartStrings
{
public:
    using Lookup = std::function<QString(const QString &key)>;

    static QString text(const QString &key);
    // An empty lookup restores the driver.
    static void setLookup(Lookup lookup);
};
