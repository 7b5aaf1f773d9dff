#pragma once

#include "ActionSheet.h"
#include "ShareSheetDelegate.h"
#include "WeakDelegate.h"
#include "ZPRFacebookDelegate.h"

#include <QFileDialog>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>

// Share target codes, each reported with its fixed name.
enum ShareTargetType : int { ShareTargetEmail = 0, ShareTargetFaceBook = 1, ShareTargetTwitter = 2,
                             ShareTargetWeibo = 3, ShareTargetToLocal = 5 };

// The one share-target sheet of the app. Hosts make themselves its delegate and show it; the
// choice comes back through societyLoginInWithType (Facebook only after its login
// succeeded). Cancel never reports. Only Facebook, Twitter and Weibo need the network: picked
// offline, they give the "no network" alert instead, while e-mail (which falls back to the
// Outbox) and saving locally work offline too. The delegate is held weakly: a host destroyed
// meanwhile hears nothing.
class ShareSheet : public QObject, public ZPRFacebookDelegate
{
    Q_OBJECT
public:
    // Sheet tags.
    static constexpr int kPhotoSourceTag = 1;
    static constexpr int kEnglishTag = 2;
    static constexpr int kOtherTag = 4;

    static ShareSheet &shareManger();

    void setDelegate(ShareSheetDelegate *delegate) { m_delegate = delegate; }
    ShareSheetDelegate *delegate() const { return m_delegate.get(); }

    void ShowShareSheetFromTabWithLocal(QWidget *tabBar);
    void ShowShareSheetInView(QWidget *view);
    void ShowShareSheetWithLocal(QWidget *view);
    // The photo-source sheet. No screen shows it, by design: the screens that take a photo
    // (project and record photos) ask for its source with their own sheet and hand the choice
    // to the app's picker, and nothing would take a photo picked here.
    void showCameraSheetInView(QWidget *view);
    void showCameraSheetInTabBar(QWidget *tabBar);
    // Prepares (does not show) a picker: 0 photo library (a file dialog), 1 camera (none here).
    void loadImagePick(int sourceType);
    void loadTwitterView() {}
    QFileDialog *preparedImagePicker() const { return m_picker; }

    // The sheet's button handler, by tag and pressed position.
    void actionSheetClickedButtonAtIndex(const ActionSheet::Request &sheet, int buttonIndex);
    void imagePickerControllerDidFinishPickingMediaWithInfo(const QImage &editedImage);

    // The target sheet as it would be shown now (translations read afresh through `lookup`,
    // the localisation driver unless given).
    using Lookup = std::function<QString(const QString &key)>;
    static ActionSheet::Request targetSheet(bool withLocal, const Lookup &lookup = {});
    // Replaces the translation lookup of every later show (tests); none means the driver.
    static void setLookup(Lookup lookup);
    static ActionSheet::Request photoSourceSheet();
    // Replaces the network check asked when a network target is picked (tests); none means
    // NetWorkManager's.
    using NetworkCheck = std::function<bool()>;
    static void setNetworkCheck(NetworkCheck check);

    void ZPRFaceBookDidLogin(ZPRFacebook *facade) override;
    void ZPRFaceBookDidNotLogin(ZPRFacebook *facade, bool isCancel) override;
    void ZPRFaceBookDidLogout(ZPRFacebook *facade) override;

private:
    ShareSheet() = default;
    void show(QWidget *view, const ActionSheet::Request &request);
    void report(int code, const QString &name);
    void startFacebookLogin();

    WeakDelegate<ShareSheetDelegate> m_delegate;
    QPointer<QFileDialog> m_picker;
    // The window the last sheet was shown over: the picker opens over it.
    QPointer<QWidget> m_window;
};
