#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The automatic recording's settings as sampling uses them. The settings file may hold any
// text; each value is read into the range below (the settings screen offers 1/10 s to 120 s,
// 5 to 10,000 readings and up to 59 min 59 s; a hand-edited file may go further, up to these
// maxima). An absent value is the settings screen's default; a present one that is out of
// range is replaced by the nearest usable one, and one that is no number at all ("nan",
// "abc") by the default. The settings screen's default time, 0, is no duration at all (it
// refuses it for the timer), so a timer's time that is absent or no number is
// DefaultRecordingSeconds. Each replacement is named in replacements(), so that the person
// is told instead of getting a recording that stops at once or samples every millisecond.
class RecordingLimits
{
public:
    static constexpr float MinRateSeconds = 0.1f;       // the settings screen's fastest
    static constexpr float MaxRateSeconds = 3600.0f;    // one reading an hour
    static constexpr int MinSampleSize = 1;
    static constexpr int MaxSampleSize = 1000000;
    static constexpr int MaxRecordingSeconds = 86400;   // one day
    // An interval that reads as no positive number (0, "1/0", text) counts as this.
    static constexpr float FallbackRateSeconds = 1.0f;
    // The timer's time when the file gives none that is a number.
    static constexpr int DefaultRecordingSeconds = 60;

    using Lookup = std::function<std::optional<QString>(const QString &key)>;
    explicit RecordingLimits(const Lookup &setting);

    // Seconds between two readings.
    float sampleRate() const { return m_rate; }
    // The text stored with a recording: the setting as written when it was used unchanged.
    QString sampleRateText() const { return m_rateText; }
    int sampleSize() const { return m_size; }
    int recordingTime() const { return m_time; }
    // "RECORDING_TIMER_MODE" is "TIMER": the recording lasts recordingTime() seconds.
    bool durationMode() const { return m_durationMode; }
    // The readings the recording takes: the whole part of time / interval + 1 in the
    // duration mode, else the sample size; at least 1.
    int limit() const;
    // A setting whose written value was not used, with the value used instead (C locale;
    // seconds for the interval and the time, a count for the size).
    struct Replacement
    {
        QString key;
        QString written;
        QString used;
    };
    const QList<Replacement> &replacements() const { return m_replacements; }
    // The keys whose value was replaced.
    QStringList outOfRange() const;
    // The alert that names each replaced setting with the value used and the supported
    // ranges (from the localisation tables); empty when nothing was replaced.
    QString outOfRangeMessage() const;

    // The limit rule on values already read; a rate that is no usable number counts as
    // FallbackRateSeconds, every value is kept in its range.
    static int limitFor(bool durationMode, int seconds, int sampleSize, float rate);
    // An interval in seconds kept in range; one that is no positive finite number counts as
    // FallbackRateSeconds.
    static float usableRate(float seconds);
    // One interval text alone (the rules above); `replaced` tells whether it was usable.
    static float rateOf(const std::optional<QString> &text, bool *replaced = nullptr);

private:
    float m_rate = FallbackRateSeconds;
    QString m_rateText;
    int m_size = 0;
    int m_time = 0;
    bool m_durationMode = false;
    QList<Replacement> m_replacements;
};
