/*
 * Reads a SQLite store from end to end in parts, so that the work can be stopped and resumed.
 * run() lists the tables, loads the kept progress, then sweeps over the parts until a sweep finds
 * nothing left to read. Each part goes through step(), which lets writers go first, and attempt(),
 * which repeats a read that met a passing lock; the chunk readers move a key forward and
 * StoreCheckProgress records it. A retry can replace the connection, so the readers take m_db
 * afresh at each call.
 */
#include "StoreCheckPass.h"

#include "Logging.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

#include <limits>
#include <mutex>
#include <thread>

#include <sys/stat.h>

namespace {

std::mutex watchMutex;
StoreCheckPass::StepWatch stepWatch;

QByteArray quoted(const QByteArray &name)
{
    // A quote inside the name is doubled, so that the name stays one identifier: a"b becomes
    // "a""b".
    return '"' + QByteArray(name).replace('"', "\"\"") + '"';
}

// The file the progress is about: a file put in its place (a renewal, a copy) is read from
// its beginning.
QByteArray fileIdentity(const QString &path)
{
    struct stat st = {};
    // A file that cannot be examined gives an empty identity. Device 16 and inode 42 give "16:42",
    // which a write in place leaves as it was.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino));
}

// Statements of the check answer SQLite's extended code when they fail.
int failure(sqlite3 *db)
{
    // Callers come here after something failed, so a connection that reports no error still gets a
    // failure code: SQLITE_OK would count the part as read.
    const int rc = sqlite3_extended_errcode(db);
    return rc == SQLITE_OK ? SQLITE_ERROR : rc;
}

StoreCheckProgress::Value valueOf(sqlite3_stmt *row, int column)
{
    StoreCheckProgress::Value v;
    // The type is asked before any value, because SQLite leaves it undefined once a read has
    // converted the column.
    v.type = sqlite3_column_type(row, column);
    switch (v.type) {
    case SQLITE_INTEGER:
        v.integer = sqlite3_column_int64(row, column);
        break;
    case SQLITE_FLOAT:
        v.real = sqlite3_column_double(row, column);
        break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        // The pointer is fetched before the length, the order SQLite asks for. The bytes are then
        // copied, since the next step of the statement frees its buffer.
        const void *data = v.type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_column_text(row, column))
                                                 : sqlite3_column_blob(row, column);
        v.bytes = QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(row, column));
        break;
    }
    default:
        break;
    }
    return v;
}

void bind(sqlite3_stmt *query, int at, const StoreCheckProgress::Value &v)
{
    switch (v.type) {
    case SQLITE_INTEGER:
        sqlite3_bind_int64(query, at, v.integer);
        break;
    case SQLITE_FLOAT:
        sqlite3_bind_double(query, at, v.real);
        break;
    case SQLITE_TEXT:
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the statement does not depend on the
        // key it was bound from.
        sqlite3_bind_text(query, at, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
        break;
    case SQLITE_BLOB:
        sqlite3_bind_blob(query, at, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
        break;
    default:
        sqlite3_bind_null(query, at);
    }
}

// Steps `query` to its end (every column of each row is read as it is answered), keeping the
// key of the last row (its first `keyColumns` columns); `rows` counts them.
int readAll(sqlite3 *db, sqlite3_stmt *query, int keyColumns, StoreCheckProgress::Key *last, int *rows)
{
    int rc = SQLITE_OK;
    // `last` changes only when a row arrives, so a read that answers none leaves the key where it
    // was. `rows` is added to, not reset, which lets indexChunk() count over several statements.
    while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
        ++*rows;
        last->clear();
        for (int c = 0; c < keyColumns; ++c)
            *last << valueOf(query, c);
    }
    return rc == SQLITE_DONE ? SQLITE_OK : failure(db);
}

} // namespace

StoreCheckPass::StoreCheckPass(sqlite3 *db, const QString &path, Hooks hooks)
    : m_db(db), m_path(path), m_hooks(std::move(hooks))
{
}

void StoreCheckPass::setStepWatch(StepWatch watch)
{
    std::lock_guard lock(watchMutex);
    stepWatch = std::move(watch);
}

// Only the first row is taken: it holds "ok" or the first problem found, and that text stays in
// `answer`.
int StoreCheckPass::quickCheck(sqlite3 *db, const QByteArray &sql, QByteArray *answer)
{
    sqlite3_stmt *check = nullptr;
    int rc = SQLITE_OK;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &check, nullptr) != SQLITE_OK) {
        rc = failure(db);
    } else if (sqlite3_step(check) == SQLITE_ROW) {
        *answer = reinterpret_cast<const char *>(sqlite3_column_text(check, 0));
        if (*answer != "ok")
            rc = SQLITE_CORRUPT;
    } else {
        rc = failure(db);
    }
    sqlite3_finalize(check);
    return rc;
}

int StoreCheckPass::run(QByteArray *answer)
{
    // This setting belongs to the connection, not to the file, which is why attempt() makes it
    // again after a reopen.
    sqlite3_exec(m_db, "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr);
    QList<QByteArray> tables;
    const auto listTables = [this, &tables](StoreCheckProgress::Key *, bool *) {
        // attempt() may call this again after a lock, so names from a reading cut short are
        // dropped first.
        tables.clear();
        sqlite3_stmt *query = nullptr;
        if (sqlite3_prepare_v2(m_db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &query,
                               nullptr)
            != SQLITE_OK)
            return failure(m_db);
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(query)) == SQLITE_ROW)
            tables << QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(query, 0)));
        sqlite3_finalize(query);
        return rc == SQLITE_DONE ? SQLITE_OK : failure(m_db);
    };
    if (const int rc = attempt(listTables); rc != SQLITE_OK)
        return rc;

    m_progress = StoreCheckProgress::begin(fileIdentity(m_path), m_path);
    // Finished parts and parts stopped midway both count: three done and one with a key make 4.
    m_before = int(m_progress.done.size() + m_progress.at.size());
    if (m_before > 0)
        qCInfo(lcStore).noquote() << "the record store's check goes on where the last run left it:" << m_before
                                  << "parts were read before";

    // Makes the read of a part that has no key to go on from: a quick check of one table, finished
    // only when it answers "ok".
    const auto wholeCheck = [this, answer](const QByteArray &table) {
        return [this, answer, table](StoreCheckProgress::Key *, bool *finished) {
            const int rc = quickCheck(m_db, "PRAGMA quick_check(" + quoted(table) + ')', answer);
            *finished = rc == SQLITE_OK;
            return rc;
        };
    };
    // Until a sweep finds every part read: the writer's changes send parts back meanwhile.
    for (bool read = true; read;) {
        // One step anywhere earns another sweep; a sweep without any leaves this false and ends
        // the loop.
        read = false;
        // The schema table does not list itself, so it is a part of its own, read ahead of the
        // others.
        if (!m_progress.done.contains("sqlite_master")) {
            read = true;
            if (const int rc = step("sqlite_master", wholeCheck("sqlite_master")); rc != SQLITE_OK)
                return rc;
        }
        for (const QByteArray &table : tables) {
            const QByteArray whole = table + "/*";
            if (m_progress.done.contains(whole))
                continue;
            QList<Index> indexes;
            bool chunked = false;
            // Asked again at each sweep, as the table may have grown since. No key is passed, so
            // attempt() uses scratch ones.
            if (const int rc = attempt([&](StoreCheckProgress::Key *, bool *) {
                    return readInChunks(table, &indexes, &chunked);
                });
                rc != SQLITE_OK)
                return rc;
            if (!chunked) {
                read = true;
                while (!m_progress.done.contains(whole))
                    if (const int rc = step(whole, wholeCheck(table)); rc != SQLITE_OK)
                        return rc;
                continue;
            }
            while (!m_progress.done.contains(table)) {
                read = true;
                if (const int rc = step(table, [this, &table](StoreCheckProgress::Key *key, bool *finished) {
                        return rowsChunk(table, key, finished);
                    });
                    rc != SQLITE_OK)
                    return rc;
            }
            // Reading the rows by rowid does not go through the index pages, so each index is read
            // on its own.
            for (const Index &index : indexes) {
                const QByteArray part = table + '/' + index.name;
                while (!m_progress.done.contains(part)) {
                    read = true;
                    if (const int rc = step(part, [this, &table, &index](StoreCheckProgress::Key *key, bool *finished) {
                            return indexChunk(table, index, key, finished);
                        });
                        rc != SQLITE_OK)
                        return rc;
                }
            }
        }
    }
    return SQLITE_OK;
}

bool StoreCheckPass::transient(int rc)
{
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517, gives 517 &
    // 0xff = 5, SQLITE_BUSY. Among I/O errors only the four shared memory codes count as passing;
    // a plain read error is answered at once.
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || rc == SQLITE_IOERR_SHMOPEN || rc == SQLITE_IOERR_SHMSIZE
           || rc == SQLITE_IOERR_SHMLOCK || rc == SQLITE_IOERR_SHMMAP;
}

int StoreCheckPass::attempt(const std::function<int(StoreCheckProgress::Key *, bool *)> &read,
                            StoreCheckProgress::Key *key, bool *finished)
{
    StoreCheckProgress::Key scratchKey;
    bool scratchFinished = false;
    // A failed read may have moved `key` part of the way, so each new try starts the chunk again
    // from this copy.
    const StoreCheckProgress::Key from = key ? *key : StoreCheckProgress::Key();
    QElapsedTimer unexplained;
    for (;;) {
        // Own writes are asked about before and after the read, and the change count is compared,
        // so that a write that began or ended meanwhile still explains the lock.
        const bool ownBefore = m_hooks.ownWrites && m_hooks.ownWrites();
        const quint64 changes = StoreCheckProgress::changesNoted();
        if (m_hooks.reading)
            m_hooks.reading(true);
        if (key)
            *key = from;
        const int rc = read(key ? key : &scratchKey, finished ? finished : &scratchFinished);
        if (m_hooks.reading)
            m_hooks.reading(false);
        if (!transient(rc))
            return rc;
        // A lock, or the file met while an opening of this app proves its journal (a moment in
        // the write-ahead log, whose shared memory a file system without maps refuses): this
        // app's own work, so the check waits for it and reads the chunk again, never telling
        // the file unreadable. Only a hold nothing of ours explains, past a while, goes back.
        const bool own = ownBefore || (m_hooks.ownWrites && m_hooks.ownWrites())
                         || StoreCheckProgress::changesNoted() != changes;
        if (!unexplained.isValid())
            qCDebug(lcStore).noquote() << "the record store's check waits:" << sqlite3_errstr(rc)
                                       << "- it reads that part again shortly";
        // Any sign of own work restarts the clock, so patience runs out only after a stretch of
        // answers nothing explains: 3000 ms for a lock, 30000 ms for the shared memory errors. The
        // first such answer only starts the clock.
        if (own || !unexplained.isValid())
            unexplained.start();
        else if (unexplained.hasExpired((rc & 0xff) == SQLITE_IOERR ? SwitchPatienceMs : PatienceMs))
            return rc;
        // A connection that met the file in the write-ahead log keeps it open there, and with it
        // a lock that keeps this app's opening from putting the file back: it lets go of it.
        if ((rc & 0xff) == SQLITE_IOERR && m_hooks.reopen) {
            // The readers finalise their statements before they return, so none is left on the old
            // connection. When no new one opens, m_db stays null and db() answers that.
            m_db = m_hooks.reopen(m_db);
            if (!m_db)
                return SQLITE_CANTOPEN;
            sqlite3_exec(m_db, "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr);
        }
        if (m_hooks.giveWay)
            m_hooks.giveWay();
        // The 25 ms pause is slept in five steps of 5 ms, with the stop asked before each, so a
        // quit does not wait for all of it.
        for (int waited = 0; waited < RetryPauseMs; waited += 5) {
            if (m_hooks.stop && m_hooks.stop())
                return SQLITE_INTERRUPT;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

int StoreCheckPass::step(const QByteArray &part, const std::function<int(StoreCheckProgress::Key *, bool *)> &read)
{
    // The watch is copied under the mutex but called outside it: a watch that sets another would
    // otherwise lock the same mutex twice.
    StepWatch watch;
    {
        std::lock_guard lock(watchMutex);
        watch = stepWatch;
    }
    if (watch)
        watch([this] { return m_hooks.stop && m_hooks.stop(); });
    // Asked after the watch, so that a stop raised there ends the run before this step reads
    // anything.
    if (m_hooks.stop && m_hooks.stop())
        return SQLITE_INTERRUPT;
    // The user's saves go first, on every journal: between chunks the check holds no lock.
    if (m_hooks.giveWay)
        m_hooks.giveWay();
    // Taken before the read, so advance() gets a count older than any change noted while the chunk
    // was being read.
    const quint64 since = StoreCheckProgress::changesNoted();
    // A part not yet begun gets an empty key, which the chunk readers take as the beginning.
    StoreCheckProgress::Key key = m_progress.at.value(part);
    bool finished = false;
    // A failed or stopped read returns before advance(), so the recorded progress never covers a
    // chunk that was not read to its end.
    if (const int rc = attempt(read, &key, &finished); rc != SQLITE_OK)
        return rc;
    m_progress = StoreCheckProgress::advance(part, since, key, finished);
    return SQLITE_OK;
}

int StoreCheckPass::readInChunks(const QByteArray &table, QList<Index> *indexes, bool *chunked)
{
    // A table without a rowid, or too small to be worth it, is read whole. Its first and last
    // rows are one seek each. A lock met meanwhile is answered, so that a large table is not
    // read whole for it.
    *chunked = false;
    indexes->clear();
    qint64 ends[2] = {0, 0};
    for (int end = 0; end < 2; ++end) {
        sqlite3_stmt *query = nullptr;
        const QByteArray sql =
            "SELECT rowid FROM " + quoted(table) + " ORDER BY rowid" + (end == 0 ? "" : " DESC") + " LIMIT 1";
        const bool found = sqlite3_prepare_v2(m_db, sql.constData(), -1, &query, nullptr) == SQLITE_OK
                           && sqlite3_step(query) == SQLITE_ROW;
        if (found)
            ends[end] = sqlite3_column_int64(query, 0);
        sqlite3_finalize(query);
        // An empty table, one without a rowid or a failed seek leaves `chunked` false, and the
        // quick check then reads the table whole. A lock is answered instead, for attempt() to
        // retry.
        if (!found)
            return transient(sqlite3_extended_errcode(m_db)) ? sqlite3_extended_errcode(m_db) : SQLITE_OK;
    }
    // The span of rowids is compared, not the number of rows. With chunks of 1000, rowids 1 to
    // 3999 span 3998 and are read whole, while 1 to 4001 span 4000 and go on to chunks. Doubles
    // keep the subtraction from overflowing at the ends of the 64-bit range.
    if (double(ends[1]) - double(ends[0]) < 4.0 * StoreCheckProgress::chunkRows())
        return SQLITE_OK;
    *chunked = indexesOf(m_db, table, indexes);
    // indexesOf() answers false both for an index it cannot use and for a lock; only the lock is
    // worth another try.
    if (!*chunked && transient(sqlite3_extended_errcode(m_db)))
        return sqlite3_extended_errcode(m_db);
    return SQLITE_OK;
}

bool StoreCheckPass::indexesOf(sqlite3 *db, const QByteArray &table, QList<Index> *indexes)
{
    sqlite3_stmt *query = nullptr;
    // The list is read to its end first, since `query` is used again for each index below.
    QList<QPair<QByteArray, bool>> listed; // name, partial
    // A list that could not be read (a lock met) is not an empty one: the table is then read
    // whole, its indexes with it.
    int rc = sqlite3_prepare_v2(db, "PRAGMA index_list(" + quoted(table) + ')', -1, &query, nullptr);
    if (rc == SQLITE_OK)
        while ((rc = sqlite3_step(query)) == SQLITE_ROW)
            listed << qMakePair(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(query, 1))),
                                sqlite3_column_int(query, 4) != 0);
    sqlite3_finalize(query);
    if (rc != SQLITE_DONE)
        return false;
    for (const auto &[name, partial] : listed) {
        Index index{name, {}, {}};
        bool plain = true;
        if (sqlite3_prepare_v2(db, "PRAGMA index_xinfo(" + quoted(name) + ')', -1, &query, nullptr) != SQLITE_OK)
            plain = false;
        while (plain && sqlite3_step(query) == SQLITE_ROW) {
            if (sqlite3_column_int(query, 5) == 0)
                continue; // the rowid, after the key
            const QByteArray collation = reinterpret_cast<const char *>(sqlite3_column_text(query, 4));
            // A column number below zero is the rowid or an expression, not a named column. With
            // one of these, a descending column or another collation, resuming by "greater than
            // the last key" would not follow the index's order.
            if (sqlite3_column_int(query, 1) < 0 || sqlite3_column_int(query, 3) != 0
                || collation.compare("BINARY", Qt::CaseInsensitive) != 0)
                plain = false;
            else
                index.columns << quoted(reinterpret_cast<const char *>(sqlite3_column_text(query, 2)));
        }
        sqlite3_finalize(query);
        // SQLite accepts INDEXED BY on a partial index only when the query's own WHERE implies the
        // index's condition, so indexChunk() needs its text.
        if (partial && plain) {
            plain = false;
            if (sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?", -1, &query,
                                   nullptr)
                    == SQLITE_OK
                && sqlite3_bind_text(query, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT) == SQLITE_OK
                && sqlite3_step(query) == SQLITE_ROW) {
                // Takes what follows the last WHERE: "CREATE INDEX i ON t(a) WHERE a > 0" gives "a
                // > 0". The dot matches line breaks too, as the stored text may run over several
                // lines.
                static const QRegularExpression where(QStringLiteral("\\bWHERE\\b(?!.*\\bWHERE\\b)(.*)$"),
                                                      QRegularExpression::CaseInsensitiveOption
                                                          | QRegularExpression::DotMatchesEverythingOption);
                const QRegularExpressionMatch m =
                    where.match(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(query, 0))));
                if (m.hasMatch()) {
                    index.where = m.captured(1).trimmed().toUtf8();
                    plain = !index.where.isEmpty();
                }
            }
            sqlite3_finalize(query);
        }
        // One index that does not fit gives up the whole list. Entries added before it stay in
        // `indexes`, so they count only when the answer is true.
        if (!plain || index.columns.isEmpty())
            return false;
        // The rowid makes each key unique. Of two rows with the value 5 and rowids 8 and 9, a
        // chunk that ended at (5, 8) goes on with (5, 9) instead of passing over the equal value.
        index.columns << "rowid";
        *indexes << index;
    }
    // Sorted so that the order of the parts does not depend on how SQLite lists the indexes.
    std::sort(indexes->begin(), indexes->end(), [](const Index &a, const Index &b) { return a.name < b.name; });
    return true;
}

// Goes through every matching row and keeps the least key: (7, 101) and then (3, 102) leave (3,
// 102).
bool StoreCheckPass::firstKeyFrom(sqlite3 *db, const QByteArray &table, const Index &index, qint64 rowid,
                                  StoreCheckProgress::Key *key)
{
    const QByteArray sql = "SELECT " + index.columns.join(", ") + " FROM " + quoted(table) + " WHERE rowid >= ?"
                           + (index.where.isEmpty() ? QByteArray() : " AND (" + index.where + ')');
    sqlite3_stmt *query = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &query, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_int64(query, 1, rowid);
    key->clear();
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
        StoreCheckProgress::Key row;
        for (int c = 0; c < index.columns.size(); ++c)
            row << valueOf(query, c);
        if (key->isEmpty() || StoreCheckProgress::compare(row, *key) < 0)
            *key = row;
    }
    sqlite3_finalize(query);
    // Only a scan that reached its end counts, since a lesser key could still follow where it
    // broke off.
    return rc == SQLITE_DONE;
}

int StoreCheckPass::rowsChunk(const QByteArray &table, StoreCheckProgress::Key *key, bool *finished)
{
    const int limit = StoreCheckProgress::chunkRows();
    // The rowid comes first so that readAll() can take it as a key of one column. The parameters
    // are numbered because the limit, ?1, is bound whether or not the condition with ?2 is there.
    const QByteArray sql = "SELECT rowid, * FROM " + quoted(table) + (key->isEmpty() ? "" : " WHERE rowid > ?2")
                           + " ORDER BY rowid LIMIT ?1";
    sqlite3_stmt *query = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &query, nullptr) != SQLITE_OK)
        return failure(m_db);
    sqlite3_bind_int(query, 1, limit);
    if (!key->isEmpty())
        bind(query, 2, key->first());
    int rows = 0;
    // A full chunk is not known to be the last: with a limit of 1000, a table of 2000 rows takes a
    // third read, which answers no row and finishes the part.
    const int rc = readAll(m_db, query, 1, key, &rows);
    sqlite3_finalize(query);
    *finished = rows < limit;
    return rc;
}

int StoreCheckPass::indexChunk(const QByteArray &table, const Index &index, StoreCheckProgress::Key *key,
                               bool *finished)
{
    const int limit = StoreCheckProgress::chunkRows();
    const qsizetype width = index.columns.size();
    // INDEXED BY makes the prepare fail rather than let SQLite reach the rows another way. The "1"
    // stands in for a missing condition, so that the levels below can be added with AND.
    const QByteArray head = "SELECT " + index.columns.join(", ") + " FROM " + quoted(table) + " INDEXED BY "
                            + quoted(index.name) + " WHERE " + (index.where.isEmpty() ? "1" : '(' + index.where + ')');
    QByteArray order = " ORDER BY ";
    for (qsizetype c = 1; c <= width; ++c)
        order += (c > 1 ? ", " : "") + QByteArray::number(c);
    order += " LIMIT ?";
    // From the key reached: the entries after it in the index's order, as one seek each: the
    // same first columns and a greater next one, from the last column to the first.
    const StoreCheckProgress::Key from = *key;
    QList<QByteArray> levels;
    // No key yet, or one of another width than the index, means a single level without a
    // condition: the index from its first entry.
    if (from.size() != width) {
        levels << QByteArray();
    } else {
        // For columns a, b, rowid and the key (5, NULL, 12) the levels are: a IS 5, b IS NULL,
        // rowid > 12; then a IS 5, b IS NOT NULL; then a > 5. IS matches a NULL where = would not,
        // and NULL sorts first in SQLite, so whatever is not NULL comes after it.
        for (qsizetype level = width - 1; level >= 0; --level) {
            QByteArray condition;
            for (qsizetype c = 0; c < level; ++c)
                condition += " AND " + index.columns[c] + " IS ?";
            condition += " AND " + index.columns[level]
                         + (from[level].type == SQLITE_NULL ? QByteArray(" IS NOT NULL") : QByteArray(" > ?"));
            levels << condition;
        }
    }
    int rows = 0;
    // The levels follow the index's order, so the last row read is the furthest key. Each gets
    // what is left of the chunk: with a limit of 1000, 300 rows from the first leave LIMIT 700 for
    // the second.
    for (qsizetype l = 0; l < levels.size() && rows < limit; ++l) {
        sqlite3_stmt *query = nullptr;
        if (sqlite3_prepare_v2(m_db, (head + levels[l] + order).constData(), -1, &query, nullptr) != SQLITE_OK)
            return failure(m_db);
        int at = 1;
        if (!levels[l].isEmpty()) {
            // Undoes the order the levels were built in: with a width of 3, l = 0 is level 2.
            // Values are bound as the text asks for them, and a NULL at this level has no
            // parameter, so `at` then already points to the limit.
            const qsizetype level = width - 1 - l;
            for (qsizetype c = 0; c < level; ++c)
                bind(query, at++, from[c]);
            if (from[level].type != SQLITE_NULL)
                bind(query, at++, from[level]);
        }
        sqlite3_bind_int(query, at, limit - rows);
        const int rc = readAll(m_db, query, int(width), key, &rows);
        sqlite3_finalize(query);
        if (rc != SQLITE_OK)
            return rc;
    }
    *finished = rows < limit;
    return SQLITE_OK;
}
