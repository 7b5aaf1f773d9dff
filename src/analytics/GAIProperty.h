/*
 * Holds one settings row in memory, where the text and the number are independent and either can
 * be absent.
 */
#pragma once

#include <QString>

#include <optional>

// One named settings row of the hit store ("ClientId", "OptOut").
class GAIProperty
{
public:
    qint64 objectId() const { return m_id; }
    QString name() const { return m_name; }
    void setName(const QString &name);
    std::optional<QString> string() const { return m_string; }
    void setString(const std::optional<QString> &value);
    std::optional<qint64> number() const { return m_number; }
    void setNumber(const std::optional<qint64> &value);
    QString gaiVersion() const { return m_gaiVersion; }
    void setGaiVersion(const QString &version);

private:
    // The store reaches the id and the change mark directly, as no public method sets the one or
    // reads the other.
    friend class GAIDataStore;
    qint64 m_id = 0;
    bool m_changed = false;
    QString m_name;
    std::optional<QString> m_string;
    std::optional<qint64> m_number;
    QString m_gaiVersion;
};
