#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QSettings;

// The per-application settings store: an INI file (by default AppPaths::preferencesFile()).
// Absent keys read as absent (std::nullopt), never as a default. INI files keep no value
// types, so every getter accepts the text form another run wrote ("true", "5", "a, b").
// Safe to use from any thread. Every change is written through at once; a write that fails
// is logged and told once (through the write failure handler) until a write succeeds again.
// The values stay in memory and go out with the next write that works. Values read are kept
// until the next change or write (a write also takes in what another program wrote), so a
// caller may read a setting at every reading.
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

    // Each answers whether the change reached the file.
    bool setValue(const QString &key, const QVariant &value);
    bool setBool(const QString &key, bool value) { return setValue(key, QVariant(value)); }
    bool setString(const QString &key, const QString &value) { return setValue(key, QVariant(value)); }
    bool setStringList(const QString &key, const QStringList &value) { return setValue(key, QVariant(value)); }
    bool setNumber(const QString &key, double value) { return setValue(key, QVariant(value)); }
    bool remove(const QString &key);

    // Writes pending changes to disk; false when the file could not be written.
    bool synchronize();

    // While one is held, changes stay in memory (reads see them), the setters and synchronize()
    // answer true, and the file is written once as the last is let go; a failure then is told
    // as any other. The start holds one: the values it sets cost one write, not one each.
    class HeldWrites
    {
    public:
        explicit HeldWrites(UserDefaults &defaults);
        ~HeldWrites();
        HeldWrites(const HeldWrites &) = delete;
        HeldWrites &operator=(const HeldWrites &) = delete;

    private:
        UserDefaults &m_defaults;
    };

    // Called (on the writing thread, no lock held) with the file's name when a write fails
    // after the last one succeeded. The app shows an alert; tests record the calls.
    using WriteFailureHandler = std::function<void(const QString &fileName)>;
    static void setWriteFailureHandler(WriteFailureHandler handler);

    // The app has told already that the file cannot be written (at start): failures are not
    // told or logged again until a write works.
    void writeFailureTold();

    QStringList allKeys() const;

    // Counts the changes and writes so far: a caller that keeps what it derived from settings
    // makes it again once this moved.
    quint64 generation() const { return m_generation.load(std::memory_order_acquire); }

    // The boolean value of a text by the rule above; exposed for callers holding texts.
    static bool boolValueOfText(const QString &text);

private:
    // Under the lock: values read before may have changed.
    void changed();
    // Writes under the lock; true in `tell` when this failure is the first of a run of them.
    bool writeThrough(bool &tell);
    bool finishWrite(bool ok, bool tell);
    // Writes through unless a hold is on; under the lock.
    bool writeUnlessHeld(bool &tell);

    mutable std::recursive_mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    bool m_failing = false;
    int m_holds = 0;
    bool m_heldChanges = false;
    // Values as read since the last change (absent ones as nullopt).
    mutable QHash<QString, std::optional<QVariant>> m_read;
    std::atomic<quint64> m_generation{0};
};
