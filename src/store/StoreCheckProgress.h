#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <limits>

struct sqlite3;

// How far the whole-file check got across runs (RecordStoreCheck::checkProgressNotePath):
// the parts of the file read whole, the place reached inside parts read in part, and the
// state of the file those are about. A part is a table's rows ("tb_X") or one of its indexes
// ("tb_X/idx_Y"); "tb_X/*" says a table was read with all its indexes at once.
//
// Places hold only while the file is in the state noted: a file changed by anything but this
// app's writer (another program, a run killed between a save and its note) is read from its
// beginning. The writer's own changes are noted as it makes them (rowChanged, afterWrite):
// the rows part of a table goes back to the lowest row changed below the place reached (rows
// added past it are read in their turn), and each of its indexes back to the first key the
// added rows put in it (after a delete or an edit of rows, from its beginning).
class StoreCheckProgress
{
public:
    // A value of an index key, or a rowid, as SQLite stores it.
    struct Value
    {
        int type = 0; // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL
        qint64 integer = 0;
        double real = 0;
        QByteArray bytes;
        bool operator==(const Value &) const = default;
    };
    using Key = QList<Value>;
    // SQLite's order of index keys (bytes for text): negative, zero or positive.
    static int compare(const Key &a, const Key &b);

    // The file's change counter (header bytes 24-27) and schema cookie (bytes 40-43), and the
    // size and time of the file and of its write-ahead log: any save changes one of them.
    static QByteArray stateOf(const QString &path);

    QByteArray file;  // device:inode, the file the places are about
    QByteArray state; // stateOf when the places were last true
    int runs = 0;     // starts that began the check and did not see it end
    QList<QByteArray> done;
    QHash<QByteArray, Key> at;

    static StoreCheckProgress read();
    void write() const;
    // A start begins the whole-file check (counted until the check ends).
    static void noteRunStarted();

    // The one progress in this process while the check runs (guarded; see begin/update).
    // `begin` takes the note as the file at `path` is now: places noted for another state are
    // dropped, unless this app's own changes still running moved it (they note themselves).
    static StoreCheckProgress begin(const QByteArray &file, const QString &path);
    // How many times the writer's changes were noted so far (a step's start).
    static quint64 changesNoted();
    // Records a step of the check and answers the progress as it now is, with the writer's
    // changes made meanwhile. `part` reached `key` (`finished`: read whole) in a step begun
    // when changesNoted() was `since`: a step whose table the writer changed meanwhile is
    // not counted (it may have read rows from before the change).
    static StoreCheckProgress advance(const QByteArray &part, quint64 since, const Key &key, bool finished);
    // The check stopped: `ended` (read to its end, sound or not) removes the note.
    static void end(bool ended);

    // The writer's changes (SQLite's update hook on it): each noted against the progress once
    // the write is over (afterWrite), with the state it left.
    static void rowChanged(const char *table, qint64 rowid, bool insert);
    // Before each write on the store's writer: the file's state (empty when there is no
    // progress to keep); afterWrite follows every beforeWrite, whatever the write did.
    // `writer` tells where rows it added sit in their table's indexes.
    static QByteArray beforeWrite(const QString &path);
    static void afterWrite(const QString &path, sqlite3 *writer, const QByteArray &before);

    // A write of this app that changes no row (proving the journal at an opening): the note
    // stays true through it, and through this app's saves that overlap it.
    static void keepThrough(const QString &path, const std::function<void()> &write);

    // Chunks of this many rows are read at a time (tests make it small).
    static constexpr int DefaultChunkRows = 20000;
    static int chunkRows();
    static void setChunkRows(int rows);

    struct Changed
    {
        qint64 lowestInsert = std::numeric_limits<qint64>::max();
        qint64 lowestOther = std::numeric_limits<qint64>::max();
    };

private:
    void apply(const QHash<QByteArray, Changed> &changes, sqlite3 *writer);
};
