#include "UserDefaults.h"

#include "AppPaths.h"
#include "Logging.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSettings>

namespace {
std::mutex g_handlerMutex;
UserDefaults::WriteFailureHandler g_writeFailureHandler;

// A key as QSettings keeps it: no leading, trailing or doubled slashes.
QString normalizedKey(const QString &key)
{
    if (!key.startsWith(QLatin1Char('/')) && !key.endsWith(QLatin1Char('/')) && !key.contains(QLatin1String("//")))
        return key;
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}
} // namespace

void UserDefaults::setWriteFailureHandler(WriteFailureHandler handler)
{
    std::lock_guard lock(g_handlerMutex);
    g_writeFailureHandler = std::move(handler);
}

namespace {
std::atomic<UserDefaults *> g_standard{nullptr};
} // namespace

UserDefaults &UserDefaults::standardUserDefaults()
{
    static UserDefaults defaults(AppPaths::preferencesFile());
    g_standard.store(&defaults, std::memory_order_release);
    return defaults;
}

void UserDefaults::rereadStandard()
{
    if (UserDefaults *standard = g_standard.load(std::memory_order_acquire))
        standard->reread();
}

UserDefaults::UserDefaults(const QString &iniPath)
{
    // Read here, so the caller waits for no thread to start; the writer's own object finds
    // the file parsed already (QSettings shares it within the process).
    {
        const QSettings file(iniPath, QSettings::IniFormat);
        m_fileName = file.fileName();
        m_view = valuesOf(file);
    }
    m_writer = std::thread([this, iniPath] { writeLoop(iniPath); });
}

UserDefaults::~UserDefaults()
{
    {
        std::unique_lock lock(m_mutex);
        // Every change asked is written before the store goes, a hold or not.
        m_holds = 0;
        handOver();
        m_ending = true;
        m_work.notify_all();
    }
    m_writer.join();
}

QString UserDefaults::fileName() const
{
    std::lock_guard lock(m_mutex);
    return m_fileName;
}

bool UserDefaults::contains(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_view.contains(normalizedKey(key));
}

std::optional<QVariant> UserDefaults::value(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_view.constFind(normalizedKey(key));
    if (found == m_view.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    // INI gives a text with a comma back as a list; join it again.
    if (v->typeId() == QMetaType::QStringList)
        return v->toStringList().join(QStringLiteral(", "));
    if (v->typeId() == QMetaType::Bool)
        return v->toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v->typeId() == QMetaType::Double)
        return QLocale::c().toString(v->toDouble(), 'g', 17);
    if (!v->canConvert<QString>())
        return std::nullopt;
    return v->toString();
}

bool UserDefaults::boolValueOfText(const QString &text)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && text.at(i).isSpace())
        ++i;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    while (i < n && text.at(i) == QLatin1Char('0'))
        ++i;
    if (i >= n)
        return false;
    const QChar c = text.at(i);
    return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t')
        || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}

std::optional<bool> UserDefaults::boolean(const QString &key) const
{
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    switch (v->typeId()) {
    case QMetaType::Bool:
        return v->toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return v->toDouble() != 0.0;
    default:
        break;
    }
    const auto s = string(key);
    return s ? boolValueOfText(*s) : false;
}

std::optional<QStringList> UserDefaults::stringList(const QString &key) const
{
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    if (v->typeId() == QMetaType::QStringList)
        return v->toStringList();
    if (v->typeId() == QMetaType::QVariantList) {
        QStringList out;
        for (const QVariant &item : v->toList())
            out.append(item.toString());
        return out;
    }
    // A one-element list comes back from INI as a plain text; an empty one as invalid.
    if (!v->isValid())
        return QStringList();
    return QStringList{v->toString()};
}

std::optional<double> UserDefaults::number(const QString &key) const
{
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    switch (v->typeId()) {
    case QMetaType::Bool:
        return v->toBool() ? 1.0 : 0.0;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return v->toDouble();
    default:
        break;
    }
    bool ok = false;
    const double d = QLocale::c().toDouble(v->toString().trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return d;
}

bool UserDefaults::setValue(const QString &key, const QVariant &value)
{
    std::optional<QVariant> stored;
    // Doubles go in as C-locale text so a reader under any locale gets the same number.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        stored = QVariant(QLocale::c().toString(value.toDouble(), 'g', 17));
    else if (value.isValid())
        stored = value;
    std::lock_guard lock(m_mutex);
    return ask(key, std::move(stored));
}

bool UserDefaults::remove(const QString &key)
{
    std::lock_guard lock(m_mutex);
    return ask(key, std::nullopt);
}

bool UserDefaults::ask(const QString &key, std::optional<QVariant> value)
{
    Change change{++m_asked, normalizedKey(key), std::move(value)};
    apply(m_view, change);
    m_changes.push_back(std::move(change));
    m_generation.fetch_add(1, std::memory_order_acq_rel);
    if (m_holds == 0)
        handOver();
    return !m_failing;
}

void UserDefaults::handOver()
{
    if (m_handed == m_asked)
        return;
    m_handed = m_asked;
    m_work.notify_all();
}

void UserDefaults::apply(QMap<QString, QVariant> &values, const Change &change)
{
    // As QSettings does: a removal takes the key's group with it; an empty key is every key.
    if (!change.value) {
        if (change.key.isEmpty()) {
            values.clear();
            return;
        }
        values.remove(change.key);
        const QString group = change.key + QLatin1Char('/');
        for (auto it = values.lowerBound(group); it != values.end() && it.key().startsWith(group);)
            it = values.erase(it);
        return;
    }
    values.insert(change.key, *change.value);
}

bool UserDefaults::synchronize(QDeadlineTimer deadline)
{
    std::unique_lock lock(m_mutex);
    if (m_holds > 0)
        return true;
    handOver();
    const quint64 changes = m_handed;
    const quint64 ticket = ++m_syncAsked;
    m_work.notify_all();
    const auto done = [&] { return m_done >= changes && m_syncDone >= ticket; };
    if (deadline.isForever())
        m_written.wait(lock, done);
    else if (!m_written.wait_until(lock, deadline.deadline<std::chrono::steady_clock>(), done))
        return false;
    return m_lastWriteOk;
}

void UserDefaults::reread()
{
    // After a write that is under way, so the later reading of the file is the one kept.
    std::lock_guard fileLock(m_fileMutex);
    const QMap<QString, QVariant> base = valuesOf(QSettings(fileName(), QSettings::IniFormat));
    std::lock_guard lock(m_mutex);
    viewFrom(base);
}

UserDefaults::HeldWrites::HeldWrites(UserDefaults &defaults) : m_defaults(defaults)
{
    std::lock_guard lock(m_defaults.m_mutex);
    ++m_defaults.m_holds;
}

UserDefaults::HeldWrites::~HeldWrites()
{
    std::lock_guard lock(m_defaults.m_mutex);
    if (m_defaults.m_holds > 0 && --m_defaults.m_holds == 0)
        m_defaults.handOver();
}

void UserDefaults::viewFrom(QMap<QString, QVariant> base)
{
    // What the file holds now, and the changes asked since the writer took its own.
    for (const Change &change : m_changes)
        apply(base, change);
    // A read sees the same values as before unless another program's write brought new ones.
    if (base != m_view) {
        m_view = std::move(base);
        m_generation.fetch_add(1, std::memory_order_acq_rel);
    }
}

QMap<QString, QVariant> UserDefaults::valuesOf(const QSettings &file)
{
    QMap<QString, QVariant> values;
    for (const QString &key : file.allKeys())
        values.insert(key, file.value(key));
    return values;
}

void UserDefaults::writeLoop(const QString &iniPath)
{
    // The file is this thread's alone: made here, so no other thread's event loop syncs it.
    auto file = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [this] { return m_ending || m_handed > m_done || m_syncAsked > m_syncDone; });
        if (m_handed == m_done && m_syncAsked == m_syncDone)
            return; // ending, and everything asked is written
        const quint64 upTo = m_handed, syncs = m_syncAsked;
        std::vector<Change> changes;
        for (const Change &change : m_changes) {
            if (change.number > upTo)
                break;
            changes.push_back(change);
        }
        const bool failing = m_failing;
        lock.unlock();
        std::unique_lock fileLock(m_fileMutex);
        const bool ok = writeFile(file, changes, failing);
        QMap<QString, QVariant> base = valuesOf(*file);
        const bool tell = !ok && !failing;
        lock.lock();
        while (!m_changes.empty() && m_changes.front().number <= upTo)
            m_changes.pop_front();
        viewFrom(std::move(base));
        fileLock.unlock();
        // Told before the write counts as done: whoever waited for it finds the failure told.
        if (tell) {
            m_failing = true;
            lock.unlock();
            tellFailure();
            lock.lock();
        }
        m_failing = !ok;
        m_lastWriteOk = ok;
        m_done = upTo;
        m_syncDone = syncs;
        m_written.notify_all();
    }
}

bool UserDefaults::writeFile(std::unique_ptr<QSettings> &file, const std::vector<Change> &changes, bool failing)
{
    for (const Change &change : changes) {
        if (change.value)
            file->setValue(change.key, *change.value);
        else
            file->remove(change.key);
    }
    // A sync takes in what another program wrote to the file.
    file->sync();
    bool ok = file->status() == QSettings::NoError;
    if (!ok && failing) {
        // QSettings keeps its first error for good: a fresh object holding the same values
        // tells whether this write went through.
        auto fresh = std::make_unique<QSettings>(file->fileName(), QSettings::IniFormat);
        const QStringList keys = file->allKeys();
        for (const QString &key : fresh->allKeys()) {
            if (!keys.contains(key))
                fresh->remove(key);
        }
        for (const QString &key : keys)
            fresh->setValue(key, file->value(key));
        fresh->sync();
        ok = fresh->status() == QSettings::NoError;
        QCoreApplication::removePostedEvents(file.get());
        file = std::move(fresh);
    }
    // A change posts the object a request to sync in its thread's event loop, which this
    // thread has not: the sync is done.
    QCoreApplication::removePostedEvents(file.get());
    if (ok) {
        if (failing)
            qCInfo(lcSettings) << "the settings file is written again:" << file->fileName();
        return true;
    }
    if (failing)
        qCDebug(lcSettings) << "settings file could not be written:" << file->fileName();
    else
        qCWarning(lcSettings) << "settings file could not be written:" << file->fileName();
    return false;
}

void UserDefaults::writeFailureTold()
{
    std::lock_guard lock(m_mutex);
    m_failing = true;
}

void UserDefaults::tellFailure() const
{
    WriteFailureHandler handler;
    {
        std::lock_guard lock(g_handlerMutex);
        handler = g_writeFailureHandler;
    }
    if (handler)
        handler(m_fileName);
}

QStringList UserDefaults::allKeys() const
{
    std::lock_guard lock(m_mutex);
    return m_view.keys();
}
