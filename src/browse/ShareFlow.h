#pragma once

#include <QImage>

class HostedScreen;
class QWidget;
class ShareSheetDelegate;

// The share button of the viewers and the compare screen: the share sheet (with the
// save-locally target on the viewers; the sheet itself checks the network for the targets
// that need it), and what a chosen target code does. Without registered share services
// nothing is shown.
class ShareFlow
{
public:
    enum class Action { MailCsv, SaveCsv, MailImage, Compose, None };

    // False when no sheet was shown (no services).
    static bool showSheet(QWidget *view, ShareSheetDelegate *delegate, bool withLocal);
    // Codes: 0 e-mail, 1-3 Facebook, Twitter, Weibo, 5 save locally.
    static Action viewerAction(int code);
    static Action compareAction(int code);
    // The window as a picture, cropped to the top-left 768 x 860 pixels.
    static QImage captureWindow(QWidget *view);
    // Presents the share composer for codes 1-3 (title index code - 1) with the image.
    static void compose(HostedScreen *from, int code, const QImage &image);
};
