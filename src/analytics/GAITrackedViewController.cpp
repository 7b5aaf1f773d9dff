#include "GAITrackedViewController.h"

#include "GAI.h"

void GAITrackedViewController::viewDidAppear(bool)
{
    if (m_trackedViewName.isEmpty())
        return;
    GAITracker *t = m_tracker ? m_tracker : GAI::sharedInstance().defaultTracker();
    if (t)
        t->sendView(m_trackedViewName);
}
