/*
 * Computes the live screen's fixed frames from screen size and state, the wait until a clock time,
 * and the sample limit of a recording. The functions are independent and keep nothing between
 * calls. Portrait frames assume a width of 320 and a height of 568 or 480; landscape swaps the
 * two.
 */
#include "LiveLayout.h"

#include "MeterClassifiers.h"
#include "RecordingLimits.h"
#include "SettingManager.h"

#include <cmath>

namespace LiveLayout {

QRect mainViewFrame(bool is568, bool recordingArmed)
{
    // Arming a recording moves the view down by 51 and keeps its height.
    return QRect(0, recordingArmed ? 99 : 48, 320, is568 ? 475 : 381);
}

QRect tabViewFrame(bool is568)
{
    return QRect(0, is568 ? 518 : 429, 320, 54);
}

QRect topMenuFrame(bool open)
{
    return open ? QRect(0, 41, 320, 77) : QRect(0, -6, 320, 77);
}

QRect bluetoothStatusFrame(bool is568, bool menuOpen)
{
    return menuOpen ? QRect(0, 0, 88, 18) : QRect(0, is568 ? 71 : 51, 88, 18);
}

QRect meterPanelFrame(bool is568)
{
    // The short screen has no room to lower the pills: the panel goes down instead, into
    // the room above the key row.
    return QRect(0, is568 ? 47 : 27, 320, 203);
}

QRect bellStatusFrame(bool is568, bool menuOpen)
{
    return menuOpen ? QRect(270, 0, 50, 16) : QRect(270, is568 ? 71 : 51, 50, 16);
}

QRect saveSuccessFrame(bool is568)
{
    return QRect(0, 0, 320, is568 ? 568 : 480);
}

QRect heartBeatHorFrame(bool is568)
{
    return is568 ? QRect(12, 67, 527, 169) : QRect(7, 67, 467, 169);
}

QRect orientationViewFrame(bool is568)
{
    return QRect(0, 0, is568 ? 568 : 480, 320);
}

QRect landscapeFlagFrame(int x, int width)
{
    constexpr int height = 19;
    // The bottom edge is what stays fixed, so the top is 48 - 19 = 29.
    return QRect(x, LandscapeBarBottom - height, width, height);
}

QRect landscapeTopBandFrame(int x, int width, int height)
{
    return QRect(x, 6, width, height);
}

QRect naviTop4HorFrame(bool is568, bool lowered)
{
    return QRect(0, lowered ? 0 : -42, is568 ? 568 : 480, 69);
}

QRect addRecordViewFrame(bool is568, bool landscape)
{
    const int h = is568 ? 568 : 480;
    return landscape ? QRect(0, 0, h, 320) : QRect(0, 0, 320, h);
}

QRect addContainViewFrame(bool is568, bool landscape)
{
    if (landscape)
        return QRect(is568 ? 138 : 94, 45, 293, 230);
    return QRect(15, 73, 293, 230);
}

int howLongBetweenTwoTimes(int nowHour, int nowMinute, int targetHour, int targetMinute)
{
    if (targetHour == nowHour) {
        // The same minute gives 0; only a minute already past wraps to tomorrow.
        if (targetMinute >= nowMinute)
            return (targetMinute - nowMinute) * 60;
        // From 10:30 to 10:29 is 23 h and 59 min, 86 340 s.
        return (targetHour + 23 - nowHour) * 3600 + (targetMinute + 60 - nowMinute) * 60;
    }
    // One hour is taken off and given back as 60 minutes, so the minute part cannot go negative:
    // 9:50 to 11:10 is 1 h and 20 min, 4800 s.
    if (targetHour > nowHour)
        return (targetHour - 1 - nowHour) * 3600 + (targetMinute + 60 - nowMinute) * 60;
    // The target hour is earlier, so it means tomorrow: 23:50 to 0:10 is 0 h and 20 min, 1200 s.
    return (targetHour + 23 - nowHour) * 3600 + (targetMinute + 60 - nowMinute) * 60;
}

int sampleLimit(const QString &timerMode, const QString &recordingTime, const QString &sampleSize,
                float sampleRate)
{
    // The three texts are offered to RecordingLimits under their setting keys, so its own reading
    // rules apply to them; any other key reads as absent.
    const RecordingLimits read([&](const QString &key) -> std::optional<QString> {
        if (key == SettingKeys::RecordingTimerMode)
            return timerMode;
        if (key == SettingKeys::RecordingTime)
            return recordingTime;
        if (key == SettingKeys::SampleSize)
            return sampleSize;
        return std::nullopt;
    });
    return RecordingLimits::limitFor(read.durationMode(), read.recordingTime(), read.sampleSize(), sampleRate);
}

} // namespace LiveLayout
