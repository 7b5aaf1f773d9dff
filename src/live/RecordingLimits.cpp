#include "RecordingLimits.h"

#include "AlertText.h"
#include "I18NDriver.h"
#include "MeterClassifiers.h"
#include "SettingManager.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {
std::optional<QString> defaultOf(QLatin1StringView key)
{
    for (const auto &[name, value] : SettingManager::settingsScreenDefaults()) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

// A whole number setting read into [low, high]; `replaced` when the text said otherwise.
int wholeIn(const std::optional<QString> &text, int low, int high, bool *replaced)
{
    const double read = MeterClassifiers::leadingNumber(text.value_or(QString()));
    const double whole = std::trunc(read);
    const double used = std::clamp(whole, double(low), double(high));
    *replaced = used != read;
    return int(used);
}
// Whether the text starts with a number as the settings are read ("12", "-.5", "1e400"):
// "nan", "abc" and "" do not.
bool isNumber(QStringView text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?\\.?\\d"));
    return number.match(text.toString()).hasMatch();
}
} // namespace

float RecordingLimits::usableRate(float seconds)
{
    return (std::isfinite(seconds) && seconds > 0.0f) ? std::clamp(seconds, MinRateSeconds, MaxRateSeconds)
                                                      : FallbackRateSeconds;
}

float RecordingLimits::rateOf(const std::optional<QString> &text, bool *replaced)
{
    const QString written = text.value_or(QString());
    const float read = MeterClassifiers::fractionToDecimal(written);
    // Too large to hold is past the longest interval; "1/0" is no number at all.
    const qsizetype slash = written.indexOf(u'/');
    const bool tooLarge = std::isinf(read) && read > 0
                          && (slash < 0 || MeterClassifiers::leadingNumber(QStringView(written).mid(slash + 1)) != 0.0);
    const float used = tooLarge ? MaxRateSeconds : usableRate(read);
    if (replaced)
        *replaced = used != read;
    return used;
}

RecordingLimits::RecordingLimits(const Lookup &setting)
{
    // One key as written; absent reads as the settings screen's default and is never told,
    // no number reads as the default and is told.
    struct Read
    {
        QString written;
        std::optional<QString> used;
        bool noNumber = false;
        bool absent = false;
    };
    auto read = [&setting](QLatin1StringView key) {
        const std::optional<QString> text = setting ? setting(QString(key)) : std::nullopt;
        Read r{text.value_or(QString()), text, false, !text};
        // An interval's numerator counts ("1/0" is a number that is not usable).
        r.noNumber = text && !isNumber(QStringView(*text).left(text->indexOf(u'/')));
        if (!text || r.noNumber)
            r.used = defaultOf(key);
        return r;
    };
    auto tell = [this](QLatin1StringView key, const Read &r, bool replaced, const QString &used) {
        if (replaced || r.noNumber)
            m_replacements.append({QString(key), r.written, used});
    };
    bool replaced = false;
    const Read rate = read(SettingKeys::SampleRate);
    m_rate = rateOf(rate.used, &replaced);
    m_rateText = replaced || rate.noNumber ? QString::number(m_rate) : *rate.used;
    tell(SettingKeys::SampleRate, rate, replaced, m_rateText);

    const std::optional<QString> mode = setting ? setting(QString(SettingKeys::RecordingTimerMode)) : std::nullopt;
    m_durationMode = mode.value_or(defaultOf(SettingKeys::RecordingTimerMode).value_or(QString())) == QLatin1String("TIMER");
    // The time matters only in the duration mode; the sample size only outside it.
    const Read size = read(SettingKeys::SampleSize);
    m_size = wholeIn(size.used, MinSampleSize, MaxSampleSize, &replaced);
    if (!m_durationMode)
        tell(SettingKeys::SampleSize, size, replaced, QString::number(m_size));
    const Read time = read(SettingKeys::RecordingTime);
    m_time = wholeIn(time.used, 0, MaxRecordingSeconds, &replaced);
    // The settings screen's default time, 0, would end a timer's recording at its first reading.
    if (m_durationMode && (time.absent || time.noNumber))
        m_time = DefaultRecordingSeconds;
    if (m_durationMode)
        tell(SettingKeys::RecordingTime, time, replaced, QString::number(m_time));
}

QStringList RecordingLimits::outOfRange() const
{
    QStringList keys;
    for (const Replacement &r : m_replacements)
        keys << r.key;
    return keys;
}

QString RecordingLimits::outOfRangeMessage() const
{
    if (m_replacements.isEmpty())
        return QString();
    const I18NDriver &text = I18NDriver::defaultDriver();
    QStringList lines;
    for (const Replacement &r : m_replacements) {
        const bool count = r.key == QLatin1String(SettingKeys::SampleSize);
        const QString unit = !count                         ? QStringLiteral("Record_Setting_Seconds")
                             : r.used == QLatin1String("1") ? QStringLiteral("Record_Setting_One_Reading")
                                                            : QStringLiteral("Record_Setting_Readings");
        lines << text.getString(QStringLiteral("Record_Setting_Used"))
                     .arg(AlertText::command(r.key), text.getString(unit).arg(r.used), AlertText::command(r.written));
    }
    return text.getString(QStringLiteral("Warning_Record_Settings_Out_Of_Range")).arg(lines.join(u'\n'));
}

int RecordingLimits::limit() const
{
    return limitFor(m_durationMode, m_time, m_size, m_rate);
}

int RecordingLimits::limitFor(bool durationMode, int seconds, int sampleSize, float rate)
{
    if (!durationMode)
        return std::clamp(sampleSize, MinSampleSize, MaxSampleSize);
    // At most 86,400 / 0.1 + 1 readings: exact in a float, well inside an int.
    return int(float(std::clamp(seconds, 0, MaxRecordingSeconds)) / usableRate(rate) + 1.0f);
}
