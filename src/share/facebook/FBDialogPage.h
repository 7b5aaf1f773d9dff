#pragma once

#include <QWebEnginePage>

class FBDialog;

// Hands every navigation to its dialog before anything loads.
class FBDialogPage : public QWebEnginePage
{
    Q_OBJECT
public:
    FBDialogPage(QWebEngineProfile *profile, FBDialog *dialog);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    FBDialog *m_dialog;
};
