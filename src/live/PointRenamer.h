#pragma once

#include "RecordingReadings.h"

#include <QString>

#include <vector>

// Renaming a sample of the running recording: starting always targets the newest sample, and
// the editor opens only while a recording runs. Confirming changes a sample only while the
// recording still runs and the target is one of its samples; otherwise (no sample yet, or
// the recording was stopped and saved meanwhile) it changes nothing and just closes; a
// blank text changes nothing either.
class PointRenamer
{
public:
    struct Outcome
    {
        bool applied = false;        // a sample got the name
        bool newestLabel = false;    // the record bar's name label shows it (target is the newest)
        bool popViewLabel = false;   // the pop-up's name line shows it (when there is a pop-up)
        bool graphNameLabel = false; // the landscape graph's name label shows it
    };

    // The rename button shows only while a recording runs and holds a sample: a name typed
    // before the first reading would have nothing to go to.
    static bool canRename(bool isRecording, int samples) { return isRecording && samples > 0; }
    // Start (`modifyNameBtnAction`): returns whether the editor opens (canRename).
    bool start(int currentRecordID, bool isRecording, int samples);
    // Confirm (`editKeyboardOKBtnAction`) with the editor's text. `currentRecordID` may be
    // pulled back when it counts past the samples.
    Outcome confirm(const QString &text, RecordingReadings &detailDataArray, int &currentRecordID,
                    bool isRecording, bool hasPopView);

    int modifyTag() const { return m_modifyTag; }
    void setModifyTag(int tag) { m_modifyTag = tag; }

private:
    int m_modifyTag = 0;
};
