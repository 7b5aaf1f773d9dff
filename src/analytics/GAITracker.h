#pragma once

#include <QString>

// A tracker reports hits for one tracking identifier. Screens only ever send screen views.
class GAITracker
{
public:
    virtual ~GAITracker() = default;
    virtual QString trackingId() const = 0;
    // Sends a screen view for the named screen; false when it was not recorded.
    virtual bool sendView(const QString &screen) = 0;
};
