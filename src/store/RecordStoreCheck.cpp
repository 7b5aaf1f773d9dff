#include "RecordStoreCheck.h"
#include "StoreHoldLog.h"

#include "AppPaths.h"
#include "DB.h"
#include "Logging.h"
#include "RenewalVerdict.h"
#include "StoreCheckPass.h"
#include "StoreCheckProgress.h"
#include "StoreFileHeader.h"
#include "StorePages.h"
#include "StoreSalvage.h"
#include "StoreService.h"
#include "StoreTables.h"
#include "UnwritableFolders.h"
#include "ZOVADBManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <mutex>
#include <string_view>

namespace {

using Problem = RecordStoreCheck::Problem;

// Opening read-write changes no byte; it only asks whether writes would be allowed.
Problem writeProblem(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return Problem::ReadOnlyFile;
    file.close();
    // The rollback journal is a file of its own beside the store.
    QTemporaryFile probe(QFileInfo(path).dir().filePath(QStringLiteral(".zova-store-check-XXXXXX")));
    if (!probe.open())
        return Problem::ReadOnlyFolder;
    return Problem::None;
}

bool isBusy(int rc)
{
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

// What a failed statement's answer means for the file.
Problem problemOf(int rc)
{
    if (isBusy(rc))
        return Problem::Busy;
    if ((rc & 0xff) == SQLITE_NOTADB)
        return Problem::NotDatabase;
    if ((rc & 0xff) == SQLITE_CORRUPT)
        return Problem::Malformed;
    return Problem::Unreadable;
}

// `reason` receives SQLite's words for it.
void logUnreadable(const QString &path, int rc, sqlite3 *db, QString *reason)
{
    *reason = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)),
                                            QString::fromUtf8(sqlite3_errstr(rc)));
    qCWarning(lcStore).noquote() << "the record store" << path << "cannot be read:" << *reason
                                 << "- it is left as it is";
}

// Every connection of the check waits a while for another program's lock before it answers.
// The store service opens them, with what a pending check needs.
bool openForCheck(const QString &path, int flags, sqlite3 **db, int timeoutMs = RecordStoreCheck::BusyTimeoutMs)
{
    *db = StoreService::instance().openConnection(path, flags, timeoutMs);
    return *db != nullptr;
}

// Another program's hold on the store is one line as it is met and one as it ends, whoever
// meets it first (StoreHoldLog); each try meanwhile is a debug line (shown with --verbose).
void logBusy(const QString &path, sqlite3 *db)
{
    StoreHoldLog::held(QStringLiteral("the record store %1 is in use by another program (%2); it is left as it is")
                           .arg(path, QString::fromUtf8(sqlite3_errmsg(db))));
}

void logFree(const QString &path)
{
    // Recordings that waited tell the end, with how many went in.
    if (StoreService::instance().heldCount() == 0)
        StoreHoldLog::freed(QStringLiteral("the record store %1 is free again").arg(path));
}

// The quick check on `db` (opened for it, closed here). `interrupted` is set when the check
// was stopped from outside; no problem is answered then. `resume`: in parts and chunks that
// yield to the user's saves, noting how far it got, so that a check cut short goes on at the
// next start from where it stopped (StoreCheckPass).
Problem integrityProblem(const QString &path, sqlite3 *db, QString *reason,
                         RecordStoreCheck::Interrupt *interrupt = nullptr, bool *interrupted = nullptr,
                         bool resume = false, const std::function<sqlite3 *()> &open = {})
{
    if (!db) {
        logUnreadable(path, SQLITE_CANTOPEN, nullptr, reason);
        return Problem::Unreadable;
    }
    if (interrupt && !interrupt->attachTo(db)) {
        sqlite3_close(db);
        *interrupted = true;
        return Problem::None;
    }
    QByteArray answer;
    int rc = SQLITE_OK;
    if (resume) {
        StoreService &service = StoreService::instance();
        StoreCheckPass::Hooks hooks;
        hooks.stop = [interrupt] { return interrupt && interrupt->cancelled(); };
        hooks.giveWay = [&service, interrupt] { service.letUserWritesGoFirst([interrupt] { return interrupt && interrupt->cancelled(); }); };
        hooks.ownWrites = [&service] { return service.userWritesWaiting(); };
        hooks.reading = [&service](bool on) { service.noteCheckReading(on); };
        if (open)
            hooks.reopen = [interrupt, &open](sqlite3 *old) -> sqlite3 * {
                if (interrupt)
                    interrupt->detachFrom();
                sqlite3_close(old);
                sqlite3 *fresh = open();
                // Cancelled meanwhile: the pass stops at its next step.
                if (fresh && interrupt)
                    interrupt->attachTo(fresh);
                return fresh;
            };
        StoreCheckPass pass(db, path, hooks);
        rc = pass.run(&answer);
        db = pass.db();
        if (!db) {
            if (interrupt)
                interrupt->detachFrom();
            StoreCheckProgress::end(false);
            logUnreadable(path, SQLITE_CANTOPEN, nullptr, reason);
            return Problem::Unreadable;
        }
    } else {
        rc = StoreCheckPass::quickCheck(db, "PRAGMA quick_check", &answer);
    }
    if (interrupt) {
        interrupt->detachFrom();
        // A check cut short proves nothing either way.
        if (interrupt->cancelled() || rc == SQLITE_INTERRUPT) {
            if (resume)
                StoreCheckProgress::end(false);
            sqlite3_close(db);
            *interrupted = true;
            return Problem::None;
        }
    }
    const Problem problem = rc == SQLITE_OK ? Problem::None : problemOf(rc);
    if (problem == Problem::Busy)
        logBusy(path, db);
    else if (problem == Problem::Unreadable)
        logUnreadable(path, rc, db, reason);
    else if (problem != Problem::None)
        qCWarning(lcStore).noquote() << "the record store" << path << "is damaged:"
                                     << (answer.isEmpty() || answer == "ok" ? QString::fromUtf8(sqlite3_errmsg(db))
                                                                            : QString::fromUtf8(answer));
    // Read to its end (sound or not): the next check starts from the beginning.
    if (resume)
        StoreCheckProgress::end(problem == Problem::None || problem == Problem::Malformed
                                || problem == Problem::NotDatabase);
    sqlite3_close(db);
    return problem;
}

// What every statement needs before it runs: a database header and a schema that parses.
// Opened read-write, so that a hot journal left by a crash is rolled back first rather than
// mistaken for damage.
Problem schemaProblem(const QString &path, QString *reason)
{
    sqlite3 *db = nullptr;
    if (!openForCheck(path, SQLITE_OPEN_READWRITE, &db)) {
        logUnreadable(path, SQLITE_CANTOPEN, nullptr, reason);
        return Problem::Unreadable;
    }
    sqlite3_stmt *query = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql FROM sqlite_master", -1, &query, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW)
        rc = sqlite3_step(query);
    Problem problem = Problem::None;
    if (rc != SQLITE_DONE) {
        rc = sqlite3_extended_errcode(db);
        problem = problemOf(rc);
        if (problem == Problem::Busy)
            logBusy(path, db);
        else if (problem == Problem::Unreadable)
            logUnreadable(path, rc, db, reason);
        else
            qCWarning(lcStore).noquote() << "the record store" << path << "is damaged:" << sqlite3_errmsg(db);
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return problem;
}

quint32 bigEndian32(const QByteArray &bytes, int at)
{
    return quint32(quint8(bytes[at])) << 24 | quint32(quint8(bytes[at + 1])) << 16
           | quint32(quint8(bytes[at + 2])) << 8 | quint32(quint8(bytes[at + 3]));
}

// A copy cut short (an interrupted download or backup) loses its tail: the header still
// counts the pages it had. SQLite keeps that count only while the two change counters
// agree.
Problem sizeProblem(const QString &path)
{
    // Beside a write-ahead log the header's count may run ahead of the file until the log
    // is copied in (a checkpoint cut short); SQLite finishes that on opening.
    if (QFileInfo(path + QStringLiteral("-wal")).size() > 0)
        return Problem::None;
    qint64 fileSize = -1;
    const QByteArray header = StoreFileHeader::read(path, 100, &fileSize);
    if (fileSize < 0)
        return Problem::NotDatabase;
    if (header.size() < 100)
        return Problem::None; // empty: SQLite makes it a database on first write
    qint64 pageSize = quint16(quint8(header[16]) << 8 | quint8(header[17]));
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 pages = bigEndian32(header, 28);
    if (pages != 0 && bigEndian32(header, 24) == bigEndian32(header, 92) && pages * pageSize > fileSize) {
        qCWarning(lcStore).noquote() << "the record store" << path << "is shorter than its header says:"
                                     << fileSize << "of" << pages * pageSize << "bytes";
        return Problem::Malformed;
    }
    return Problem::None;
}

bool hasAllTables(const QString &path)
{
    sqlite3 *db = nullptr;
    bool all = openForCheck(path, SQLITE_OPEN_READONLY, &db);
    sqlite3_stmt *query = nullptr;
    if (all)
        all = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?", -1,
                                 &query, nullptr) == SQLITE_OK;
    for (const StoreTables::Table &table : StoreTables::all()) {
        if (!all)
            break;
        sqlite3_reset(query);
        sqlite3_bind_text(query, 1, table.name, -1, SQLITE_STATIC);
        all = sqlite3_step(query) == SQLITE_ROW && sqlite3_column_int(query, 0) == 1;
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return all;
}

// A view, index or trigger under a table's name keeps the table from being created; seen
// before anything is written, so the kept file is the user's file as it was.
bool tableNameTaken(const QString &path)
{
    sqlite3 *db = nullptr;
    bool taken = false;
    sqlite3_stmt *query = nullptr;
    if (openForCheck(path, SQLITE_OPEN_READONLY, &db)
        && sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type <> 'table' AND name = ? COLLATE NOCASE",
                              -1, &query, nullptr) == SQLITE_OK) {
        for (const StoreTables::Table &table : StoreTables::all()) {
            sqlite3_reset(query);
            sqlite3_bind_text(query, 1, table.name, -1, SQLITE_STATIC);
            taken = taken || (sqlite3_step(query) == SQLITE_ROW && sqlite3_column_int(query, 0) > 0);
        }
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return taken;
}

// On a connection of its own: the check runs while the store service holds its connections
// closed.
bool createTables(const QString &path, ZOVADBManager::Indexes indexes)
{
    sqlite3 *db = nullptr;
    bool ok = openForCheck(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &db);
    for (const char *sql : ZOVADBManager::tableStatements())
        ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    if (indexes == ZOVADBManager::Indexes::Build)
        for (const char *sql : ZOVADBManager::indexStatements())
            ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok && db)
        qCWarning(lcStore).noquote() << "the record store's tables could not be made:" << sqlite3_errmsg(db);
    sqlite3_close(db);
    return ok && hasAllTables(path);
}

// The quick check on a connection opened read-write (a hot journal is rolled back first).
Problem integrityProblem(const QString &path, QString *reason)
{
    sqlite3 *db = nullptr;
    openForCheck(path, SQLITE_OPEN_READWRITE, &db);
    return integrityProblem(path, db, reason);
}

// A renewal under way: why the file was found damaged, and where it goes aside once that
// is chosen.
struct RenewalNote
{
    bool exists = false;
    Problem problem = Problem::Malformed;
    QString kept;
};

RenewalNote readRenewalNote()
{
    RenewalNote note;
    QFile file(RecordStoreCheck::renewalNotePath());
    if (!file.open(QIODevice::ReadOnly))
        return note;
    note.exists = true;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("problem="))
            note.problem = line.mid(8).toInt() == int(Problem::NotDatabase) ? Problem::NotDatabase : Problem::Malformed;
        else if (line.startsWith("kept="))
            note.kept = QFile::decodeName(line.mid(5));
    }
    return note;
}

void writeRenewalNote(Problem problem, const QString &kept)
{
    QDir().mkpath(QFileInfo(RecordStoreCheck::renewalNotePath()).absolutePath());
    QSaveFile file(RecordStoreCheck::renewalNotePath());
    const QByteArray text = "problem=" + QByteArray::number(int(problem)) + "\nkept=" + QFile::encodeName(kept) + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        qCWarning(lcStore).noquote() << "the renewal of the record store could not be noted:" << file.errorString();
}

const char *const kSides[] = {"-journal", "-wal", "-shm"};

// The sides of `path` that hold something for a reader of it: a journal or log with
// something in it, and the log's index beside such a log. An empty one (as opening the file
// to check it makes) holds nothing, and set aside with the file it only looks like more.
QList<const char *> sidesHoldingSomething(const QString &path)
{
    QList<const char *> holding;
    const QFileInfo log(path + QStringLiteral("-wal"));
    for (const char *side : kSides) {
        const QFileInfo info(path + QLatin1String(side));
        if (info.exists() && (side == std::string_view("-shm") ? log.exists() && log.size() > 0 : info.size() > 0))
            holding << side;
    }
    return holding;
}

void removeWithSides(const QString &path)
{
    QFile::remove(path);
    for (const char *side : kSides)
        QFile::remove(path + QLatin1String(side));
}

} // namespace

bool RecordStoreCheck::isDamage(int rc)
{
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

bool RecordStoreCheck::createFreshStore(const QString &path)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr)
              == SQLITE_OK;
    for (const auto &statements : {ZOVADBManager::tableStatements(), ZOVADBManager::indexStatements()})
        for (const char *sql : statements)
            ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = sqlite3_close(db) == SQLITE_OK && ok;
    return ok;
}

QString RecordStoreCheck::renewalNotePath()
{
    return QDir(AppPaths::library()).filePath(QStringLiteral("store-renewing"));
}

QString RecordStoreCheck::checkProgressNotePath()
{
    return QDir(AppPaths::library()).filePath(QStringLiteral("store-check-progress"));
}

int RecordStoreCheck::checkRunsCutShort()
{
    return StoreCheckProgress::read().runs;
}

void RecordStoreCheck::noteCheckRunStarted()
{
    StoreCheckProgress::noteRunStarted();
}

QString RecordStoreCheck::uncheckedNotePath()
{
    return QDir(AppPaths::library()).filePath(QStringLiteral("store-unchecked"));
}

void RecordStoreCheck::keepAsFoundUntilChecked(bool on)
{
    if (!on) {
        QFile::remove(uncheckedNotePath());
        return;
    }
    QDir().mkpath(QFileInfo(uncheckedNotePath()).absolutePath());
    QFile note(uncheckedNotePath());
    if (!note.open(QIODevice::WriteOnly) && UnwritableFolders::covers(note.fileName()))
        qCDebug(lcStore).noquote() << "the pending check of the record store could not be noted:" << note.errorString();
    else if (!note.isOpen())
        qCWarning(lcStore).noquote() << "the pending check of the record store could not be noted:" << note.errorString();
}

void RecordStoreCheck::noteRenewal(Problem problem, const QString &kept)
{
    writeRenewalNote(problem, kept);
}

RecordStoreCheck::Result RecordStoreCheck::keepAsideAndRenew(const QString &path, const QDateTime &now, Problem problem,
                                                             bool contentsChecked, const QString &replacement,
                                                             const StoreSalvage::Counts *salvage)
{
    StoreService::instance().closeConnections();
    const bool noted = readRenewalNote().exists;
    if (replacement.isEmpty()) {
        // Every row that reads goes into the new store, the renewal noted before the file goes
        // aside: a kill at any point leaves the next start to finish it.
        if (!noted)
            noteRenewal(problem);
        Result result = finishRenewal(path, now);
        result.contentsChecked = contentsChecked;
        return result;
    }
    const QString kept = RecordStoreCheck::damagedPath(path, now);
    // A renewal under way learns where its file goes before it goes there.
    if (noted)
        noteRenewal(problem, kept);
    if (!QFile::rename(path, kept)) {
        qCWarning(lcStore).noquote() << "the damaged record store" << path << "could not be moved aside";
        return {Outcome::NotKept, problem, QString(), contentsChecked};
    }
    // A journal or write-ahead log belongs to the file it was written for: the log holds
    // saves not yet copied into the file, and left beside a fresh store it would be read
    // into it.
    const QList<const char *> holding = sidesHoldingSomething(path);
    for (const char *side : kSides) {
        const QString from = path + QLatin1String(side);
        if (QFileInfo::exists(from) && !holding.contains(side)) {
            QFile::remove(from);
            continue;
        }
        if (QFileInfo::exists(from) && !QFile::rename(from, kept + QLatin1String(side))) {
            qCWarning(lcStore).noquote() << "could not move" << from << "beside the kept store; it is removed";
            QFile::remove(from);
        }
    }
    qCWarning(lcStore).noquote() << "the damaged record store was kept as" << kept << "- starting a new one";
    Result result{Outcome::Renewed, problem, kept, contentsChecked};
    result.salvaged = true;
    if (salvage) {
        result.readingsLost = salvage->readingsLost;
        result.recordingsLost = salvage->recordingsLost;
        result.otherRowsLost = salvage->otherRowsLost;
    }
    // Told until seen, from before the note goes.
    RenewalVerdict::keep(result);
    if (!QFile::rename(replacement, path)) {
        qCWarning(lcStore).noquote() << "the rows read from the damaged record store could not take its place";
        QFile::remove(replacement);
        result = Result{Outcome::Renewed, problem, kept, contentsChecked};
        RenewalVerdict::keep(result);
        if (!createTables(path, ZOVADBManager::Indexes::Build))
            qCWarning(lcStore).noquote() << "the new record store" << path << "could not get its tables";
    }
    if (noted)
        QFile::remove(renewalNotePath());
    return result;
}

RecordStoreCheck::Result RecordStoreCheck::finishRenewal(const QString &path, const QDateTime &now)
{
    RenewalNote note = readRenewalNote();
    const bool keptThere = !note.kept.isEmpty() && QFileInfo::exists(note.kept);
    if (keptThere && QFileInfo::exists(path)) {
        // Only the note was left: the new store had taken the file's place, and what it lost
        // was noted before.
        QFile::remove(renewalNotePath());
        Result done{Outcome::Renewed, note.problem, note.kept, true};
        done.salvaged = true;
        if (!RenewalVerdict::find(note.kept, &done))
            RenewalVerdict::keep(done);
        return done;
    }
    if (!keptThere) {
        if (!QFileInfo::exists(path)) {
            QFile::remove(renewalNotePath());
            return Result{Outcome::Absent, Problem::None, QString()};
        }
        // The damaged file is still in its place as the last run found it: aside it goes
        // before anything opens it (an opening would copy that run's log into it).
        if (note.kept.isEmpty())
            note.kept = damagedPath(path, now);
        noteRenewal(note.problem, note.kept);
        if (!QFile::rename(path, note.kept)) {
            qCWarning(lcStore).noquote() << "the damaged record store" << path << "could not be moved aside";
            return {Outcome::NotKept, note.problem, QString(), true};
        }
    }
    // Its log and the rest go with it; what a kill left of them beside an empty place belongs
    // to the kept file too.
    const QList<const char *> holding = sidesHoldingSomething(path);
    for (const char *side : kSides) {
        const QString from = path + QLatin1String(side);
        if (QFileInfo::exists(from) && (!holding.contains(side) || QFileInfo::exists(note.kept + QLatin1String(side))
                                        || !QFile::rename(from, note.kept + QLatin1String(side))))
            QFile::remove(from);
    }
    qCWarning(lcStore).noquote() << "the damaged record store was kept as" << note.kept
                                 << "- a new one gets every row that can still be read from it";
    const QString fresh = path + QStringLiteral(".renewing");
    removeWithSides(fresh);
    Result result{Outcome::Renewed, note.problem, note.kept, true};
    sqlite3 *kept = nullptr;
    // Reading it makes an empty log and its index beside a file that had none; they go again,
    // so that the kept file stands as it was set aside.
    QStringList madeSides;
    for (const char *side : {"-wal", "-shm"})
        if (!QFileInfo::exists(note.kept + QLatin1String(side)))
            madeSides << note.kept + QLatin1String(side);
    if (createFreshStore(fresh) && openForCheck(note.kept, SQLITE_OPEN_READWRITE, &kept)) {
        // Read with its log, which stays beside it as it was: no checkpoint on closing.
        sqlite3_db_config(kept, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        const StoreSalvage::Counts counts = StoreSalvage::copyReadable(kept, fresh);
        sqlite3_close(kept);
        for (const QString &made : std::as_const(madeSides))
            if (made.endsWith(QLatin1String("-shm")) || QFileInfo(made).size() == 0)
                QFile::remove(made);
        // A file nothing could be read from is told as the new, empty store it leaves.
        result.salvaged = counts.copied > 0;
        result.readingsLost = counts.readingsLost;
        result.recordingsLost = counts.recordingsLost;
        result.otherRowsLost = counts.otherRowsLost;
        // Told until seen, from before the new store takes the file's place.
        RenewalVerdict::keep(result);
        if (!QFile::rename(fresh, path))
            result = Result{Outcome::Renewed, note.problem, note.kept, true};
    }
    removeWithSides(fresh);
    if (!QFileInfo::exists(path)) {
        RenewalVerdict::keep(result);
        if (!createTables(path, ZOVADBManager::Indexes::Build))
            qCWarning(lcStore).noquote() << "the new record store" << path << "could not get its tables";
    }
    QFile::remove(renewalNotePath());
    return result;
}

bool RecordStoreCheck::indexesMissing(const QString &path)
{
    sqlite3 *db = nullptr;
    bool missing = false;
    if (openForCheck(path, SQLITE_OPEN_READONLY, &db))
        missing = !ZOVADBManager::indexesUpToDate(db);
    sqlite3_close(db);
    return missing;
}

QString RecordStoreCheck::damagedPath(const QString &path, const QDateTime &when)
{
    const QString base =
        path + QStringLiteral(".damaged-") + QLocale::c().toString(when, QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + QStringLiteral("-%1").arg(n);
    return candidate;
}

void RecordStoreCheck::Interrupt::cancel()
{
    m_cancelled = true;
    std::lock_guard lock(m_mutex);
    if (m_db)
        sqlite3_interrupt(m_db);
}

bool RecordStoreCheck::Interrupt::attachTo(sqlite3 *db)
{
    std::lock_guard lock(m_mutex);
    if (m_cancelled)
        return false;
    m_db = db;
    return true;
}

void RecordStoreCheck::Interrupt::detachFrom()
{
    std::lock_guard lock(m_mutex);
    m_db = nullptr;
}

bool RecordStoreCheck::busy(const QString &path, int timeoutMs)
{
    sqlite3 *db = nullptr;
    if (!openForCheck(path, SQLITE_OPEN_READWRITE, &db, timeoutMs))
        return false;
    // Taking the write lock and giving it back at once changes nothing in the file.
    const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        logFree(path);
    } else if (isBusy(rc))
        logBusy(path, db);
    sqlite3_close(db);
    return isBusy(rc);
}

RecordStoreCheck::Result RecordStoreCheck::check(const QString &path, const QDateTime &now, Depth depth)
{
    if (const RenewalNote note = readRenewalNote(); note.exists) {
        // Cut short while the rows were copied: where the file's first page reads, the window
        // uses the file meanwhile and does not wait for the copy. It stays in place as found,
        // and the whole-file check after the window finishes the renewal instead of reading
        // the file again. A file that does not read at all is renewed before the window.
        const bool copyLeft = QFileInfo::exists(path) && (note.kept.isEmpty() || !QFileInfo::exists(note.kept));
        if (depth == Depth::Header && copyLeft && StorePages(path).firstPageReads()) {
            qCWarning(lcStore).noquote() << "a renewal of the damaged record store cut short in the last run is"
                                         << "finished after the window; the file stays as found until then";
            keepAsFoundUntilChecked(true);
            return Result{Outcome::Sound, Problem::None, QString(), false};
        }
        Result finished;
        StoreService::instance().withStoreClosed([&] { finished = finishRenewal(path, now); });
        if (finished.outcome != Outcome::Absent)
            return finished;
    }
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return Result{Outcome::Absent, Problem::None, QString()};
    // A folder in its place is left to the documents check and the open, which report it.
    if (info.isDir())
        return Result{Outcome::Sound, Problem::None, QString()};

    // With every connection of the store service closed and its writer held: no save runs
    // on the file while it is checked, set aside or renewed.
    Result result;
    StoreService::instance().withStoreClosed([&] { result = checkClosed(path, now, depth); });
    return result;
}

RecordStoreCheck::Result RecordStoreCheck::checkClosed(const QString &path, const QDateTime &now, Depth depth)
{
    QString reason;
    if (const Problem problem = writeProblem(path); problem != Problem::None) {
        qCWarning(lcStore).noquote() << "the record store" << path << "cannot be written; recordings cannot be saved";
        return Result{Outcome::Unwritable, problem, QString()};
    }
    const Result busyResult{Outcome::Busy, Problem::Busy, QString()};
    // Before the window nobody waits for another program: a held store is told with the
    // window up, and its check goes on after it once the store is free (StoreUpkeep's busy step).
    const int busyWaitMs = depth == Depth::Header ? 0 : BusyTimeoutMs;
    if (busy(path, busyWaitMs))
        return busyResult;
    // The journal proven before the checks read the file: without shared memory maps a file
    // left in write-ahead-log mode cannot be read at all.
    DB::settleJournal(path);
    Problem problem = Problem::None;
    bool contentsChecked = false;
    if (depth == Depth::Header) {
        // The whole-file check and an older store's index build come after the window, for
        // a store that lacks some of our tables too: they are added on a connection the
        // service opened with the check pending, so the file stays as found until it is read.
        problem = schemaProblem(path, &reason);
        if (problem == Problem::None)
            problem = sizeProblem(path);
    } else {
        problem = integrityProblem(path, &reason);
        contentsChecked = problem != Problem::Unreadable;
    }
    // A lock taken by another program between the steps reads like damage to them.
    if (problem == Problem::Busy || (problem != Problem::None && busy(path, busyWaitMs)))
        return busyResult;
    if (problem == Problem::Unreadable)
        return Result{Outcome::Unwritable, problem, QString(), false, reason};
    if (problem != Problem::None)
        return keepAsideAndRenew(path, now, problem, contentsChecked);
    // A view, index or trigger under one of our tables' names, or tables that cannot be made:
    // not damage, and the user's file stays exactly as it is.
    if (tableNameTaken(path) || !createTables(path, ZOVADBManager::Indexes::TablesOnly)) {
        qCWarning(lcStore).noquote() << "the record store" << path << "cannot get its tables; it is left as it is";
        return Result{Outcome::Unwritable, Problem::Tables, QString(), contentsChecked};
    }
    return Result{Outcome::Sound, Problem::None, QString(), contentsChecked};
}

RecordStoreCheck::Result RecordStoreCheck::checkContents(const QString &path, const QDateTime &now, Interrupt *interrupt,
                                                         const Renew &renew)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return Result{info.exists() ? Outcome::Sound : Outcome::Absent, Problem::None, QString(), true};
    // On a read-only connection the store service opens for it, beside its own: the whole
    // file is read in chunks, each a read of its own, and the user's writes go first.
    bool interrupted = false;
    QString reason;
    StoreService &service = StoreService::instance();
    const quint64 seen = service.renewals();
    // A renewal cut short in an earlier run (left for after the window by check()) is
    // finished, its file not read whole again first.
    if (const RenewalNote note = readRenewalNote(); note.exists) {
        if (renew)
            return renew(note.problem, seen);
        Result finished;
        service.withStoreClosed([&] { finished = finishRenewal(path, now); });
        return finished;
    }
    const auto open = [&service, &seen]() -> sqlite3 * {
        sqlite3 *db = service.openCheckConnection(BusyTimeoutMs);
        // A renewal that replaces the file ends the check of it.
        if (db)
            sqlite3_progress_handler(
                db, 1000,
                [](void *seen) { return StoreService::instance().renewals() != *static_cast<const quint64 *>(seen) ? 1 : 0; },
                const_cast<quint64 *>(&seen));
        return db;
    };
    const Problem problem = integrityProblem(path, open(), &reason, interrupt, &interrupted, true, open);
    if (service.renewals() != seen) {
        qCInfo(lcStore) << "the record store was renewed while it was checked; the check of the old file ends";
        return Result{Outcome::Sound, Problem::None, QString(), false};
    }
    if (interrupted)
        return Result{Outcome::Sound, Problem::None, QString(), false};
    if (problem == Problem::None)
        return Result{Outcome::Sound, Problem::None, QString(), true};
    if (problem == Problem::Busy)
        return Result{Outcome::Busy, Problem::Busy, QString(), false};
    if (problem == Problem::Unreadable)
        return Result{Outcome::Unwritable, problem, QString(), false, reason};
    if (renew)
        return renew(problem, seen);
    return keepAsideAndRenew(path, now, problem, true);
}
