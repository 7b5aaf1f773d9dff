/*
 * Holds the preset list and the in-use list for the Tools tab and keeps them in step with the
 * settings and the record store. Store work is handed to TaskRunner as two functions, one given
 * the database and one given its answer. Each list has a request counter: an answer replaces its
 * list only if the counter still has the value it had when asked. Taps and deletions change the
 * in-use list in memory, raise its counter and then save.
 */
#include "ToolsTabModel.h"

#include "AlarmChecker.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "SettingManager.h"
#include "TaskRunner.h"
#include "ZOVADBManager.h"

#include <QStringList>

#include <algorithm>

namespace {
QStringList typeWords(const ZOVAToolModel &tool)
{
    // Empty parts are kept, so a double space yields an empty word 1 instead of moving the next
    // word up.
    return tool.alarmType ? tool.alarmType->split(QLatin1Char(' '), Qt::KeepEmptyParts) : QStringList();
}
} // namespace

void ToolsTabModel::loadAlarmDataFromLocal()
{
    // If two loads overlap they hold numbers 1 and 2, and the answer to 1 is dropped whichever
    // arrives first.
    const quint64 asked = ++m_inUseAsked;
    TaskRunner::read<std::vector<ZOVAToolModel>>(
        this,
        [ids = AlarmChecker::parseAlarmArray(SettingManager::loadSetData(SettingKeys::AlarmArray))](ZOVADBManager &db) {
            return AlarmChecker::presetsOf(db, ids);
        },
        [this, asked](std::vector<ZOVAToolModel> inUse) {
            if (asked != m_inUseAsked)
                return;
            m_inUse = std::move(inUse);
            emit changed();
        });
}

void ToolsTabModel::saveAlarmDataToLocal() const
{
    // The ids are written in list order, so the order of the in-use presets is stored too.
    std::vector<int> ids;
    for (const ZOVAToolModel &tool : m_inUse)
        ids.push_back(tool.alarmID);
    SettingManager::saveSettringData(AlarmChecker::formatAlarmArray(ids), SettingKeys::AlarmArray);
    // The live screen takes the list as it is: it need not ask the store again.
    NotificationCenter::defaultCenter().post(Notifications::UpdateAlarms, m_inUse);
}

void ToolsTabModel::reloadTools()
{
    // Marks refer to the list being replaced, so they go now and not when the answer arrives. Edit
    // mode itself stays as it is.
    m_tempDel.clear();
    const quint64 asked = ++m_toolsAsked;
    TaskRunner::read<std::vector<ZOVAToolModel>>(
        this, [](ZOVADBManager &db) { return db.getAllTools(); },
        [this, asked](std::vector<ZOVAToolModel> tools) {
            if (asked != m_toolsAsked)
                return;
            m_tools = std::move(tools);
            emit changed();
        });
}

bool ToolsTabModel::isInUse(int alarmID) const
{
    return std::any_of(m_inUse.begin(), m_inUse.end(), [&](const ZOVAToolModel &t) { return t.alarmID == alarmID; });
}

void ToolsTabModel::removeInUse(int alarmID)
{
    std::erase_if(m_inUse, [&](const ZOVAToolModel &t) { return t.alarmID == alarmID; });
}

void ToolsTabModel::buttonClickAction(int position)
{
    if (position < 0 || position >= int(m_tools.size()))
        return;
    const ZOVAToolModel tapped = m_tools[size_t(position)];
    bool done = false;
    // The same type text (exactly; an absent type never matches) is replaced, and the
    // replacing preset goes to the end.
    for (auto it = m_inUse.begin(); it != m_inUse.end(); ++it) {
        // With ids 1 "DC V" and 2 "AC V" in use, tapping id 3 "DC V" leaves 2, 3. The loop must
        // stop right after the erase and push_back, since both invalidate the iterator.
        if (tapped.alarmType && it->alarmType == tapped.alarmType && it->alarmID != tapped.alarmID) {
            m_inUse.erase(it);
            m_inUse.push_back(tapped);
            done = true;
            break;
        }
    }
    // Reached when no other in-use preset shares the type: a tapped preset that is in use is taken
    // out, otherwise it is appended.
    if (!done) {
        for (auto it = m_inUse.begin(); it != m_inUse.end(); ++it) {
            if (it->alarmID == tapped.alarmID) {
                m_inUse.erase(it);
                done = true;
                break;
            }
        }
    }
    if (!done)
        m_inUse.push_back(tapped);
    // Makes a load still under way stale; its answer would otherwise overwrite this tap.
    ++m_inUseAsked;
    saveAlarmDataToLocal();
}

void ToolsTabModel::deleteInUseRow(int row)
{
    if (row < 0 || row >= int(m_inUse.size()))
        return;
    m_inUse.erase(m_inUse.begin() + row);
    ++m_inUseAsked;
    saveAlarmDataToLocal();
}

void ToolsTabModel::editButtonAction()
{
    m_edit = true;
    m_tempDel.clear();
}

void ToolsTabModel::delButtonClick(int alarmID)
{
    // Marking changes neither list; the marks take effect in doneButtonAction() and are dropped by
    // cancelButtonAction().
    if (m_edit)
        m_tempDel.push_back(alarmID);
}

void ToolsTabModel::cancelButtonAction()
{
    m_edit = false;
    m_tempDel.clear();
}

bool ToolsTabModel::doneButtonAction()
{
    m_edit = false;
    const std::vector<int> marked = std::exchange(m_tempDel, {});
    // Copied before the removals, because a preset the store refuses to delete has to be put back
    // from here.
    const std::vector<ZOVAToolModel> inUseBefore = m_inUse;
    for (int id : marked) {
        removeInUse(id);
        std::erase_if(m_tools, [&](const ZOVAToolModel &t) { return t.alarmID == id; });
    }
    ++m_inUseAsked;
    saveAlarmDataToLocal();
    struct Deleted
    {
        std::vector<int> kept;
        std::vector<ZOVAToolModel> tools;
    };
    // Also turns away an earlier reloadTools() answer, which could bring the deleted presets back
    // into the list.
    const quint64 asked = ++m_toolsAsked;
    TaskRunner::call<Deleted>(
        this,
        [marked](ZOVADBManager &db) {
            Deleted d;
            for (int id : marked) {
                if (!db.delToolByAlarmID(id))
                    d.kept.push_back(id);
            }
            // Read after the deletes, so the answer still contains the presets the store kept.
            d.tools = db.getAllTools();
            return d;
        },
        [this, asked, inUseBefore](Deleted d) {
            if (asked == m_toolsAsked)
                m_tools = std::move(d.tools);
            // Runs even when the tools list in this answer was stale, since the in-use list has to
            // be repaired either way.
            if (!d.kept.empty()) {
                // A kept preset that was in use is in use again.
                for (const ZOVAToolModel &t : inUseBefore) {
                    // Restored presets go to the end, not to their old place; the isInUse() test
                    // avoids a duplicate if one was tapped in again meanwhile.
                    if (std::find(d.kept.begin(), d.kept.end(), t.alarmID) != d.kept.end() && !isInUse(t.alarmID))
                        m_inUse.push_back(t);
                }
                ++m_inUseAsked;
                saveAlarmDataToLocal();
            }
            emit changed();
            if (!d.kept.empty())
                emit deleteFailed();
        });
    return SettingManager::iCloudTurnOn();
}

void ToolsTabModel::switchValueChange(bool on)
{
    if (on) {
        SettingManager::saveSettringData(QStringLiteral("1"), SettingKeys::MultipleAlarm);
        SettingManager::saveSettringData(QStringLiteral("0"), SettingKeys::SingleAlarm);
        SettingManager::saveSettringData(QStringLiteral("1"), SettingKeys::AlarmOn);
    } else {
        // Switching off leaves SingleAlarm untouched, while switching on clears it.
        SettingManager::saveSettringData(QStringLiteral("0"), SettingKeys::MultipleAlarm);
        SettingManager::saveSettringData(QStringLiteral("0"), SettingKeys::AlarmOn);
    }
}

bool ToolsTabModel::multipleAlarmOn()
{
    return SettingManager::isOn(SettingKeys::MultipleAlarm);
}

QString ToolsTabModel::unitText(const ZOVAToolModel &tool)
{
    const QStringList w = typeWords(tool);
    return w.size() > 1 ? w[1] : QString();
}

QString ToolsTabModel::rangeText(const ZOVAToolModel &tool)
{
    const QStringList w = typeWords(tool);
    if (w.size() < 2)
        return {};
    // Type "DC V" with limits 1 and 5 gives "DC 1V - DC 5V". Passing all four texts in one arg()
    // call keeps a "%1" inside a type word from being replaced in turn.
    return QStringLiteral("%1 %2%3 - %1 %4%3").arg(w[0], QString::number(tool.alarmMin), w[1], QString::number(tool.alarmMax));
}

QRect ToolsTabModel::iconFrame(int position)
{
    // Position 5 is column 2, lower row: x = 163, y = 106.
    return {80 * (position / 2) + 3, 106 * (position % 2), 80, 106};
}

QRect ToolsTabModel::addButtonFrame(int count)
{
    // The count is also the index of the next free cell: 4 presets put the button in column 2,
    // upper row, at x = 163, y = 10.
    return {80 * (count / 2) + 3, 106 * (count % 2) + 10, 75, 89};
}

QSize ToolsTabModel::contentSize(int count)
{
    // The extra 80 is the column holding the add button: 4 or 5 presets both give 240.
    return {80 * (count / 2) + 80, 212};
}
