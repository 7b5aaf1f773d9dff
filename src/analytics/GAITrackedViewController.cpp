/*
 * Sends the screen's name through its own tracker or else the default one, and logs an error if
 * there is none or the send fails.
 */
#include "GAITrackedViewController.h"

#include "GAI.h"
#include "GAILog.h"

void GAITrackedViewController::viewDidAppear(bool)
{
    if (m_trackedViewName.isEmpty()) {
        GAI_DEBUG(QStringLiteral("Tracked view controller missing view name."));
        return;
    }
    GAITracker *t = m_tracker ? m_tracker : GAI::sharedInstance().defaultTracker();
    if (!t || !t->sendView(m_trackedViewName))
        GAI_ERROR(QStringLiteral("Tracked view controller sendView: failed."));
}
