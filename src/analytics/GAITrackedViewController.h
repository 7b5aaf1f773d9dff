#pragma once

#include <QString>

class GAITracker;

// Mixed into screens: every time the screen comes on screen (viewDidAppear), a named
// screen reports a view to its tracker, or to the default tracker when it has none.
class GAITrackedViewController
{
public:
    virtual ~GAITrackedViewController() = default;

    QString trackedViewName() const { return m_trackedViewName; }
    void setTrackedViewName(const QString &name) { m_trackedViewName = name; }
    GAITracker *tracker() const { return m_tracker; }
    void setTracker(GAITracker *tracker) { m_tracker = tracker; }

    virtual void viewDidAppear(bool animated);

private:
    GAITracker *m_tracker = nullptr;
    QString m_trackedViewName;
};
