#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

class ZOVADBManager;

// Recordings that wait in the outbox for the store (another program holds it, or their turn
// has not come yet): History lists them as waiting, apart from the stored rows, until the
// store has them. Project records wait too but belong to Projects, not here.
class HistoryWaitingRows
{
public:
    struct Row
    {
        QByteArray key;
        QString name;
        QString type;
        qint64 readings = 0;
    };
    // The free recordings waiting, oldest first; only those of `type` where it is given.
    // Read after the stored list it joins: one the store takes in between is left out here
    // (and shows once the list is read again) rather than listed twice.
    static std::vector<Row> read(ZOVADBManager &store, const std::optional<QString> &type);
};
