#pragma once

#include "Alert.h"
#include "GAITrackedViewController.h"
#include "HostedScreen.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class ImageButton;
class ZOVANavigationBar;

// The base of every screen: analytics on each appearance, the navigation-bar buttons,
// leaving a screen, the CSV writer, minimum/maximum over readings that skip over-range,
// the cloud backup entry, keyed local notifications, the remote-key sender and the meter
// text classifiers (forwarded to the protocol layer so every screen can call them).
class ZOVARootController : public HostedScreen, public GAITrackedViewController
{
    Q_OBJECT
public:
    // Over-range sentinels of stored readings.
    static constexpr float OverRange = 100000.0f;

    // `nibName` names the screen's layout ("568h" variants included); kept for subclasses.
    explicit ZOVARootController(const QString &nibName = {}, QWidget *parent = nullptr);
    ~ZOVARootController() override;

    QString nibName() const { return m_nibName; }
    QString title() const { return m_title; }
    void setTitle(const QString &title);

    // YES for every orientation; the live screen overrides it.
    virtual bool shouldAutorotateToInterfaceOrientation(int orientation);

    // Appearance hooks: viewDidAppear reports the tracked screen name.
    void viewDidAppear(bool animated) override;

    // Navigation bar (made on first use, 320 x 44 at the top of the screen).
    ZOVANavigationBar *navigationBar();
    bool hasNavigationBar() const { return m_navigationBar; }
    ImageButton *initBackButtonItem(const QString &title);
    ImageButton *initLeftButtonItem(const QString &title, std::function<void()> action);
    ImageButton *initRightButtonItem(const QString &title, std::function<void()> action);
    void popViewController();
    void dismissController();

    static float findMaxIgnoreOL(const QList<float> &ascending);
    static float findMinIgnoreOL(const QList<float> &ascending);

    // Writes `text` as UTF-8 to "<Documents>/<name>.csv" atomically. A name from user text
    // cannot leave Documents: "/", NUL and control characters become "_", and so does a
    // leading ".". Returns whether every byte was written.
    bool writeFile(const QString &text, const QString &name);
    // The file name writeFile uses for a base name; an empty name gives "(null).csv".
    static QString csvFileNameFor(const QString &name);

    // One cloud backup pass, on the caller's thread (nothing while the switch "iCouldOn" is off).
    void icloudBackup();
    // The same on a background thread of its own.
    void icloudBackupInBackground();

    void creatNotification(const QDateTime &fireDate, const QString &key, const QString &alertBody);
    // Cancels only the first scheduled notification carrying the key.
    void cancelNotificationWithKey(const QString &key);

    void sendRemoteData(int code, bool isLongPress);
    QString getACDCKindFromUnit(const QString &function) const;
    QString getUnitFromUnitType(const QString &unit, const QString &kind) const;
    QString getUnitTypeFrom(const QString &function) const;
    QString getUnitTypeFromUnitFun(const QString &function) const;
    float fractionToDecimal(const QString &text) const;

    // Shows an alert whose answer comes back through alertView (not after the screen is gone).
    // Answers the alert's id (Alert::dismiss takes it away once its cause has gone).
    quint64 showAlert(const Alert::Request &request);
    // The inherited answer of the screens' one-button alerts: index 1 starts a cloud sync.
    virtual void alertView(int tag, int buttonIndex);

    // Replaces the cloud sync entry (tests); none set means the cloud manager's sync.
    static void setCloudBackupHandler(std::function<void()> handler);

protected:
    // The bar spans the screen: a screen built before its first layout is wider (a new
    // widget is 640 wide) and the bar's right item would land off screen.
    void resizeEvent(QResizeEvent *event) override;

private:
    ImageButton *makeBarButton(const QString &title);

    QString m_nibName;
    QString m_title;
    ZOVANavigationBar *m_navigationBar = nullptr;
};
