#pragma once

#include "ZOVAToolModel.h"

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

// The rules of the Tools tab: every preset of the record store, the presets in use (kept in
// "ALARM_ARRAY", each change posted as "UPDATE_ALARMS" with the in-use list), the
// one-preset-per-type switch, edit-mode deletions and the multiple-alarm switch, plus the
// grid geometry and row texts. The store is asked on its worker: the lists change when the
// answer arrives (changed()), never while the main thread waits.
class ToolsTabModel : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks for the in-use list of "ALARM_ARRAY" (once, when the screen loads).
    void loadAlarmDataFromLocal();
    // Writes "ALARM_ARRAY", then posts "UPDATE_ALARMS" with the in-use presets.
    void saveAlarmDataToLocal() const;
    // Asks for a fresh copy of every preset (each appearance); forgets marked deletions.
    void reloadTools();

    const std::vector<ZOVAToolModel> &toolsArray() const { return m_tools; }
    const std::vector<ZOVAToolModel> &toolInUseArray() const { return m_inUse; }
    const std::vector<int> &tempDelArray() const { return m_tempDel; }
    bool isEditStatus() const { return m_edit; }
    bool isInUse(int alarmID) const;

    // An icon tap or hold on the preset at `position` of toolsArray: switches it in or out
    // of use (replacing an in-use preset of the same type text), then saves.
    void buttonClickAction(int position);
    // A row's delete button: takes that row's preset out of use (not out of the store).
    void deleteInUseRow(int row);

    void editButtonAction();
    void delButtonClick(int alarmID);
    void cancelButtonAction();
    // Drops the marked presets from both lists at once and saves (always), then deletes them
    // in the store; one the store keeps is put back and told (deleteFailed()). Returns
    // whether the cloud backup should run (it copies the store after the deletes).
    bool doneButtonAction();

    // The multiple-alarm switch, and its state as stored (absent is off).
    static void switchValueChange(bool on);
    static bool multipleAlarmOn();

    // Row texts: word 1 of the type; the range "%@ %d%@ - %@ %d%@"; both empty for a type
    // of fewer than two words.
    static QString unitText(const ZOVAToolModel &tool);
    static QString rangeText(const ZOVAToolModel &tool);

    // Two rows filled column by column; the add button after the last icon.
    static QRect iconFrame(int position);
    static QRect addButtonFrame(int count);
    static QSize contentSize(int count);

signals:
    // An answer of the store changed toolsArray() or toolInUseArray().
    void changed();
    // Some marked presets could not be deleted; they are back in the lists.
    void deleteFailed();

private:
    void removeInUse(int alarmID);
    std::vector<ZOVAToolModel> m_tools;
    std::vector<ZOVAToolModel> m_inUse;
    std::vector<int> m_tempDel;
    bool m_edit = false;
    // An answer asked for before a later change of its list is stale and dropped.
    quint64 m_toolsAsked = 0;
    quint64 m_inUseAsked = 0;
};
