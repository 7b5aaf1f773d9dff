/*
 * Builds the share-target and photo-source sheets, shows them and turns the pressed button into a
 * report to the delegate. A press travels from ActionSheet to actionSheetClickedButtonAtIndex,
 * which uses the sheet's tag to tell what each position means. Facebook takes a detour through
 * ZPRFacebook and is reported from its login callback. The order of titles in targetSheet and of
 * targets in the click handler must therefore stay in step.
 */
#include "ShareSheet.h"

#include "AppFileDialog.h"

#include "Alert.h"
#include "I18NDriver.h"
#include "Logging.h"
#include "NetWorkManager.h"
#include "ZPRFacebook.h"

#include <QFileDialog>

namespace {
// Kept in a function-local static so it exists whenever first used, even from another file's
// static initialisation.
ShareSheet::Lookup &installedLookup()
{
    static ShareSheet::Lookup lookup;
    return lookup;
}

ShareSheet::NetworkCheck &installedNetworkCheck()
{
    static ShareSheet::NetworkCheck check;
    return check;
}

QString translated(const ShareSheet::Lookup &lookup, const char *key)
{
    const QString k = QString::fromLatin1(key);
    // The caller's lookup wins, then the installed one, then the localisation driver; an empty
    // std::function tests false and falls through.
    if (lookup)
        return lookup(k);
    if (installedLookup())
        return installedLookup()(k);
    return I18NDriver::defaultDriver().getString(k);
}

bool networkUp()
{
    // An installed check replaces the real one, so NetWorkManager is not even created.
    if (installedNetworkCheck())
        return installedNetworkCheck()();
    return NetWorkManager::sharedManager()->checkNowNetWork();
}
} // namespace

void ShareSheet::setLookup(Lookup lookup)
{
    installedLookup() = std::move(lookup);
}

void ShareSheet::setNetworkCheck(NetworkCheck check)
{
    installedNetworkCheck() = std::move(check);
}

ShareSheet &ShareSheet::shareManger()
{
    static ShareSheet *sheet = new ShareSheet; // lives for the whole run
    return *sheet;
}

ActionSheet::Request ShareSheet::targetSheet(bool withLocal, const Lookup &lookup)
{
    const auto L = [&](const char *key) { return translated(lookup, key); };
    const QString facebook = L("FaceBook_Title");
    const QString twitter = L("Twitter_Title");
    const QString mail = L("Mail_ActionSheet_Title");
    const QString weibo = L("Weibo_Title");
    const QString cancel = L("Cancel_Title");
    ActionSheet::Request r;
    r.cancelButtonTitle = cancel;
    // The translated mail title picks the layout: exactly "Email" means the English one.
    if (mail == QLatin1String("Email")) {
        // The tag records the layout chosen now, so the click is read with the same layout even if
        // the language changes while the sheet is open.
        r.tag = kEnglishTag;
        r.otherButtonTitles = {mail, facebook, twitter};
    } else {
        r.tag = kOtherTag;
        r.otherButtonTitles = {mail, weibo};
    }
    // To-local goes last, so the other positions are the same with or without it: index 3 in the
    // English layout, 2 in the other.
    if (withLocal)
        r.otherButtonTitles << L("To_Local_Title");
    return r;
}

ActionSheet::Request ShareSheet::photoSourceSheet()
{
    ActionSheet::Request r;
    r.tag = kPhotoSourceTag;
    r.title = QStringLiteral("选择相片");
    r.cancelButtonTitle = QStringLiteral("取消");
    r.otherButtonTitles = {QStringLiteral("拍照"), QStringLiteral("从本地相册获得")};
    return r;
}

void ShareSheet::show(QWidget *view, const ActionSheet::Request &request)
{
    // Stored through a QPointer, so a window closed before the picker is made reads as null and
    // the picker simply has no parent.
    m_window = view ? view->window() : nullptr;
    ActionSheet::showInView(view, request, [this](const ActionSheet::Request &sheet, int index) {
        actionSheetClickedButtonAtIndex(sheet, index);
    });
}

void ShareSheet::ShowShareSheetFromTabWithLocal(QWidget *tabBar)
{
    show(tabBar, targetSheet(true));
}

void ShareSheet::ShowShareSheetInView(QWidget *view)
{
    show(view, targetSheet(false));
}

void ShareSheet::ShowShareSheetWithLocal(QWidget *view)
{
    show(view, targetSheet(true));
}

void ShareSheet::showCameraSheetInView(QWidget *view)
{
    show(view, photoSourceSheet());
}

void ShareSheet::showCameraSheetInTabBar(QWidget *tabBar)
{
    show(tabBar, photoSourceSheet());
}

void ShareSheet::report(int code, const QString &name)
{
    // The delegate is looked up at the time of the report, so after a slow Facebook login the
    // answer goes to whoever is the delegate by then.
    if (ShareSheetDelegate *d = m_delegate.get())
        d->societyLoginInWithType(code, name);
}

void ShareSheet::startFacebookLogin()
{
    ZPRFacebook *facade = ZPRFacebook::sharedController();
    // The sheet registers as delegate before login(), so that the outcome reaches the
    // ZPRFaceBookDid... methods below.
    facade->initWithDelegate(this, ZPRFacebook::loginPanelFrame());
    facade->login();
}

void ShareSheet::actionSheetClickedButtonAtIndex(const ActionSheet::Request &sheet, int buttonIndex)
{
    // Cancel first: without the to-local button, its position would read as to-local below.
    if (buttonIndex == sheet.cancelButtonIndex())
        return;
    // Position 1 is the photo library, which loadImagePick calls source 0; position 0, the camera,
    // does nothing. The return keeps photo positions from being read as share targets.
    if (sheet.tag == kPhotoSourceTag) {
        // There is no camera source on the desktop; the library is a file dialog.
        if (buttonIndex == 1)
            loadImagePick(0);
        return;
    }
    struct Target
    {
        int code;
        const char *name;
        const char *logLine;
    };
    // These are static because the lists hold their addresses and the checks below compare those
    // addresses to tell targets apart.
    static const Target email{ShareTargetEmail, "Email", "EMail"};
    static const Target facebook{ShareTargetFaceBook, "FaceBook", nullptr};
    static const Target twitter{ShareTargetTwitter, "Twitter", "twitte"};
    static const Target weibo{ShareTargetWeibo, "Weibo", "Weibo"};
    static const Target toLocal{ShareTargetToLocal, "ToLocal", nullptr};
    // Must match the title order of targetSheet: position 1 is Facebook here but Weibo in the
    // other layout. To-local is listed even when the sheet has no such button.
    static const QList<const Target *> english{&email, &facebook, &twitter, &toLocal};
    static const QList<const Target *> other{&email, &weibo, &toLocal};
    const QList<const Target *> *layout = sheet.tag == kEnglishTag ? &english : sheet.tag == kOtherTag ? &other : nullptr;
    // An unknown tag or a position outside the layout is ignored, which also keeps at() within its
    // bounds.
    if (!layout || buttonIndex < 0 || buttonIndex >= layout->size())
        return;
    const Target *target = layout->at(buttonIndex);
    // The network is asked about only for these three, so e-mail and to-local don't wait for a
    // host lookup. A new online target has to be added here.
    const bool needsNetwork = target == &facebook || target == &twitter || target == &weibo;
    if (needsNetwork && !networkUp()) {
        // The button is the literal "OK", as it has always been.
        Alert::alert(translated({}, "NETWORK_WARNING"), QString(), QStringLiteral("OK"));
        return;
    }
    if (target == &facebook) {
        // Returning here keeps the report at the end from announcing Facebook before the login;
        // ZPRFaceBookDidLogin sends it.
        startFacebookLogin(); // reported only once the login succeeds
        return;
    }
    // A null log line means the target is reported without logging.
    if (target->logLine)
        qCDebug(lcShare) << target->logLine;
    report(target->code, QString::fromLatin1(target->name));
}

void ShareSheet::loadImagePick(int sourceType)
{
    if (sourceType != 0)
        return;
    // At most one picker exists at a time. Deleting a null pointer is harmless, and the QPointer
    // clears itself if the parent window has destroyed the dialog.
    delete m_picker;
    m_picker = new QFileDialog(m_window, QString(), QString(), QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp)"));
    m_picker->setFileMode(QFileDialog::ExistingFile);
    AppFileDialog::fitColumns(m_picker);
    // The connection belongs to this dialog and goes with it, so replacing the picker leaves no
    // old handler behind.
    connect(m_picker, &QFileDialog::fileSelected, this, [this](const QString &file) {
        imagePickerControllerDidFinishPickingMediaWithInfo(QImage(file));
    });
}

void ShareSheet::imagePickerControllerDidFinishPickingMediaWithInfo(const QImage &editedImage)
{
    // The image is passed on as loaded, and QImage is null for a file it can't decode, so a
    // delegate has to expect that.
    if (ShareSheetDelegate *d = m_delegate.get())
        d->imagePickerCallBack(editedImage);
    // Checked after the callback because the delegate may have caused the picker to be deleted
    // meanwhile.
    if (m_picker)
        m_picker->close();
}

void ShareSheet::ZPRFaceBookDidLogin(ZPRFacebook *)
{
    // The code and name repeat those of the facebook entry in the click handler, so hosts see the
    // same form of report for each target.
    report(ShareTargetFaceBook, QStringLiteral("FaceBook"));
    qCDebug(lcShare) << "ZPRFaceBookDidLogin";
}

void ShareSheet::ZPRFaceBookDidNotLogin(ZPRFacebook *, bool)
{
    // A failed or cancelled login is only logged; the delegate hears nothing.
    qCDebug(lcShare) << "ZPRFaceBookDidNotLogin";
}

void ShareSheet::ZPRFaceBookDidLogout(ZPRFacebook *)
{
    qCDebug(lcShare) << "ZPRFaceBookDidLogout";
}
