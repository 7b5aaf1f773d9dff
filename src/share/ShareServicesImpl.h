#pragma once

#include "ShareServices.h"

// The sharing services the screens below src/share call: the ShareSheet and new
// ZOVAShareController screens.
class ShareServicesImpl : public ShareServices
{
public:
    void showShareSheetInView(QWidget *view, ShareSheetDelegate *delegate) override;
    void showShareSheetFromTabWithLocal(QWidget *view, ShareSheetDelegate *delegate) override;
    HostedScreen *makeShareController(int titleIndex, const QImage &scrapImage) override;
};
