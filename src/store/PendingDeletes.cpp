/*
 * Deletes an item's readings in batches so that work cut short by a quit can be taken up at the
 * next start. remove() puts the owner in a note on disk, runs the caller's row delete, then
 * removes the readings and strikes the owner from the note only once none is left. finish()
 * repeats the last three steps for each owner still noted. The connection being worked on is kept
 * in a variable under a mutex, so that stopSteps() can interrupt a batch from another thread.
 */
#include "PendingDeletes.h"

#include "AppPaths.h"
#include "DB.h"
#include "FMDatabase.h"
#include "Logging.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <sqlite3.h>

#include <mutex>

#include <unistd.h>

namespace {

// Which readings an owner holds; ?1 and ?2 are its ids. Each matches the index the
// readings table has for its kind.
const char *ownerCondition(PendingDeletes::Owner::Kind kind)
{
    // An id of -1 means none is set. The second test contradicts the first for it, so an unset
    // owner matches no reading.
    switch (kind) {
    case PendingDeletes::Owner::Kind::Project:
        return "engineerID = ?1 AND engineerID <> -1";
    case PendingDeletes::Owner::Kind::ProjectRecord:
        return "engineerID = ?1 AND engineerRecordID = ?2 AND engineerID <> -1";
    case PendingDeletes::Owner::Kind::Recording:
        break;
    }
    return "historyRecordID = ?1 AND historyRecordID <> -1";
}

sqlite3_stmt *prepare(sqlite3 *handle, const QByteArray &sql, const PendingDeletes::Owner &owner)
{
    sqlite3_stmt *statement = nullptr;
    if (!handle || sqlite3_prepare_v2(handle, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
        return nullptr;
    // Both callers' statements contain ?3, so SQLite counts three parameters and ?2 can be bound
    // even where the condition has no use for it.
    sqlite3_bind_int(statement, 1, owner.id);
    sqlite3_bind_int(statement, 2, owner.record);
    return statement;
}

// Answers the number of rows it removed, or -1 when the statement failed (or a quit stopped it).
int step(sqlite3 *handle, const PendingDeletes::Owner &owner, int limit)
{
    const QByteArray condition(ownerCondition(owner.kind));
    // The subselect carries the limit because a plain DELETE accepts LIMIT only in SQLite builds
    // with that option.
    sqlite3_stmt *statement = prepare(handle,
                                      "DELETE FROM tb_History_detail WHERE rowid IN (SELECT rowid FROM "
                                      "tb_History_detail WHERE "
                                          + condition + " LIMIT ?3)",
                                      owner);
    if (!statement)
        return -1;
    sqlite3_bind_int(statement, 3, limit);
    const int rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    // 0 is a success with nothing left to remove, so a failure needs its own value.
    return rc == SQLITE_DONE ? sqlite3_changes(handle) : -1;
}

// The connection whose readings steps run now, so a quit can stop the one running.
std::mutex steppingMutex;
// Null unless removeReadings() is at work; read and written only under steppingMutex.
sqlite3 *stepping = nullptr;

// A quit stops the running step at once: its statement is undone whole and the note keeps it.
int stopAtQuit(void *)
{
    // A nonzero answer makes SQLite abort the statement, which step() then reports as -1.
    return DB::quitAsked() ? 1 : 0;
}

} // namespace

QByteArray PendingDeletes::Owner::line() const
{
    switch (kind) {
    case Kind::Project:
        return "project " + QByteArray::number(id);
    case Kind::ProjectRecord:
        return "record " + QByteArray::number(id) + ' ' + QByteArray::number(record);
    case Kind::Recording:
        break;
    }
    return QByteArray::number(id);
}

// The text must hold something other than spaces, since the first byte of its first word is read;
// read() skips blank lines before calling.
std::optional<PendingDeletes::Owner> PendingDeletes::Owner::fromLine(const QByteArray &text)
{
    const QList<QByteArray> words = text.simplified().split(' ');
    QList<int32_t> ids;
    // A leading digit means the ids start at word 0, otherwise word 0 is the kind. "12" gives one
    // word and one id, a recording; "record 12 3" gives three words and two ids. "12 5" and
    // "project 12 3" fit no form and are refused.
    for (qsizetype i = words.first().at(0) >= '0' && words.first().at(0) <= '9' ? 0 : 1; i < words.size(); ++i) {
        bool ok = false;
        const int32_t id = words[i].toInt(&ok);
        if (!ok || id == -1)
            return std::nullopt;
        ids << id;
    }
    if (words.size() == 1 && ids.size() == 1)
        return recording(ids[0]);
    if (words.first() == "project" && ids.size() == 1)
        return project(ids[0]);
    if (words.first() == "record" && ids.size() == 2)
        return projectRecord(ids[0], ids[1]);
    return std::nullopt;
}

QString PendingDeletes::notePath()
{
    return QDir(AppPaths::library()).filePath(QStringLiteral("store-pending-deletes"));
}

namespace {

// What the log calls an owner.
QString described(const PendingDeletes::Owner &owner)
{
    switch (owner.kind) {
    case PendingDeletes::Owner::Kind::Project:
        return QStringLiteral("the project %1").arg(owner.id);
    case PendingDeletes::Owner::Kind::ProjectRecord:
        return QStringLiteral("the record %1 of the project %2").arg(owner.record).arg(owner.id);
    case PendingDeletes::Owner::Kind::Recording:
        break;
    }
    return QStringLiteral("the recording %1").arg(owner.id);
}

} // namespace

QList<PendingDeletes::Owner> PendingDeletes::noted()
{
    return read(false);
}

// A note that is missing or cannot be opened gives an empty list. Order is kept, and an owner
// noted twice appears once, since note() appends without looking.
QList<PendingDeletes::Owner> PendingDeletes::read(bool tell)
{
    QList<Owner> owners;
    QFile file(notePath());
    if (!file.open(QIODevice::ReadOnly))
        return owners;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const std::optional<Owner> owner = Owner::fromLine(line);
        if (!owner && tell)
            qCWarning(lcStore).noquote() << "a line of" << notePath() << "names no delete and is passed over:" << line;
        else if (owner && !owners.contains(*owner))
            owners << *owner;
    }
    return owners;
}

bool PendingDeletes::note(const Owner &owner)
{
    QFile file(notePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // flush() only hands Qt's buffer to the system; fsync() is what waits for the disk.
    const QByteArray line = owner.line() + '\n';
    // On disk before the rows go: a kill right after still finds it.
    return file.write(line) == line.size() && file.flush() && ::fsync(file.handle()) == 0;
}

// Rewrites the note from the owners it could read, so lines that name none are dropped as well.
void PendingDeletes::forget(const Owner &owner)
{
    QList<Owner> left = noted();
    left.removeAll(owner);
    if (left.isEmpty()) {
        QFile::remove(notePath());
        return;
    }
    // QSaveFile writes beside the note and replaces it on commit(), so a kill halfway leaves the
    // old note whole.
    QSaveFile file(notePath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (const Owner &o : left)
        file.write(o.line() + '\n');
    file.commit();
}

// Skips StepReadings matches and looks for one more: a row comes back from 20001 readings on,
// without counting them all. A statement that fails also answers false.
bool PendingDeletes::large(FMDatabase &db, const Owner &owner)
{
    std::lock_guard guard(db.lock());
    sqlite3_stmt *statement =
        prepare(db.sqliteHandle(),
                "SELECT 1 FROM tb_History_detail WHERE " + QByteArray(ownerCondition(owner.kind)) + " LIMIT 1 OFFSET ?3",
                owner);
    if (!statement)
        return false;
    sqlite3_bind_int(statement, 3, StepReadings);
    const bool more = sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    return more;
}

bool PendingDeletes::removeReadings(FMDatabase &db, const Owner &owner)
{
    // finish() is called with this lock already held, so the same thread must be able to take it
    // again.
    std::lock_guard guard(db.lock());
    sqlite3 *handle = db.sqliteHandle();
    if (!handle)
        return false;
    // SQLite calls stopAtQuit() regularly while a statement runs, so a quit is noticed inside a
    // batch and not just between two.
    sqlite3_progress_handler(handle, 1000, &stopAtQuit, nullptr);
    {
        // The mutex is held only to set the pointer. Held across the batches, it would make
        // stopSteps() wait for the very step it wants to stop.
        std::lock_guard lock(steppingMutex);
        stepping = handle;
    }
    bool done = false;
    while (!DB::quitAsked()) {
        const int removed = step(handle, owner, StepReadings);
        if (removed < 0) {
            if (!DB::quitAsked())
                qCWarning(lcStore).noquote() << "the readings of a deleted item could not all be removed yet:"
                                             << sqlite3_errmsg(handle) << "- the next start goes on";
            break;
        }
        // A batch that is not full was the last: 45000 readings go as 20000, 20000 and 5000, and
        // exactly 40000 take a third batch that removes 0.
        if (removed < StepReadings) {
            done = true;
            break;
        }
    }
    {
        // Once this returns, no stop meant for a step lands on a later statement.
        std::lock_guard lock(steppingMutex);
        stepping = nullptr;
    }
    // The quit flag may still be set, and a handler left in place would then abort later
    // statements on this connection.
    sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    return done;
}

bool PendingDeletes::remove(FMDatabase &db, const Owner &owner, const std::function<bool()> &removeRows)
{
    if (!note(owner)) {
        qCWarning(lcStore).noquote() << "a delete could not be noted in" << notePath() << "- the item stays";
        // note() can fail after the line reached the file. Left there, it would make the next
        // start delete an item the user was told stays.
        forget(owner);
        return false;
    }
    if (!removeRows()) {
        forget(owner);
        return false;
    }
    // From here the answer is true either way: the rows are gone, and readings that remain are
    // still covered by the note.
    if (removeReadings(db, owner))
        forget(owner);
    else
        qCInfo(lcStore).noquote() << "the readings of" << described(owner) << "deleted now go at the next start";
    return true;
}

void PendingDeletes::stopSteps()
{
    // Holding the mutex through the interrupt keeps removeReadings() from clearing the pointer in
    // between and moving on to other statements.
    std::lock_guard lock(steppingMutex);
    if (stepping)
        sqlite3_interrupt(stepping);
}

void PendingDeletes::finish(FMDatabase &db, const std::function<bool(const Owner &)> &removeRows)
{
    const QList<Owner> owners = read(true);
    for (const Owner &owner : owners) {
        // The rows may be gone already, so removeRows must answer true when it finds nothing to
        // delete. The first failure ends the loop, and that owner and those after it stay noted.
        if (!removeRows(owner) || !removeReadings(db, owner))
            return;
        forget(owner);
        qCInfo(lcStore).noquote() << "the delete of" << described(owner) << "asked before the last quit is finished";
    }
}
