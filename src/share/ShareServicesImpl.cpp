/*
 * Forwards sharing requests to the single ShareSheet or to a newly built ZOVAShareController.
 */
#include "ShareServicesImpl.h"

#include "ShareSheet.h"
#include "ZOVAShareController.h"

void ShareServicesImpl::showShareSheetInView(QWidget *view, ShareSheetDelegate *delegate)
{
    ShareSheet &sheet = ShareSheet::shareManger();
    // The sheet is shared, so this replaces the previous host's delegate; it is set before showing
    // so that the choice goes to the present host.
    sheet.setDelegate(delegate);
    sheet.ShowShareSheetInView(view);
}

void ShareServicesImpl::showShareSheetFromTabWithLocal(QWidget *view, ShareSheetDelegate *delegate)
{
    ShareSheet &sheet = ShareSheet::shareManger();
    sheet.setDelegate(delegate);
    sheet.ShowShareSheetFromTabWithLocal(view);
}

HostedScreen *ShareServicesImpl::makeShareController(int titleIndex, const QImage &scrapImage)
{
    // Each call builds a new controller and keeps no pointer to it here.
    auto *controller = new ZOVAShareController;
    controller->setTitleIndex(titleIndex);
    controller->setScrapImage(scrapImage);
    return controller;
}
