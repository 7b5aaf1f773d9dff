/*
 * Passes each navigation request, subframes included, to the owning dialog and returns its
 * verdict, reducing the engine's navigation type to clicked or not.
 */
#include "FBDialogPage.h"

#include "FBDialog.h"

FBDialogPage::FBDialogPage(QWebEngineProfile *profile, FBDialog *dialog)
    : QWebEnginePage(profile, dialog)
    , m_dialog(dialog)
{
}

bool FBDialogPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    (void)isMainFrame;
    return m_dialog->shouldStartLoad(url, type == NavigationTypeLinkClicked);
}
