/*
 * Renames in two steps: start() fixes the target index, and confirm() checks it against the
 * readings as they are by then, renames, and reports which labels must follow.
 */
#include "PointRenamer.h"

#include "Logging.h"

bool PointRenamer::start(int currentRecordID, bool isRecording, int samples)
{
    // Ids count from 1, indexes from 0: id 5 targets index 4. With id 0 the tag is -1, which
    // confirm() rejects.
    m_modifyTag = currentRecordID - 1;
    return canRename(isRecording, samples);
}

PointRenamer::Outcome PointRenamer::confirm(const QString &text, RecordingReadings &detailDataArray,
                                            int &currentRecordID, bool isRecording, bool hasPopView)
{
    Outcome out;
    const int count = int(detailDataArray.size());
    if (!isRecording || m_modifyTag < 0 || m_modifyTag >= count || !detailDataArray.holds(size_t(m_modifyTag))) {
        qCDebug(lcLive) << "rename ignored: no sample" << m_modifyTag << "of" << count << "recording" << isRecording;
        return out;
    }
    if (text.trimmed().isEmpty())
        return out; // nothing typed: a name is never emptied
    // With 5 samples, index 4 is the newest; if a sixth arrived during editing, this is false.
    out.newestLabel = count == m_modifyTag + 1;
    out.popViewLabel = hasPopView;
    out.graphNameLabel = true;
    if (count < currentRecordID)
        currentRecordID = count - 1;
    detailDataArray.rename(size_t(m_modifyTag), text);
    out.applied = true;
    return out;
}
