/*
 * Connects the share button to the registered ShareServices: it opens the sheet, maps a chosen
 * code to an action for each screen, and hands a captured picture to a composer. Missing services
 * or a missing view end in a quiet no-op or an empty image.
 */
#include "ShareFlow.h"

#include "HostedScreen.h"
#include "ShareServices.h"

#include <QWidget>

bool ShareFlow::showSheet(QWidget *view, ShareSheetDelegate *delegate, bool withLocal)
{
    ShareServices *services = ShareServices::instance();
    if (!services)
        return false;
    if (withLocal)
        services->showShareSheetFromTabWithLocal(view, delegate);
    else
        services->showShareSheetInView(view, delegate);
    return true;
}

ShareFlow::Action ShareFlow::viewerAction(int code)
{
    switch (code) {
    case 0:
        return Action::MailCsv;
    case 1:
    case 2:
    case 3:
        return Action::Compose;
    case 5:
        return Action::SaveCsv;
    // Code 4 lands here; in compareAction() code 5 does as well.
    default:
        return Action::None;
    }
}

ShareFlow::Action ShareFlow::compareAction(int code)
{
    switch (code) {
    case 0:
        return Action::MailImage;
    case 1:
    case 2:
    case 3:
        return Action::Compose;
    default:
        return Action::None;
    }
}

QImage ShareFlow::captureWindow(QWidget *view)
{
    QWidget *w = view ? view->window() : nullptr;
    if (!w)
        return {};
    const QImage shot = w->grab().toImage();
    // Without the intersection, copy() would pad a smaller window: a 700 x 600 shot stays 700 x
    // 600.
    return shot.copy(QRect(0, 0, 768, 860).intersected(shot.rect()));
}

void ShareFlow::compose(HostedScreen *from, int code, const QImage &image)
{
    ShareServices *services = ShareServices::instance();
    if (!services || !from || code < 1 || code > 3)
        return;
    // Codes 1-3 become indexes 0-2; a null composer presents nothing.
    if (HostedScreen *composer = services->makeShareController(code - 1, image))
        from->presentScreen(composer);
}
