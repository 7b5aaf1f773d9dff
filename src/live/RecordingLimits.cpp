#include "RecordingLimits.h"

#include "MeterClassifiers.h"
#include "SettingManager.h"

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
    // Absent keys read as the settings screen's defaults and are never "out of range".
    auto read = [&setting](QLatin1StringView key) {
        std::optional<QString> text = setting ? setting(QString(key)) : std::nullopt;
        return text ? text : defaultOf(key);
    };
    bool replaced = false;
    const std::optional<QString> rate = setting ? setting(QString(SettingKeys::SampleRate)) : std::nullopt;
    m_rate = rateOf(read(SettingKeys::SampleRate), &replaced);
    m_rateText = rate && !replaced ? *rate : QString::number(m_rate);
    if (replaced)
        m_outOfRange << QString(SettingKeys::SampleRate);

    m_size = wholeIn(read(SettingKeys::SampleSize), MinSampleSize, MaxSampleSize, &replaced);
    if (replaced)
        m_outOfRange << QString(SettingKeys::SampleSize);

    m_durationMode = read(SettingKeys::RecordingTimerMode) == QLatin1String("TIMER");
    m_time = wholeIn(read(SettingKeys::RecordingTime), 0, MaxRecordingSeconds, &replaced);
    // The time matters only in the duration mode; the sample size only outside it.
    if (replaced && m_durationMode)
        m_outOfRange << QString(SettingKeys::RecordingTime);
    if (m_durationMode)
        m_outOfRange.removeAll(QString(SettingKeys::SampleSize));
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
