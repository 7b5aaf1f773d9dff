#pragma once

#include "GAIParameters.h"

#include <QByteArray>
#include <QString>

#include <optional>

// One stored hit. Objects belong to the context (thread) of the store that returned them;
// every write marks the object changed until the next save.
class GAIHit
{
public:
    qint64 objectId() const { return m_id; } // 0 until saved
    QString uriPath() const;                 // for log lines: "/GAIHit/p<id>"

    std::optional<double> timestamp() const { return m_timestamp; } // seconds since 1970
    void setTimestamp(double seconds);
    QByteArray parametersData() const { return m_parametersData; }
    void setParametersData(const QByteArray &data);
    std::optional<QString> dispatchUrl() const { return m_dispatchUrl; }
    void setDispatchUrl(const QString &url);
    QString gaiVersion() const { return m_gaiVersion; }
    void setGaiVersion(const QString &version);

    // The parameter map kept in parametersData; none when the data is empty or unreadable.
    std::optional<GAIParameters> parameters() const;
    void setParameters(const std::optional<GAIParameters> &parameters);

private:
    friend class GAIDataStore;
    qint64 m_id = 0;
    bool m_changed = false;
    std::optional<double> m_timestamp;
    QByteArray m_parametersData;
    std::optional<QString> m_dispatchUrl;
    QString m_gaiVersion;
};
