/*
 * Subscribes to four link notifications and stores what they carry, so that a test can check
 * order, counts and contents afterwards. The names go into one common list, while set-up flags,
 * data chunks and losses are also kept apart by kind.
 */
#pragma once

#include "NotificationCenter.h"
#include "NotificationNames.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <any>
#include <functional>
#include <vector>

// Records the link notifications in the order they are posted.
class NotificationRecorder
{
public:
    NotificationRecorder()
    {
        for (QLatin1StringView name : {Notifications::ReceiveData, Notifications::ConnectionSetup,
                                       Notifications::ConnectionLost, Notifications::AccessoryDisconnectName}) {
            const QString n = name;
            // The name is captured by value because the loop variable is gone when a notification
            // arrives.
            m_tokens.emplace_back(NotificationCenter::defaultCenter().addObserver(n, [this, n](const std::any &object) {
                names << n;
                if (n == Notifications::ConnectionSetup) {
                    const bool *flag = std::any_cast<bool>(&object);
                    setups << (flag ? (*flag ? 1 : 0) : -1);
                } else if (n == Notifications::ReceiveData) {
                    const QByteArray *bytes = std::any_cast<QByteArray>(&object);
                    // Copies the bytes themselves, so the record does not lean on the sender's
                    // buffer. A payload of another type leaves a visible marker.
                    chunks << (bytes ? QByteArray(bytes->constData(), bytes->size()) : QByteArray("<not bytes>"));
                } else if (n == Notifications::ConnectionLost) {
                    ++lost;
                }
                // Runs after the fields are updated, so the hook sees the current notification in
                // them.
                if (onPost)
                    onPost(n);
            }));
        }
    }

    int count(QLatin1StringView name) const { return int(names.count(QString(name))); }
    QByteArray allData() const
    {
        QByteArray all;
        for (const QByteArray &c : chunks)
            all += c;
        return all;
    }
    // Subscriptions and the hook stay in place.
    void clear()
    {
        names.clear();
        setups.clear();
        chunks.clear();
        lost = 0;
    }

    QStringList names;
    QList<int> setups; // 1 yes, 0 no, -1 not a bool
    QList<QByteArray> chunks;
    int lost = 0;
    std::function<void(const QString &)> onPost;

private:
    std::vector<ObserverToken> m_tokens;
};
