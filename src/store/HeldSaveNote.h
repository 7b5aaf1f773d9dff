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
    QString name;              // the recording's name, or its project record's
    quint64 readings = 0;
    bool interrupted = false;  // cut off when the app stopped, stored as far as it went
    bool waited = false;       // it waited for the record store
    QString project;           // the project it is in; empty: it is in History

    bool inProject() const { return !project.isEmpty(); }
    bool operator==(const HeldSaveNote &) const = default;

    // The note of a recording `store` has just taken (`result`): a project record is named
    // as the project lists it.
    static HeldSaveNote of(ZOVADBManager &store, const RecordingOutbox::Result &result, bool waited);
};

Q_DECLARE_METATYPE(HeldSaveNote)
