#pragma once

#include "RecordingOutbox.h"

#include <QList>
#include <QMetaType>
#include <QString>

class ZOVADBManager;

// What the user is told of a recording that went into the store late (it waited for the
// store, or a crash cut it off): its name, what it kept and where to find it.
struct HeldSaveNote
{
    QString name{};            // the recording's name, or its project record's
    quint64 readings = 0;
    bool interrupted = false;  // cut off when the system went down: readings taken may be missing
    bool waited = false;       // it waited for the record store in this run
    QString project{};         // the project it is in; empty: it is in History
    bool stillRecording = false; // the app stopped while it was recorded; every reading taken is in it
    bool kept = false;         // finished, and kept beside the store when the app last stopped
    QString keptWhy{};         // why the quit kept it ("Time", "Held", "Renewal"); empty: not noted

    bool inProject() const { return !project.isEmpty(); }
    bool operator==(const HeldSaveNote &) const = default;

    // The note of a recording `store` has just taken (`result`), which waited for the store
    // in this run, or was kept from an earlier one: a project record is named as the store
    // has it.
    static HeldSaveNote of(ZOVADBManager &store, const RecordingOutbox::Result &result, bool waited, bool keptFromEarlier);
};

Q_DECLARE_METATYPE(HeldSaveNote)
