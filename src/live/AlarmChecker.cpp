/*
 * Decides whether a reading crosses an alarm limit and plays the output for it. A ReadingRecord is
 * first reduced to value, unit and coupling; plays then applies the rule to the cached settings
 * and presets, and check sounds the result. Settings are reloaded when the generation of the
 * defaults moves, while presets arrive later from a store reader. The count m_asked ties each such
 * answer to the latest request.
 */
#include "AlarmChecker.h"

#include "AlarmOutput.h"
#include "Logging.h"
#include "MeterClassifiers.h"
#include "ReadingNumber.h"
#include "SettingManager.h"
#include "TaskRunner.h"
#include "UserDefaults.h"
#include "ZOVADBManager.h"

#include <QStringList>

namespace {
// Limit strings are "<coupling> <limit> <unit>" joined by single blanks; an empty coupling
// word leaves a leading blank, so empty parts are kept.
QStringList words(const QString &text)
{
    return text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
}

// Both comparisons are strict, so a value equal to a limit is still inside. A NaN fails both and
// raises no alarm.
bool outside(float value, float low, float high)
{
    return value > high || value < low;
}
} // namespace

AlarmChecker::Settings AlarmChecker::Settings::fromStore()
{
    Settings s;
    s.alarmOn = SettingManager::isOn(SettingKeys::AlarmOn);
    s.multiple = SettingManager::isOn(SettingKeys::MultipleAlarm);
    s.single = SettingManager::isOn(SettingKeys::SingleAlarm);
    s.alarmMax = SettingManager::loadSetData(SettingKeys::AlarmMax);
    s.alarmMin = SettingManager::loadSetData(SettingKeys::AlarmMin);
    return s;
}

const AlarmChecker::Settings &AlarmChecker::currentSettings()
{
    // The generation is taken before the settings are loaded: a change in between leaves the older
    // number here, and the next call loads again. The empty optional equals no generation, so the
    // first call always loads.
    const quint64 generation = UserDefaults::standardUserDefaults().generation();
    if (m_settingsGeneration != generation) {
        m_settings = Settings::fromStore();
        m_settingsGeneration = generation;
    }
    return m_settings;
}

AlarmChecker::AlarmChecker(AlarmOutput *output, ToolLookup lookup)
    : m_output(output)
    , m_lookup(std::move(lookup))
    , m_answers(std::make_unique<QObject>())
{
}

AlarmChecker::~AlarmChecker() = default;

std::vector<ZOVAToolModel> AlarmChecker::presetsOf(ZOVADBManager &db, const std::vector<int> &ids,
                                                   const ToolLookup &lookup)
{
    // One preset per id, in the order given; a repeated id gives a repeated preset.
    std::vector<ZOVAToolModel> presets;
    for (int id : ids)
        presets.push_back(lookup ? lookup(id) : db.getToolById(id));
    return presets;
}

QString AlarmChecker::stringRemoveWhiteSpace(const QString &text)
{
    return text.trimmed();
}

std::vector<int> AlarmChecker::parseAlarmArray(const std::optional<QString> &text)
{
    std::vector<int> ids;
    if (!text)
        return ids;
    // Trimming comes before the split because blanks are kept as empty words: "  5 7" becomes "5
    // 7" and gives 5 and 7, where the untrimmed text would give two more entries.
    const QString trimmed = stringRemoveWhiteSpace(*text);
    if (trimmed.isEmpty())
        return ids;
    for (const QString &word : words(trimmed))
        ids.push_back(ReadingNumber::leadingInt(word));
    return ids;
}

QString AlarmChecker::formatAlarmArray(const std::vector<int> &ids)
{
    QString text = QStringLiteral(" ");
    for (int id : ids)
        text += QStringLiteral(" %1").arg(id);
    return text;
}

void AlarmChecker::updateAlarmModelArray(std::function<void()> arrived)
{
    // Each request gets its own number, and setAlarmModelArray raises the same counter. If request
    // 1 answers after request 2 was made, 1 no longer equals m_asked and its list is dropped.
    const quint64 asked = ++m_asked;
    // A read, on a snapshot reader: asked as a write it would queue behind whatever holds the
    // writer (another program's lock), and every list and load asked after it would wait too.
    TaskRunner::read<std::vector<ZOVAToolModel>>(
        m_answers.get(),
        [ids = parseAlarmArray(SettingManager::loadSetData(SettingKeys::AlarmArray)), lookup = m_lookup](ZOVADBManager &db) {
            return presetsOf(db, ids, lookup);
        },
        [this, asked, arrived = std::move(arrived)](std::vector<ZOVAToolModel> presets) {
            // A dropped answer does not run its arrived callback either, so a caller must not
            // count on one callback per request.
            if (asked != m_asked)
                return;
            m_alarmModelArray = std::move(presets);
            if (arrived)
                arrived();
        },
        // Asked at each appearance: the presets already held stay in use, and the log says why.
        [](const QString &reason) {
            qCWarning(lcLive).noquote() << "the alarm presets could not be read; the ones loaded before stay in use:"
                                        << reason;
        });
}

int AlarmChecker::plays(float value, const QString &unit, const QString &coupling, const Settings &settings,
                        const std::vector<ZOVAToolModel> &presets)
{
    if (!settings.alarmOn)
        return 0;
    // The multiple alarm goes first and returns in every case, so the single limits are not looked
    // at while it is on.
    if (settings.multiple) {
        for (const ZOVAToolModel &preset : presets) {
            if (!preset.alarmType)
                continue; // an unknown id: the empty preset never applies
            const QStringList type = words(*preset.alarmType);
            if (type.size() < 2)
                continue;
            // The type holds "<coupling> <unit>". An empty coupling word fits any coupling, but
            // the unit must match exactly. The first violated preset ends the search, so several
            // violated presets still give one play.
            const bool applies = (type[0] == coupling || type[0].isEmpty()) && type[1] == unit;
            if (applies && outside(value, float(preset.alarmMin), float(preset.alarmMax)))
                return 1;
        }
        return 0;
    }
    if (!settings.single || !settings.alarmMax || !settings.alarmMin)
        return 0;
    const QStringList mx = words(*settings.alarmMax);
    const QStringList mn = words(*settings.alarmMin);
    // Coupling and unit are taken from the upper limit alone, so the lower text needs no more than
    // its first two words.
    if (mx.size() < 3 || mn.size() < 2) {
        qCWarning(lcLive) << "alarm limits not of the form '<coupling> <limit> <unit>':" << *settings.alarmMax
                          << *settings.alarmMin;
        return 0;
    }
    const float high = ReadingNumber::leadingFloat(mx[1]);
    const float low = ReadingNumber::leadingFloat(mn[1]);
    int count = 0;
    // The two tests can both count. With the upper limit " 100 Ω", a reading of 150 Ω and an empty
    // coupling pass both and give 2; for the units listed below only this test can count.
    if (mx[0] == coupling && unit == mx[2] && outside(value, low, high))
        ++count;
    static const QStringList coupledUnits = {QStringLiteral("V"), QStringLiteral("mV"), QStringLiteral("A"),
                                             QStringLiteral("mA"), QStringLiteral("uA")};
    // Units outside the list are compared without their coupling.
    if (!coupledUnits.contains(unit) && unit == mx[2] && outside(value, low, high))
        ++count;
    return count;
}

int AlarmChecker::check(float value, const QString &unit, const QString &coupling)
{
    // Uses the presets held at this moment; a request still under way does not delay the check.
    const int count = plays(value, unit, coupling, currentSettings(), m_alarmModelArray);
    for (int i = 0; i < count; ++i) {
        if (m_output)
            m_output->play();
    }
    return count;
}

int AlarmChecker::check(const ReadingRecord &reading)
{
    // A missing function or unit is classified as an empty string. The function text serves both
    // the unit and the coupling.
    const QString function = reading.dataFun.value_or(QString());
    return check(ReadingNumber::value(reading.dataValue),
                 MeterClassifiers::getUnitFromUnitType(reading.dataUnit.value_or(QString()), function),
                 MeterClassifiers::getACDCKindFromUnit(function));
}

bool AlarmChecker::alarmBtnAction()
{
    // Switching off leaves the multiple alarm as it is.
    if (SettingManager::isOn(SettingKeys::SingleAlarm)) {
        SettingManager::saveSettringData(QStringLiteral("%1").arg(0), SettingKeys::SingleAlarm);
        return false;
    }
    SettingManager::saveSettringData(QStringLiteral("%1").arg(1), SettingKeys::SingleAlarm);
    // Needed for the single alarm to take effect, because plays prefers the multiple alarm when
    // both are on.
    SettingManager::saveSettringData(QStringLiteral("%1").arg(0), SettingKeys::MultipleAlarm);
    return true;
}
