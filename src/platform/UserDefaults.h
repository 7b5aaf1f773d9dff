#pragma once

#include <QDeadlineTimer>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QSettings;

// The per-application settings store: an INI file (by default AppPaths::preferencesFile()).
// Absent keys read as absent (std::nullopt), never as a default. INI files keep no value
// types, so every getter accepts the text form another run wrote ("true", "5", "a, b").
// Safe to use from any thread. Reads come from memory; every change is handed at once to a
// writer thread of this store's own, which writes the file in the order the changes were
// asked (QSettings writes a new file and renames it over the old one, so a kill leaves the old
// or the new file whole). The caller never waits for the disk; synchronize() waits, and the
// store's end waits for every change asked to be written. A write that fails is logged and
// told once (through the write failure handler) until a write succeeds again; the values stay
// in memory and go out with the next write that works. A write also takes in what another
// program wrote, which the reads see from then on.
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

    // Each answers false when the file is known not to be written (the last write failed): the
    // change is kept and goes out with the next write that works.
    bool setValue(const QString &key, const QVariant &value);
    bool setBool(const QString &key, bool value) { return setValue(key, QVariant(value)); }
    bool setString(const QString &key, const QString &value) { return setValue(key, QVariant(value)); }
    bool setStringList(const QString &key, const QStringList &value) { return setValue(key, QVariant(value)); }
    bool setNumber(const QString &key, double value) { return setValue(key, QVariant(value)); }
    bool remove(const QString &key);

    // Waits until every change asked before it is written, and takes in what another program
    // wrote; false when the file could not be written or `deadline` came first. A caller about
    // to let a child process read the file waits here; under a hold it answers true at once.
    bool synchronize(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

    // Reads the file again on the caller's thread, waiting for no write: what it holds now and
    // the changes not yet written are what reads answer from then on (a start that checked
    // the file, or set an unreadable one aside, under a store made before).
    void reread();
    // The same for the store at AppPaths::preferencesFile() if one was made; none is made here.
    static void rereadStandard();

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

    // Called (on the writer thread, no lock held) with the file's name when a write fails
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
    // A change as asked: a value, or a removal (nullopt).
    struct Change
    {
        quint64 number = 0;
        QString key;
        std::optional<QVariant> value;
    };
    // Under the lock.
    bool ask(const QString &key, std::optional<QVariant> value);
    void handOver();
    static void apply(QMap<QString, QVariant> &values, const Change &change);
    void viewFrom(QMap<QString, QVariant> base);
    // The writer thread's loop and one write of it (no lock held while the file is written).
    void writeLoop(const QString &iniPath);
    bool writeFile(std::unique_ptr<QSettings> &file, const std::vector<Change> &changes, bool failing);
    static QMap<QString, QVariant> valuesOf(const QSettings &file);
    void tellFailure() const;

    mutable std::mutex m_mutex;
    std::mutex m_fileMutex; // a write, from the file's sync until reads see it; reread() waits for it
    std::condition_variable m_work;    // the writer waits for changes handed over or an end
    std::condition_variable m_written; // synchronize() and the end wait for writes done
    QString m_fileName;
    QMap<QString, QVariant> m_view;    // what reads answer: the file as last written or read, and the changes since
    std::deque<Change> m_changes;      // asked and not yet written, in order
    quint64 m_asked = 0;               // the last change's number
    quint64 m_handed = 0;              // changes up to this one are the writer's (a hold keeps the rest)
    quint64 m_done = 0;                // the writer has written (or failed to write) up to this one
    quint64 m_syncAsked = 0, m_syncDone = 0; // writes asked with nothing changed (to take in others')
    bool m_lastWriteOk = true;
    bool m_failing = false;
    bool m_ending = false;
    int m_holds = 0;
    std::atomic<quint64> m_generation{0};
    std::thread m_writer;
};
