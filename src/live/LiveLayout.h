#pragma once

#include <QRect>
#include <QString>

// Frames and small rules of the live screen, in one place so the widgets and the tests
// agree. `is568` picks the taller screen's values.
namespace LiveLayout {
QRect mainViewFrame(bool is568, bool recordingArmed);
QRect tabViewFrame(bool is568);
QRect topMenuFrame(bool open);
QRect bluetoothStatusFrame(bool is568, bool menuOpen);
// The meter panel in the main view. Its picture's bezel starts MeterPanelBezelTop below the
// frame; the LINK and bell pills above it keep the same gap to it on both screens.
QRect meterPanelFrame(bool is568);
constexpr int MeterPanelBezelTop = 4;
QRect bellStatusFrame(bool is568, bool menuOpen);
QRect saveSuccessFrame(bool is568);
QRect heartBeatHorFrame(bool is568);
QRect orientationViewFrame(bool is568);
// The top of the landscape display panel's border (drawn in home_meter_bg_h) and the bottom
// of the top bar when lowered. The clock, the icons and the flags row sit above both: clear of
// the border, and wholly hidden, never cut, while the bar is down.
constexpr int LandscapePanelTop = 59;
constexpr int LandscapeBarBottom = 48;
QRect landscapeFlagFrame(int x, int width);
// A clock or icon of the band above the flags row.
QRect landscapeTopBandFrame(int x, int width, int height);
// The landscape top bar, lowered or tucked.
QRect naviTop4HorFrame(bool is568, bool lowered);
// The add-record dialog and its box for a layout (not while typing).
QRect addRecordViewFrame(bool is568, bool landscape);
QRect addContainViewFrame(bool is568, bool landscape);

// Seconds from the current clock minute to the target one (today or tomorrow),
// 0 ... 86 340; every field compared as a whole number.
int howLongBetweenTwoTimes(int nowHour, int nowMinute, int targetHour, int targetMinute);
// The sample limit of an automatic recording: with the recording-time mode "TIMER" the
// whole part of time / interval + 1, otherwise the sample size; every value kept in the
// ranges of RecordingLimits, so never 0. An interval that is not a positive finite number
// counts as 1 s.
int sampleLimit(const QString &timerMode, const QString &recordingTime, const QString &sampleSize,
                float sampleRate);
} // namespace LiveLayout
