#pragma once

#include <QImage>

class HostedScreen;
class QWidget;
class ShareSheetDelegate;

// What the screens below src/share need of sharing: the share-target sheet (which checks
// the network for the targets that need it) and the share composer. src/share implements
// it and the app registers it at start-up; without one nothing is shared.
class ShareServices
{
public:
    virtual ~ShareServices() = default;

    // ShareSheet's ShowShareSheetInView (no save-locally target; Cancel reports nothing in any layout) and
    // ShowShareSheetFromTabWithLocal (with it). The delegate is not owned.
    virtual void showShareSheetInView(QWidget *view, ShareSheetDelegate *delegate) = 0;
    virtual void showShareSheetFromTabWithLocal(QWidget *view, ShareSheetDelegate *delegate) = 0;
    // A new ZOVAShareController with setTitleIndex and setScrapImage applied, for the caller
    // to present.
    virtual HostedScreen *makeShareController(int titleIndex, const QImage &scrapImage) = 0;

    // The registered services (not owned), or nullptr.
    static ShareServices *instance();
    static void setInstance(ShareServices *services);
};
