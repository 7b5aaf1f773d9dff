#pragma once

#include "TimerService.h"

#include <QString>
#include <QStringList>

#include <functional>

// The meter link as the live screen sees it: up on "BLUETOOTH_CONNECTE" (or the first reading
// after a loss, without notice), down on "BLUETOOTH_DIS_CONNECTE". It keeps "bluetoothStatus"
// for the other screens, shows a short notice (2 s on set-up, 3 s on a loss), and on set-up
// works out the meter model from the last connected accessory's name into `devicetype`,
// which also decides whether the meter keys are offered.
class LinkStateModel
{
public:
    using NamesSource = std::function<QStringList()>;

    // The model detection result of one accessory name.
    struct Detection
    {
        int code = 1000;
        bool keysShown = true;
        bool operator==(const Detection &) const = default;
    };

    static constexpr int UpNoticeMs = 2000;
    static constexpr int LostNoticeMs = 3000;

    // `names` lists the connected accessories in discovery order (default: the accessory manager).
    explicit LinkStateModel(TimerService &timers, NamesSource names = {});
    ~LinkStateModel();
    void setNamesSource(NamesSource names);

    // Link up: state, "bluetoothStatus" "1", notice "BLUETOOTH_SUCCESS", model detection.
    void setBluetoothButtonHL();
    // Link lost: state, "bluetoothStatus" "0", then `beforeNotice` (where the screen saves a
    // running recording), then the notice "BLUETOOTH_FAIL"; every key is shown again.
    void setBluetoothButtonUnHL(const std::function<void()> &beforeNotice = {});
    // A reading arrived while the link counted as down: up again, quietly.
    void markUpByReading();
    // The link button: restarts the link only while it is down; returns whether it did.
    bool bluetoothBtnAction();

    // The last connected accessory's name, upper-cased (empty when none).
    QString devConnectedName() const;
    static QString devConnectedName(const QStringList &names);
    static Detection detect(const QString &upperName);
    // Sets `devicetype` from the accessories now connected; returns the result.
    Detection checkBluetoothDevAndChangeView();

    bool bluetoothConnect() const { return m_connected; }
    bool keysShown() const { return m_keysShown; }
    bool noticeVisible() const { return m_noticeVisible; }
    QString noticeKey() const { return m_noticeKey; }

    // Called after every change the view must follow (a delayed notice removal included).
    void setChangedHandler(std::function<void()> handler) { m_changed = std::move(handler); }
    // What restarts the link (default: the meter driver).
    void setRestartHandler(std::function<void()> handler) { m_restart = std::move(handler); }

private:
    void showNotice(const QString &key, int msec);
    void changed();

    TimerService &m_timers;
    NamesSource m_names;
    std::function<void()> m_changed;
    std::function<void()> m_restart;
    std::vector<TimerService::Id> m_removals;
    bool m_connected = false;
    bool m_keysShown = true;
    bool m_noticeVisible = false;
    QString m_noticeKey;
};
