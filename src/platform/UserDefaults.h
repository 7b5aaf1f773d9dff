#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>

class QSettings;

// The per-application settings store: an INI file (by default AppPaths::preferencesFile()).
// Absent keys read as absent (std::nullopt), never as a default. INI files keep no value
// types, so every getter accepts the text form another run wrote ("true", "5", "a, b").
// Safe to use from any thread.
class UserDefaults
{
public:
    // The store at AppPaths::preferencesFile(), made on first use.
    static UserDefaults &standardUserDefaults();

    explicit UserDefaults(const QString &iniPath);
    ~UserDefaults();
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    QString fileName() const;

    bool contains(const QString &key) const;
    std::optional<QVariant> value(const QString &key) const;
    std::optional<QString> string(const QString &key) const;
    // A stored switch or text read by its boolean value: "1"/"true"/"yes" on, "0"/"false"/"no"
    // off (leading blanks, sign and zeros skipped; then Y, y, T, t or 1-9 mean on).
    std::optional<bool> boolean(const QString &key) const;
    std::optional<QStringList> stringList(const QString &key) const;
    std::optional<double> number(const QString &key) const;

    // Absent reads as off.
    bool boolForKey(const QString &key) const { return boolean(key).value_or(false); }

    void setValue(const QString &key, const QVariant &value);
    void setBool(const QString &key, bool value) { setValue(key, QVariant(value)); }
    void setString(const QString &key, const QString &value) { setValue(key, QVariant(value)); }
    void setStringList(const QString &key, const QStringList &value) { setValue(key, QVariant(value)); }
    void setNumber(const QString &key, double value) { setValue(key, QVariant(value)); }
    void remove(const QString &key);

    // Writes pending changes to disk; false when the file could not be written.
    bool synchronize();

    QStringList allKeys() const;

    // The boolean value of a text by the rule above; exposed for callers holding texts.
    static bool boolValueOfText(const QString &text);

private:
    mutable std::recursive_mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};
