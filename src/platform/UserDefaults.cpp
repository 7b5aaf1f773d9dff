#include "UserDefaults.h"

#include "AppPaths.h"
#include "Logging.h"

#include <QLocale>
#include <QSettings>

namespace {
std::mutex g_handlerMutex;
UserDefaults::WriteFailureHandler g_writeFailureHandler;
} // namespace

void UserDefaults::setWriteFailureHandler(WriteFailureHandler handler)
{
    std::lock_guard lock(g_handlerMutex);
    g_writeFailureHandler = std::move(handler);
}

UserDefaults &UserDefaults::standardUserDefaults()
{
    static UserDefaults defaults(AppPaths::preferencesFile());
    return defaults;
}

UserDefaults::UserDefaults(const QString &iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

UserDefaults::~UserDefaults()
{
    std::lock_guard lock(m_mutex);
    m_settings->sync();
}

QString UserDefaults::fileName() const
{
    std::lock_guard lock(m_mutex);
    return m_settings->fileName();
}

bool UserDefaults::contains(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->contains(key);
}

std::optional<QVariant> UserDefaults::value(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    if (const auto known = m_read.constFind(key); known != m_read.constEnd())
        return *known;
    std::optional<QVariant> value;
    if (m_settings->contains(key))
        value = m_settings->value(key);
    m_read.insert(key, value);
    return value;
}

void UserDefaults::changed()
{
    m_read.clear();
    m_generation.fetch_add(1, std::memory_order_acq_rel);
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
    bool tell = false;
    bool ok = false;
    {
        std::lock_guard lock(m_mutex);
        // Doubles go in as C-locale text so a reader under any locale gets the same number.
        if (!value.isValid())
            m_settings->remove(key);
        else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            m_settings->setValue(key, QLocale::c().toString(value.toDouble(), 'g', 17));
        else
            m_settings->setValue(key, value);
        changed();
        ok = writeUnlessHeld(tell);
    }
    return finishWrite(ok, tell);
}

bool UserDefaults::remove(const QString &key)
{
    bool tell = false;
    bool ok = false;
    {
        std::lock_guard lock(m_mutex);
        m_settings->remove(key);
        changed();
        ok = writeUnlessHeld(tell);
    }
    return finishWrite(ok, tell);
}

bool UserDefaults::synchronize()
{
    bool tell = false;
    bool ok = false;
    {
        std::lock_guard lock(m_mutex);
        ok = writeUnlessHeld(tell);
    }
    return finishWrite(ok, tell);
}

bool UserDefaults::writeUnlessHeld(bool &tell)
{
    if (m_holds > 0) {
        m_heldChanges = true;
        return true;
    }
    return writeThrough(tell);
}

UserDefaults::HeldWrites::HeldWrites(UserDefaults &defaults) : m_defaults(defaults)
{
    std::lock_guard lock(m_defaults.m_mutex);
    ++m_defaults.m_holds;
}

UserDefaults::HeldWrites::~HeldWrites()
{
    bool tell = false;
    bool ok = true;
    {
        std::lock_guard lock(m_defaults.m_mutex);
        if (--m_defaults.m_holds == 0 && m_defaults.m_heldChanges) {
            m_defaults.m_heldChanges = false;
            ok = m_defaults.writeThrough(tell);
        }
    }
    m_defaults.finishWrite(ok, tell);
}

bool UserDefaults::writeThrough(bool &tell)
{
    // A sync takes in what another program wrote to the file.
    changed();
    m_settings->sync();
    bool ok = m_settings->status() == QSettings::NoError;
    if (!ok && m_failing) {
        // QSettings keeps its first error for good: a fresh object holding the same values
        // tells whether this write went through.
        auto fresh = std::make_unique<QSettings>(m_settings->fileName(), QSettings::IniFormat);
        const QStringList keys = m_settings->allKeys();
        for (const QString &key : fresh->allKeys()) {
            if (!keys.contains(key))
                fresh->remove(key);
        }
        for (const QString &key : keys)
            fresh->setValue(key, m_settings->value(key));
        fresh->sync();
        ok = fresh->status() == QSettings::NoError;
        m_settings = std::move(fresh);
        changed();
    }
    if (ok) {
        if (m_failing)
            qCInfo(lcSettings) << "the settings file is written again:" << m_settings->fileName();
        m_failing = false;
        return true;
    }
    if (m_failing)
        qCDebug(lcSettings) << "settings file could not be written:" << m_settings->fileName();
    else
        qCWarning(lcSettings) << "settings file could not be written:" << m_settings->fileName();
    tell = !m_failing;
    m_failing = true;
    return false;
}

void UserDefaults::writeFailureTold()
{
    std::lock_guard lock(m_mutex);
    m_failing = true;
}

bool UserDefaults::finishWrite(bool ok, bool tell)
{
    if (tell) {
        WriteFailureHandler handler;
        {
            std::lock_guard lock(g_handlerMutex);
            handler = g_writeFailureHandler;
        }
        if (handler)
            handler(fileName());
    }
    return ok;
}

QStringList UserDefaults::allKeys() const
{
    std::lock_guard lock(m_mutex);
    return m_settings->allKeys();
}
