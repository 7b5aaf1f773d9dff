#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class QTimer;

// One scheduled local notification. Only what the app uses: no repeat, default sound.
struct LocalNotification
{
    quint64 id = 0;          // given by the centre on scheduling
    QDateTime fireDate;
    QString alertBody;
    QVariantMap userInfo;    // the app keys its notifications by userInfo["key"]
    int applicationIconBadgeNumber = 0;
};

// In-process stand-in for the platform's local notifications: a list of scheduled
// notifications, in scheduling order, each fired once by a timer while the app runs.
// Nothing survives the process. A fired notification leaves the list and is handed to
// the receiver (the application delegate) and to notificationFired.
class LocalNotificationCenter : public QObject
{
    Q_OBJECT
public:
    using Receiver = std::function<void(const LocalNotification &)>;
    using Clock = std::function<QDateTime()>;

    static LocalNotificationCenter &defaultCenter();
    explicit LocalNotificationCenter(QObject *parent = nullptr);
    ~LocalNotificationCenter() override;

    quint64 scheduleLocalNotification(LocalNotification notification);
    QList<LocalNotification> scheduledLocalNotifications() const { return m_scheduled; }
    void cancelLocalNotification(quint64 id);
    void cancelAllLocalNotifications();

    void setReceiver(Receiver receiver) { m_receiver = std::move(receiver); }
    // Tests replace the clock and call fireDue() themselves.
    void setClock(Clock clock);
    // Fires every notification whose date has come, oldest date first.
    void fireDue();

signals:
    void notificationFired(const LocalNotification &notification);

private:
    void rearm();
    QDateTime now() const;

    QList<LocalNotification> m_scheduled;
    quint64 m_nextId = 1;
    Receiver m_receiver;
    Clock m_clock;
    QTimer *m_timer;
};
