#pragma once

#include "WheelSet.h"

#include <QString>
#include <QStringList>

// The recording half of the settings screen: the five wheel sets of the settings picker
// (1 report interval, 2 sample rate, 3 sample size, 4 start mode, 5 record-time limit),
// what each user move stores, and the value-row texts (one form for a time, however it was
// set). Every move is stored at once; nothing is reverted.
class RecordingSettingsModel
{
public:
    enum Set { None = 0, ReportInterval = 1, SampleRate = 2, SampleSize = 3, StartRecord = 4, RecordTime = 5 };

    struct Labels
    {
        QString reportInterval;
        QString sampleRate;
        QString sampleSize;
        QString startRecord;
        QString recordTime;
        bool sampleSizeEnabled = true;
    };

    // `sampleRates` / `sampleSizes` default to "Setting.plist" / "SettingParams".
    RecordingSettingsModel();
    RecordingSettingsModel(QStringList sampleRates, QStringList sampleSizes);

    // First load: the switches written back as stored (absent becomes NO: "voice_reporting"
    // then "auto_record"), the ten absent defaults, then the labels from the store.
    void load();

    const Labels &labels() const { return m_labels; }
    int pickerIndex() const { return m_pickerIndex; }

    // Opens a wheel set on the stored values.
    WheelSet open(int set);
    // A user move of `component`; `selected` holds every wheel's row after the move. Returns
    // the wheels to show afterwards (a start or record-time mode change rebuilds wheels 2, 3).
    WheelSet select(int component, const QList<int> &selected);
    WheelSet wheels() const;

    // "TIMER" with a record time of 0 cannot be left.
    static bool recordTimeIsZero();

private:
    enum ListKind { Minutes60 = 1, Hours24 = 2, Blank = 3 };
    static QStringList timeList(int index);
    QString tr(const char *key) const;
    // "Timer:2min 5s" and "Alarm:7hr 30min", whether loaded or just turned on the wheels.
    QString timerText(int seconds) const;
    QString alarmText(int hours, int minutes) const;
    void setLists(int first, int second);
    QStringList timeRowTexts(int wheel) const;
    int clampRow(const QStringList &list, int row) const;
    void refreshLoadLabels();
    void startModeChosen(int row, const QList<int> &selected);
    void recordModeChosen(int row, const QList<int> &selected);

    QStringList m_reportIntervalArray;
    QStringList m_sampleRateArray;
    QStringList m_samplelSizeArray;
    QStringList m_timeArray;
    QStringList m_time2Array;
    int m_pickerIndex = None;
    QList<int> m_selected;
    Labels m_labels;
};
