/*
 * Turns the stored recording settings into wheels and label texts, and each wheel move back into
 * stored values. load() fills in defaults and labels, open() picks a set and finds its rows from
 * the store, and select() stores a move and refreshes the label; both open() and select() end in
 * wheels(), which builds the rows to show. The set opened last and the two time lists steer what
 * select() and wheels() do, so open() has to come first. Modes are read again from the store when
 * needed, not cached.
 */
#include "RecordingSettingsModel.h"

#include "Bundle.h"
#include "I18NDriver.h"
#include "ReadingNumber.h"
#include "RecordingLimits.h"
#include "SettingManager.h"

namespace {
// An absent key reads as empty text, which matches no mode name and so falls into the callers'
// last branch.
QString stored(QLatin1StringView key)
{
    return SettingManager::loadSetData(key).value_or(QString());
}

void store(const QString &value, QLatin1StringView key)
{
    SettingManager::saveSettringData(value, key);
}

int leadingInt(const QString &text)
{
    return ReadingNumber::leadingInt(text);
}

// The recording settings as a recording would use them ("nan" read as the default).
RecordingLimits inUse()
{
    return RecordingLimits([](const QString &key) { return SettingManager::loadSetData(key); });
}

QVariantMap settingParams()
{
    return Bundle::dictionaryForResource(QStringLiteral("Setting.plist")).value(QStringLiteral("SettingParams")).toMap();
}

// The sample-rate wheel shows the first 12 entries; a shorter list shows what it has.
constexpr int SampleRateRows = 12;
// A stored size is looked for in the first 16 entries only; further down, the wheel opens on row
// 0, though it lists every size.
constexpr int SampleSizePreselectRows = 16;
} // namespace

RecordingSettingsModel::RecordingSettingsModel()
    : RecordingSettingsModel(settingParams().value(QStringLiteral("SampleRate")).toStringList(),
                             settingParams().value(QStringLiteral("SampleSize")).toStringList())
{
}

// The intervals are plain seconds as they go into the store; the "s" is added only for display.
RecordingSettingsModel::RecordingSettingsModel(QStringList sampleRates, QStringList sampleSizes)
    : m_reportIntervalArray({QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("8"),
                             QStringLiteral("10")})
    , m_sampleRateArray(std::move(sampleRates))
    , m_samplelSizeArray(std::move(sampleSizes))
{
}

QString RecordingSettingsModel::tr(const char *key) const
{
    return I18NDriver::defaultDriver().getString(QString::fromLatin1(key));
}

// Splits whole seconds: 125 gives 2 min and 5 s.
QString RecordingSettingsModel::timerText(int seconds) const
{
    return tr("Setting_TIMER") + tr("Label_Colon") + tr("Setting_Min_Sec").arg(seconds / 60).arg(seconds % 60);
}

QString RecordingSettingsModel::alarmText(int hours, int minutes) const
{
    return tr("Setting_ALARM") + tr("Label_Colon") + tr("Setting_Hr_Min").arg(hours).arg(minutes);
}

// Hours24 gives 0 to 23 and Blank a single row; any other value gives 0 to 59. Row and value are
// the same number, so the callers use a row directly as hours, minutes or seconds.
QStringList RecordingSettingsModel::timeList(int index)
{
    QStringList list;
    if (index == Blank)
        return {QStringLiteral(" ")};
    const int n = index == Hours24 ? 24 : 60;
    for (int i = 0; i < n; ++i)
        list << QString::number(i);
    return list;
}

void RecordingSettingsModel::setLists(int first, int second)
{
    m_timeArray = timeList(first);
    m_time2Array = timeList(second);
}

// Keeps a stored or carried-over number on the wheel: row 75 of a 60-row list becomes 59, a
// negative one 0. An empty list gives 0.
int RecordingSettingsModel::clampRow(const QStringList &list, int row) const
{
    return list.isEmpty() ? 0 : qBound(0, row, int(list.size()) - 1);
}

void RecordingSettingsModel::load()
{
    SettingManager::setVoiceReporting(SettingManager::isVoiceReporting());
    SettingManager::setAutoRecord(SettingManager::isAutoRecord());
    SettingManager::writeAbsentDefaults();
    // Last, since the labels read the keys that the defaults have just filled.
    refreshLoadLabels();
}

void RecordingSettingsModel::refreshLoadLabels()
{
    m_labels.reportInterval = stored(SettingKeys::ReportingInterval) + QLatin1Char('s');
    // The values a recording would use, not what a hand-edited file says (1e400, "nan").
    const RecordingLimits limits = inUse();
    m_labels.sampleRate = limits.sampleRateText() + QLatin1Char('s');
    m_labels.sampleSize = QString::number(limits.sampleSize());
    const QString mode = stored(SettingKeys::StartRecordMode);
    const QString start = stored(SettingKeys::StartRecord);
    if (mode == QLatin1String("ALARM")) {
        const QStringList w = start.split(QLatin1Char(' '));
        // "7 30" gives 7 hours and 30 minutes; without exactly two parts only the mode name is
        // shown.
        m_labels.startRecord = w.size() == 2 ? alarmText(leadingInt(w[0]), leadingInt(w[1])) : tr("Setting_ALARM");
    } else if (mode == QLatin1String("TIMER")) {
        m_labels.startRecord = timerText(leadingInt(start));
    } else {
        m_labels.startRecord = tr("Setting_MANUAL");
    }
    const bool timer = stored(SettingKeys::RecordingTimerMode) == QLatin1String("TIMER");
    if (timer) {
        m_labels.recordTime = timerText(limits.recordingTime());
    } else {
        m_labels.recordTime = tr("Setting_OFF");
    }
    // Only an exact "OFF" enables the sample size, the same pairing recordModeChosen() keeps: a
    // time limit switches it off.
    m_labels.sampleSizeEnabled = stored(SettingKeys::RecordingTimerMode) == QLatin1String("OFF");
}

// Makes the texts of wheel 1 or 2. The list only decides how many rows there are; the number in
// each text is the row index. Without a format, as in manual mode, the rows are empty texts.
QStringList RecordingSettingsModel::timeRowTexts(int wheel) const
{
    const QStringList &list = wheel == 1 ? m_timeArray : m_time2Array;
    QString format;
    if (m_pickerIndex == StartRecord) {
        const QString mode = stored(SettingKeys::StartRecordMode);
        if (mode == QLatin1String("ALARM"))
            format = wheel == 1 ? tr("Setting_Wheel_Hr") : tr("Setting_Wheel_Min");
        else if (mode == QLatin1String("TIMER"))
            format = wheel == 1 ? tr("Setting_Wheel_Min") : tr("Setting_Wheel_Sec");
    } else if (m_pickerIndex == RecordTime && m_timeArray != timeList(Blank)) {
        // The lists tell the mode here: they are blank exactly while the time limit is off.
        format = wheel == 1 ? tr("Setting_Wheel_Min") : tr("Setting_Wheel_Sec");
    }
    QStringList rows;
    for (int i = 0; i < list.size(); ++i)
        rows << (format.isEmpty() ? QString() : format.arg(i));
    return rows;
}

WheelSet RecordingSettingsModel::wheels() const
{
    WheelSet w;
    switch (m_pickerIndex) {
    case ReportInterval: {
        QStringList intervals;
        for (const QString &i : m_reportIntervalArray)
            intervals << i + QLatin1Char('s');
        w.rows = {{tr("Setting_CUSTOM"), tr("Setting_AUTO")}, intervals};
        break;
    }
    case SampleRate: {
        QStringList rates;
        for (const QString &r : m_sampleRateArray.mid(0, SampleRateRows))
            rates << r + QLatin1Char('s');
        w.rows = {rates};
        break;
    }
    case SampleSize:
        w.rows = {m_samplelSizeArray};
        break;
    case StartRecord:
        w.rows = {{tr("Setting_ALARM"), tr("Setting_TIMER"), tr("Setting_MANUAL")}, timeRowTexts(1), timeRowTexts(2)};
        break;
    case RecordTime:
        w.rows = {{tr("Setting_TIMER"), tr("Setting_OFF")}, timeRowTexts(1), timeRowTexts(2)};
        break;
    default:
        break;
    }
    w.selected = m_selected;
    // Makes the selection fit the rows: missing wheels start at row 0, rows out of range are
    // pulled in, an empty wheel gets -1 and surplus entries are cut. With three wheels, {1}
    // becomes {1, 0, 0}.
    while (w.selected.size() < w.rows.size())
        w.selected << 0;
    for (int i = 0; i < w.rows.size(); ++i)
        w.selected[i] = w.rows[i].isEmpty() ? -1 : qBound(0, w.selected[i], int(w.rows[i].size()) - 1);
    w.selected = w.selected.mid(0, w.rows.size());
    return w;
}

// Stores nothing: a value that is missing from the lists only changes which row is preselected,
// and stays stored until the user moves a wheel.
WheelSet RecordingSettingsModel::open(int set)
{
    m_pickerIndex = set;
    m_selected.clear();
    switch (set) {
    case ReportInterval:
        // A stored "5" is entry 2 and selects {0, 2}; an unknown interval gives -1, raised to row
        // 0.
        m_selected = {0, qMax(0, int(m_reportIntervalArray.indexOf(stored(SettingKeys::ReportingInterval))))};
        break;
    case SampleRate: {
        const int row = int(m_sampleRateArray.indexOf(stored(SettingKeys::SampleRate)));
        m_selected = {row >= 0 && row < SampleRateRows ? row : 0};
        break;
    }
    case SampleSize: {
        const int row = int(m_samplelSizeArray.indexOf(stored(SettingKeys::SampleSize)));
        m_selected = {row >= 0 && row < SampleSizePreselectRows ? row : 0};
        break;
    }
    case StartRecord: {
        const QString mode = stored(SettingKeys::StartRecordMode);
        const QString start = stored(SettingKeys::StartRecord);
        if (mode == QLatin1String("ALARM")) {
            // The lists have to be set before clampRow() measures them; this holds for each mode
            // below too.
            setLists(Hours24, Minutes60);
            m_selected = {0, 0, 0};
            const QStringList w = start.split(QLatin1Char(' '));
            if (w.size() == 2)
                m_selected = {0, clampRow(m_timeArray, leadingInt(w[0])), clampRow(m_time2Array, leadingInt(w[1]))};
        } else if (mode == QLatin1String("TIMER")) {
            setLists(Minutes60, Minutes60);
            // 125 seconds select {1, 2, 5}. 3700 would be minute 61, which is held at 59, giving
            // {1, 59, 40}.
            const int s = leadingInt(start);
            m_selected = {1, clampRow(m_timeArray, s / 60), clampRow(m_time2Array, s % 60)};
        } else {
            setLists(Blank, Blank);
            m_selected = {2, 0, 0};
        }
        break;
    }
    case RecordTime:
        if (stored(SettingKeys::RecordingTimerMode) == QLatin1String("TIMER")) {
            setLists(Minutes60, Minutes60);
            const int t = inUse().recordingTime(); // the label's time
            m_selected = {0, clampRow(m_timeArray, t / 60), clampRow(m_time2Array, t % 60)};
        } else {
            setLists(Blank, Blank);
            m_selected = {1, 0, 0};
        }
        break;
    default:
        // An unknown set leaves no wheels, and select() then stores nothing.
        m_pickerIndex = None;
        break;
    }
    return wheels();
}

// Switches the start mode and carries the rows of the time wheels over by number. Alarm 7:30
// turned to timer becomes 7 min 30 s, stored as 450. Label, store and selection are set from the
// same clamped rows, so they agree.
void RecordingSettingsModel::startModeChosen(int row, const QList<int> &selected)
{
    if (row == 2) {
        m_labels.startRecord = tr("Setting_MANUAL");
        setLists(Blank, Blank);
        // StartRecord keeps its last time; the mode alone makes it manual.
        store(QStringLiteral("MANUAL"), SettingKeys::StartRecordMode);
        m_selected = {2, 0, 0};
    } else if (row == 1) {
        setLists(Minutes60, Minutes60);
        const int m = clampRow(m_timeArray, selected.value(1));
        const int s = clampRow(m_time2Array, selected.value(2));
        m_labels.startRecord = timerText(m * 60 + s);
        store(QStringLiteral("TIMER"), SettingKeys::StartRecordMode);
        store(QString::number(m * 60 + s), SettingKeys::StartRecord);
        m_selected = {1, m, s};
    } else if (row == 0) {
        setLists(Hours24, Minutes60);
        // The clamp matters when coming from the timer: minute 45 does not exist on a 24-row wheel
        // and becomes hour 23.
        const int h = clampRow(m_timeArray, selected.value(1));
        const int m = clampRow(m_time2Array, selected.value(2));
        m_labels.startRecord = alarmText(h, m);
        store(QStringLiteral("%1 %2").arg(h).arg(m), SettingKeys::StartRecord);
        store(QStringLiteral("ALARM"), SettingKeys::StartRecordMode);
        m_selected = {0, h, m};
    }
}

// Row 0 turns the time limit on, any other row turns it off. Coming from off, the blank wheels
// normally stand at row 0, so the stored time is "0", the case recordTimeIsZero() looks for.
void RecordingSettingsModel::recordModeChosen(int row, const QList<int> &selected)
{
    if (row == 0) {
        setLists(Minutes60, Minutes60);
        const int m = clampRow(m_timeArray, selected.value(1));
        const int s = clampRow(m_time2Array, selected.value(2));
        m_labels.recordTime = timerText(m * 60 + s);
        store(QStringLiteral("TIMER"), SettingKeys::RecordingTimerMode);
        store(QString::number(m * 60 + s), SettingKeys::RecordingTime);
        m_labels.sampleSizeEnabled = false;
        m_selected = {0, m, s};
    } else {
        setLists(Blank, Blank);
        m_labels.recordTime = tr("Setting_OFF");
        // The stored RecordingTime is not touched, only the mode.
        store(QStringLiteral("OFF"), SettingKeys::RecordingTimerMode);
        m_labels.sampleSizeEnabled = true;
        m_selected = {1, 0, 0};
    }
}

WheelSet RecordingSettingsModel::select(int component, const QList<int> &selected)
{
    // Taken as given; a mode change below replaces it with clamped rows, and wheels() clamps what
    // is shown.
    m_selected = selected;
    switch (m_pickerIndex) {
    case ReportInterval:
        if (selected.value(0) == 0) {
            const QString interval = m_reportIntervalArray.value(selected.value(1));
            // value() gives empty text for a row out of range, and then nothing is stored.
            if (!interval.isEmpty()) {
                m_labels.reportInterval = interval + QLatin1Char('s');
                store(interval, SettingKeys::ReportingInterval);
            }
        }
        break;
    case SampleRate: {
        const int row = selected.value(0);
        // The same limit as the wheel's rows, which also refuses the -1 that wheels() reports for
        // an empty wheel.
        if (row >= 0 && row < qMin(SampleRateRows, int(m_sampleRateArray.size()))) {
            m_labels.sampleRate = m_sampleRateArray[row] + QLatin1Char('s');
            store(m_sampleRateArray[row], SettingKeys::SampleRate);
        }
        break;
    }
    case SampleSize: {
        const int row = selected.value(0);
        if (row >= 0 && row < m_samplelSizeArray.size()) {
            m_labels.sampleSize = m_samplelSizeArray[row];
            store(m_samplelSizeArray[row], SettingKeys::SampleSize);
        }
        break;
    }
    case StartRecord:
        if (component == 0) {
            startModeChosen(selected.value(0), selected);
        } else {
            // The stored mode, not the row of the first wheel, says what the two numbers mean:
            // rows 7 and 30 are stored as "7 30" for an alarm and as "450" for a timer. In manual
            // mode the move stores nothing.
            const QString mode = stored(SettingKeys::StartRecordMode);
            const int a = selected.value(1);
            const int b = selected.value(2);
            if (mode == QLatin1String("ALARM")) {
                m_labels.startRecord = alarmText(a, b);
                store(QStringLiteral("%1 %2").arg(a).arg(b), SettingKeys::StartRecord);
            } else if (mode == QLatin1String("TIMER")) {
                m_labels.startRecord = timerText(a * 60 + b);
                store(QString::number(a * 60 + b), SettingKeys::StartRecord);
            }
        }
        break;
    case RecordTime:
        // A move of a blank time wheel while the limit is off goes through the mode change as
        // well, so it stays off and no time is stored.
        if (component == 0 || selected.value(0) == 1) {
            recordModeChosen(selected.value(0), selected);
        } else {
            const int m = selected.value(1);
            const int s = selected.value(2);
            m_labels.recordTime = timerText(m * 60 + s);
            store(QString::number(m * 60 + s), SettingKeys::RecordingTime);
        }
        break;
    default:
        break;
    }
    // Built after the move is stored, as the row texts of the start wheels depend on the stored
    // mode.
    return wheels();
}

// Asks for the values a recording would use, not the raw text or an open picker, so it can be
// called without a model.
bool RecordingSettingsModel::recordTimeIsZero()
{
    const RecordingLimits limits = inUse();
    return limits.durationMode() && limits.recordingTime() == 0;
}
