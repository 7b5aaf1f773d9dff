/*
 * Stores hits and properties in an SQLite database and lets callers work on them as objects whose
 * changes wait in memory until save(). A thread gets its own connection and its own set of pending
 * inserts, edits and deletions, so unsaved work is seen only by the thread that made it. Reads
 * merge the stored rows with that pending state; save() checks the objects and writes them in one
 * transaction. A further connection, the coordinator, creates the tables and stays open for the
 * life of the store. An object has id 0 until a commit gives it a row id.
 */
#include "GAIDataStore.h"

#include "GAIConstants.h"
#include "GAILog.h"
#include "Logging.h"
#include "SqliteJournal.h"

#include <QFile>
#include <QSet>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>

// The code beside this domain is SQLite's own result code when opening the store fails, and one of
// the store's own codes for later operations, validation and saving.
const QString GAIDataStore::ErrorDomain = QStringLiteral("GAISQLiteErrorDomain");

// One thread's connection with its unsaved work. It has no lock of its own, because
// contextForThread() hands it only to the thread it was made for. The two maps make repeated
// fetches of a row return the same object, so edits to it are not lost or doubled.
struct GAIDataStore::Context
{
    sqlite3 *db = nullptr;
    // New objects, still with id 0 and without a row. Their order here is the order in which
    // write() inserts them.
    QList<std::shared_ptr<GAIHit>> insertedHits;
    QList<std::shared_ptr<GAIProperty>> insertedProperties;
    QHash<qint64, std::shared_ptr<GAIHit>> hits; // stored rows handed out, by id
    QHash<qint64, std::shared_ptr<GAIProperty>> properties;
    // Ids of stored rows to delete at the next save. Until then the rows are still in the file, so
    // reads have to skip them.
    QSet<qint64> deletedHits;
    QSet<qint64> deletedProperties;

    // SQLite refuses to close a connection that still has unfinalized statements; Statement
    // objects are locals of the store's methods, so they are gone by now. Closing a null handle
    // does nothing.
    ~Context() { sqlite3_close(db); }
};

namespace {

// Holds a prepared statement for the length of a scope and finalizes it at the end. If preparing
// fails the handle stays null and step() reports SQLITE_ERROR, so callers need to check only the
// result of step(). Parameters count from 1, result columns from 0.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql) : m_db(db) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    bool ok() const { return m_stmt != nullptr; }
    sqlite3_stmt *get() const { return m_stmt; }
    void bind(int i, qint64 v) { sqlite3_bind_int64(m_stmt, i, v); }
    void bind(int i, double v) { sqlite3_bind_double(m_stmt, i, v); }
    void bind(int i, const QString &v)
    {
        const QByteArray utf8 = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once; the local array is gone before
        // step() runs.
        sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bindBlob(int i, const QByteArray &v) { sqlite3_bind_blob(m_stmt, i, v.constData(), int(v.size()), SQLITE_TRANSIENT); }
    void bindNull(int i) { sqlite3_bind_null(m_stmt, i); }
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    // Copies the text, since SQLite's pointer lasts only until the next step. A NULL column gives
    // a null string; where NULL must be told from empty, callers ask isNull() first.
    QString text(int i) const { return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i))); }
    bool isNull(int i) const { return sqlite3_column_type(m_stmt, i) == SQLITE_NULL; }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// Joins the caller's code with SQLite's message. The message describes the latest call on the
// connection, so this must run before any rollback or close. A null handle means SQLite could not
// even allocate the connection.
GAIError sqliteError(sqlite3 *db, int code)
{
    return GAIError::inDomain(GAIDataStore::ErrorDomain, code, QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"));
}

void hand(GAIError *slot, const GAIError &error)
{
    if (slot)
        *slot = error;
}

// Setting the version is a real write: a file that cannot be written fails to open.
const char *const schema = "PRAGMA user_version=1;"
                           "CREATE TABLE IF NOT EXISTS GAIHit(id INTEGER PRIMARY KEY AUTOINCREMENT, timestamp REAL,"
                           " parametersData BLOB, dispatchUrl TEXT, gaiVersion TEXT);"
                           "CREATE INDEX IF NOT EXISTS GAIHit_timestamp ON GAIHit(timestamp);"
                           "CREATE INDEX IF NOT EXISTS GAIHit_dispatchUrl ON GAIHit(dispatchUrl);"
                           "CREATE INDEX IF NOT EXISTS GAIHit_gaiVersion ON GAIHit(gaiVersion);"
                           "CREATE TABLE IF NOT EXISTS GAIProperty(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT,"
                           " string TEXT, number INTEGER, gaiVersion TEXT);"
                           "CREATE INDEX IF NOT EXISTS GAIProperty_name ON GAIProperty(name);"
                           "CREATE INDEX IF NOT EXISTS GAIProperty_gaiVersion ON GAIProperty(gaiVersion);";

// write() dereferences the timestamp and the address without asking, so both must be set. An
// address that is set but empty passes.
bool validHit(const GAIHit &hit)
{
    return hit.timestamp() && !hit.parametersData().isEmpty() && hit.dispatchUrl() && !hit.gaiVersion().isEmpty();
}

// The string and the number may both be missing; they are then stored as NULL.
bool validProperty(const GAIProperty &property)
{
    return !property.name().isEmpty() && !property.gaiVersion().isEmpty();
}

} // namespace

// Only builds the URI; open() does the work. An empty path means a database in memory, numbered so
// that two such stores do not share data: the first is gai-memory-1. The shared cache is what lets
// the coordinator and the thread connections see the same memory database.
GAIDataStore::GAIDataStore(const QString &path) : m_path(path)
{
    static std::atomic<int> memoryStores{0};
    // Escapes everything in the path that a URI would read as syntax, keeping the slashes: "/a
    // b/q?.sql" becomes "file:/a%20b/q%3F.sql".
    m_uri = path.isEmpty() ? QStringLiteral("file:gai-memory-%1?mode=memory&cache=shared").arg(++memoryStores)
                           : QStringLiteral("file:") + QString::fromUtf8(QUrl::toPercentEncoding(path, "/"));
}

// Unsaved changes are dropped. No lock is taken, so no thread may still be inside a method. The
// coordinator closes last, because a memory database exists only while a connection to it is open.
GAIDataStore::~GAIDataStore()
{
    m_contexts.clear();
    sqlite3_close(m_coordinator);
}

std::unique_ptr<GAIDataStore> GAIDataStore::dataStoreWithPath(const QString &path, GAIError *error)
{
    std::unique_ptr<GAIDataStore> store(new GAIDataStore(path));
    if (!store->open(error))
        return nullptr;
    return store;
}

std::unique_ptr<GAIDataStore> GAIDataStore::inMemoryDataStoreWithError(GAIError *error)
{
    return dataStoreWithPath(QString(), error);
}

// Opens the coordinator and creates what is missing of the tables. On failure the store is left
// without a coordinator, and dataStoreWithPath() then returns null.
bool GAIDataStore::open(GAIError *error)
{
    // The journal proven once the file exists, before any connection of ours uses it.
    if (!m_path.isEmpty()) {
        SqliteJournal::settle(m_path, lcAnalytics(), "the analytics store",
                              [](sqlite3 *db) { sqlite3_busy_timeout(db, BusyTimeoutMs); });
    }
    // Only this connection may create the file; the thread connections open without
    // SQLITE_OPEN_CREATE and so rely on the tables made here. NOMUTEX leaves out SQLite's own
    // locking, so a connection must not be used by two threads at once.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(m_uri.toUtf8().constData(), &m_coordinator, flags, nullptr);
    if (rc == SQLITE_OK) {
        // Set before the schema runs, since the schema writes and may have to wait for another
        // connection's lock.
        sqlite3_busy_timeout(m_coordinator, BusyTimeoutMs);
        rc = sqlite3_exec(m_coordinator, schema, nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK)
        return true;
    const GAIError failure = sqliteError(m_coordinator, rc);
    // Handed to the caller, who tells it once.
    if (m_path.isEmpty())
        GAI_DEBUG(QStringLiteral("Error opening in-memory database: %1").arg(failure.toString()));
    else
        GAI_DEBUG(QStringLiteral("Error opening database with path %1: %2").arg(m_path, failure.toString()));
    hand(error, failure);
    // SQLite usually returns a handle even when opening fails, and it has to be closed. The error
    // was copied before, as its message belongs to this connection.
    sqlite3_close(m_coordinator);
    m_coordinator = nullptr;
    return false;
}

// Removes the database and the side files SQLite may leave next to it; an old journal must not
// meet a new database of the same name. Missing files are no error. The store on this path must be
// closed first.
void GAIDataStore::removeStoreFiles(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1StringView(suffix));
}

// Finds the calling thread's context or opens one on first use. The mutex guards the map only; the
// context is then used without a lock by its own thread.
GAIDataStore::Context *GAIDataStore::contextForThread(GAIError *error)
{
    if (!m_coordinator) {
        hand(error, GAIError::inDomain(ErrorDomain, OperationErrorCode));
        return nullptr;
    }
    std::lock_guard lock(m_contextsMutex);
    auto &slot = m_contexts[std::this_thread::get_id()];
    if (!slot) {
        auto context = std::make_unique<Context>();
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(m_uri.toUtf8().constData(), &context->db, flags, nullptr) != SQLITE_OK) {
            hand(error, sqliteError(context->db, OperationErrorCode));
            // Indexing the map has already made an empty entry; it is taken out so that the size
            // check below counts only open contexts.
            m_contexts.erase(std::this_thread::get_id());
            return nullptr;
        }
        sqlite3_busy_timeout(context->db, BusyTimeoutMs);
        slot = std::move(context);
        // With two contexts, a hit added on one thread is not seen by the other until it is saved,
        // and an object must be deleted on the thread that got it.
        if (m_contexts.size() >= 2)
            GAI_DEBUG(QStringLiteral("Warning: more than one thread accessing data store. Unexpected behavior may occur."));
    }
    return slot.get();
}

// Counts as if the pending work were already saved: 10 stored rows, 3 marked deleted and 2 new
// objects give 9. A failure gives -1, so it cannot be mistaken for an empty store.
int GAIDataStore::entityCount(Entity entity, GAIError *error)
{
    Context *c = contextForThread(error);
    if (!c)
        return -1;
    Statement q(c->db, entity == Entity::Hit ? "SELECT COUNT(*) FROM GAIHit" : "SELECT COUNT(*) FROM GAIProperty");
    if (q.step() != SQLITE_ROW) {
        const GAIError failure = sqliteError(c->db, OperationErrorCode);
        GAI_ERROR(QStringLiteral("Failed to count %1 entity: %2")
                      .arg(entity == Entity::Hit ? QStringLiteral("GAIHit") : QStringLiteral("GAIProperty"), failure.toString()));
        hand(error, failure);
        return -1;
    }
    const qint64 stored = sqlite3_column_int64(q.get(), 0);
    if (entity == Entity::Hit)
        return int(stored - c->deletedHits.size() + c->insertedHits.size());
    return int(stored - c->deletedProperties.size() + c->insertedProperties.size());
}

// Returns the oldest hits first, pending ones included. A limit of 0 means no limit. No value
// means failure, while an empty list means there are no hits.
std::optional<QList<std::shared_ptr<GAIHit>>> GAIDataStore::fetchHitsWithLimit(quint32 limit, GAIError *error)
{
    Context *c = contextForThread(error);
    if (!c)
        return std::nullopt;
    Statement q(c->db, "SELECT id, timestamp, parametersData, dispatchUrl, gaiVersion FROM GAIHit ORDER BY timestamp, id LIMIT ?");
    // The rows marked deleted are skipped only after SQLite has applied the limit, so their number
    // is added: limit 20 with 5 deleted reads up to 25 rows. To SQLite, -1 means no limit.
    q.bind(1, limit == 0 ? qint64(-1) : qint64(limit) + c->deletedHits.size());
    QList<std::shared_ptr<GAIHit>> out;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(q.get(), 0);
        if (c->deletedHits.contains(id))
            continue;
        // A row already handed out keeps its object, with any unsaved edits; the columns are read
        // only for a new one.
        std::shared_ptr<GAIHit> &hit = c->hits[id];
        if (!hit) {
            hit = std::make_shared<GAIHit>();
            hit->m_id = id;
            if (!q.isNull(1))
                hit->m_timestamp = sqlite3_column_double(q.get(), 1);
            hit->m_parametersData = QByteArray(static_cast<const char *>(sqlite3_column_blob(q.get(), 2)), sqlite3_column_bytes(q.get(), 2));
            if (!q.isNull(3))
                hit->m_dispatchUrl = q.text(3);
            hit->m_gaiVersion = q.text(4);
        }
        out.append(hit);
    }
    // Any end other than SQLITE_DONE means the rows were cut short, so the partial list is thrown
    // away.
    if (rc != SQLITE_DONE) {
        const GAIError failure = sqliteError(c->db, OperationErrorCode);
        GAI_ERROR(QStringLiteral("Failed to query hits: %1").arg(failure.toString()));
        hand(error, failure);
        return std::nullopt;
    }
    out += c->insertedHits;
    // Puts pending hits among the stored ones: stored 100 and 300 with a pending 200 become 100,
    // 200, 300, and a limit of 2 then keeps 100 and 200. Equal times keep stored hits ahead of
    // pending ones; a hit without a time sorts as 0.
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
        return a->timestamp().value_or(0) < b->timestamp().value_or(0);
    });
    if (limit > 0 && out.size() > qsizetype(limit))
        out.resize(limit);
    return out;
}

// Nothing is written yet. The caller must set the time, the parameters and the address before
// save(), or the hit is refused there.
std::shared_ptr<GAIHit> GAIDataStore::addHit(GAIError *error)
{
    Context *c = contextForThread(error);
    if (!c)
        return nullptr;
    auto hit = std::make_shared<GAIHit>();
    hit->setGaiVersion(kGAIVersion);
    c->insertedHits.append(hit);
    return hit;
}

// Looks through stored rows, then pending objects. One match is returned; several are logged and
// give null; none gives null or, on request, a new pending property. Null with the error untouched
// therefore means absent or ambiguous, not a failed query.
std::shared_ptr<GAIProperty> GAIDataStore::propertyForName(const QString &name, bool createIfNeeded, GAIError *error)
{
    Context *c = contextForThread(error);
    if (!c)
        return nullptr;
    Statement q(c->db, "SELECT id, name, string, number, gaiVersion FROM GAIProperty WHERE name = ?");
    q.bind(1, name);
    QList<std::shared_ptr<GAIProperty>> found;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(q.get(), 0);
        // Skipping these lets a property be deleted and made anew under the same name before a
        // save.
        if (c->deletedProperties.contains(id))
            continue;
        std::shared_ptr<GAIProperty> &property = c->properties[id];
        if (!property) {
            property = std::make_shared<GAIProperty>();
            property->m_id = id;
            property->m_name = q.text(1);
            if (!q.isNull(2))
                property->m_string = q.text(2);
            if (!q.isNull(3))
                property->m_number = sqlite3_column_int64(q.get(), 3);
            property->m_gaiVersion = q.text(4);
        }
        found.append(property);
    }
    if (rc != SQLITE_DONE) {
        const GAIError failure = sqliteError(c->db, OperationErrorCode);
        GAI_ERROR(QStringLiteral("Failed to query property %1: %2").arg(name, failure.toString()));
        hand(error, failure);
        return nullptr;
    }
    // Without this, asking twice for a new name before saving would create two properties.
    for (const auto &inserted : c->insertedProperties)
        if (inserted->name() == name)
            found.append(inserted);
    if (found.size() == 1)
        return found.first();
    if (found.size() > 1) {
        GAI_ERROR(QStringLiteral("Found %1 properties named %2").arg(found.size()).arg(name));
        return nullptr;
    }
    if (!createIfNeeded)
        return nullptr;
    auto property = std::make_shared<GAIProperty>();
    property->setGaiVersion(kGAIVersion);
    property->setName(name);
    c->insertedProperties.append(property);
    return property;
}

// Unlike propertyForName(), this returns every property of a name that occurs more than once. It
// gathers the names first, stored and pending, and then collects the objects for each name.
std::optional<QList<std::shared_ptr<GAIProperty>>> GAIDataStore::fetchProperties(GAIError *error)
{
    Context *c = contextForThread(error);
    if (!c)
        return std::nullopt;
    Statement q(c->db, "SELECT DISTINCT name FROM GAIProperty");
    QStringList names;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW)
        names << q.text(0);
    if (rc != SQLITE_DONE) {
        const GAIError failure = sqliteError(c->db, OperationErrorCode);
        GAI_ERROR(QStringLiteral("Failed to query properties: %1").arg(failure.toString()));
        hand(error, failure);
        return std::nullopt;
    }
    for (const auto &p : c->insertedProperties)
        if (!names.contains(p->name()))
            names << p->name();
    QList<std::shared_ptr<GAIProperty>> out;
    for (const QString &name : names) {
        // Called for its side effect of loading the name's rows into the cache, which the next
        // loop reads. Its result is ignored, as it is null for a name with duplicates.
        propertyForName(name, false, nullptr);
        for (const auto &p : std::as_const(c->properties))
            if (p->name() == name && !c->deletedProperties.contains(p->objectId()) && !out.contains(p))
                out.append(p);
        for (const auto &p : std::as_const(c->insertedProperties))
            if (p->name() == name && !out.contains(p))
                out.append(p);
    }
    return out;
}

// A pending hit is simply forgotten and never reaches the file; a stored one is marked and its row
// goes at the next save. A null hit is ignored.
void GAIDataStore::deleteObject(const std::shared_ptr<GAIHit> &hit)
{
    Context *c = contextForThread(nullptr);
    if (!c || !hit)
        return;
    if (hit->objectId() == 0)
        c->insertedHits.removeAll(hit);
    else
        c->deletedHits.insert(hit->objectId());
}

void GAIDataStore::deleteObject(const std::shared_ptr<GAIProperty> &property)
{
    Context *c = contextForThread(nullptr);
    if (!c || !property)
        return;
    if (property->objectId() == 0)
        c->insertedProperties.removeAll(property);
    else
        c->deletedProperties.insert(property->objectId());
}

// A stored hit listed twice does no harm, because the marked ids form a set.
void GAIDataStore::deleteObjects(const QList<std::shared_ptr<GAIHit>> &hits)
{
    for (const auto &hit : hits)
        deleteObject(hit);
}

// Marks the ids found now instead of deleting at once, so the removal takes effect with save()
// like other changes, and rows another thread saves later are spared.
bool GAIDataStore::deleteAll(Entity entity, GAIError *error)
{
    Context *c = contextForThread(error);
    if (!c)
        return false;
    Statement q(c->db, entity == Entity::Hit ? "SELECT id FROM GAIHit" : "SELECT id FROM GAIProperty");
    QSet<qint64> &deleted = entity == Entity::Hit ? c->deletedHits : c->deletedProperties;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW)
        deleted.insert(sqlite3_column_int64(q.get(), 0));
    if (rc != SQLITE_DONE) {
        const GAIError failure = sqliteError(c->db, OperationErrorCode);
        GAI_ERROR(QStringLiteral("Failed to fetch entities for deletion: %1").arg(failure.toString()));
        hand(error, failure);
        return false;
    }
    if (entity == Entity::Hit)
        c->insertedHits.clear();
    else
        c->insertedProperties.clear();
    return true;
}

// Speaks for the calling thread only. It is also false when that thread can get no context.
bool GAIDataStore::hasChanges()
{
    Context *c = contextForThread(nullptr);
    if (!c)
        return false;
    if (!c->insertedHits.isEmpty() || !c->insertedProperties.isEmpty() || !c->deletedHits.isEmpty()
        || !c->deletedProperties.isEmpty())
        return true;
    return std::any_of(c->hits.cbegin(), c->hits.cend(), [](const auto &h) { return h->m_changed; })
           || std::any_of(c->properties.cbegin(), c->properties.cend(), [](const auto &p) { return p->m_changed; });
}

// Validates before touching the file. If anything is refused, nothing is written in this call: of
// three new hits, one without an address, the first save drops that one and returns false, and a
// second save writes the other two.
bool GAIDataStore::save(GAIError *error)
{
    Context *c = contextForThread(error);
    if (!c)
        return false;
    // Objects missing a required value are refused and rolled back; the rest stay pending.
    int refused = 0;
    refused += int(c->insertedHits.removeIf([](const auto &h) { return !validHit(*h); }));
    refused += int(c->insertedProperties.removeIf([](const auto &p) { return !validProperty(*p); }));
    // Dropping a changed stored object from the cache leaves its row as it was; the next fetch
    // builds a fresh object from it.
    refused += int(c->hits.removeIf([](const auto &it) { return it.value()->m_changed && !validHit(*it.value()); }));
    refused += int(c->properties.removeIf([](const auto &it) { return it.value()->m_changed && !validProperty(*it.value()); }));
    if (refused > 0) {
        hand(error, GAIError::inDomain(ErrorDomain, ValidationErrorCode,
                                       QStringLiteral("%1 object(s) lack a required value").arg(refused)));
        return false;
    }
    return write(*c, error);
}

// Writes all pending work or none of it. The context's lists and flags change only after the
// commit, so after a failure the same work is still pending and save() can be tried again.
bool GAIDataStore::write(Context &c, GAIError *error)
{
    auto fail = [&] {
        // Read before the rollback, which would replace SQLite's message.
        hand(error, sqliteError(c.db, SaveErrorCode));
        sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    };
    // Takes the write lock at the start, so waiting for another writer happens here and not
    // halfway through. If it fails no transaction is open, hence no rollback.
    if (sqlite3_exec(c.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        hand(error, sqliteError(c.db, SaveErrorCode));
        return false;
    }
    QList<QPair<std::shared_ptr<GAIHit>, qint64>> newHitIds;
    for (const auto &hit : std::as_const(c.insertedHits)) {
        Statement q(c.db, "INSERT INTO GAIHit(timestamp, parametersData, dispatchUrl, gaiVersion) VALUES(?, ?, ?, ?)");
        q.bind(1, *hit->timestamp());
        q.bindBlob(2, hit->parametersData());
        q.bind(3, *hit->dispatchUrl());
        q.bind(4, hit->gaiVersion());
        if (q.step() != SQLITE_DONE)
            return fail();
        // The last row id belongs to this connection, so inserts on other threads cannot disturb
        // it.
        newHitIds.append({hit, sqlite3_last_insert_rowid(c.db)});
    }
    QList<QPair<std::shared_ptr<GAIProperty>, qint64>> newPropertyIds;
    // Shared by insert and update, which is why both list these four columns in the same order;
    // the update adds the id as parameter 5. A missing string or number becomes NULL, distinct
    // from an empty text or 0.
    auto bindProperty = [](Statement &q, const GAIProperty &p) {
        q.bind(1, p.name());
        p.string() ? q.bind(2, *p.string()) : q.bindNull(2);
        p.number() ? q.bind(3, *p.number()) : q.bindNull(3);
        q.bind(4, p.gaiVersion());
    };
    for (const auto &property : std::as_const(c.insertedProperties)) {
        Statement q(c.db, "INSERT INTO GAIProperty(name, string, number, gaiVersion) VALUES(?, ?, ?, ?)");
        bindProperty(q, *property);
        if (q.step() != SQLITE_DONE)
            return fail();
        newPropertyIds.append({property, sqlite3_last_insert_rowid(c.db)});
    }
    for (const auto &hit : std::as_const(c.hits)) {
        if (!hit->m_changed || c.deletedHits.contains(hit->objectId()))
            continue;
        Statement q(c.db, "UPDATE GAIHit SET timestamp = ?, parametersData = ?, dispatchUrl = ?, gaiVersion = ? WHERE id = ?");
        // Safe to dereference because save() has already checked every changed hit.
        q.bind(1, *hit->timestamp());
        q.bindBlob(2, hit->parametersData());
        q.bind(3, *hit->dispatchUrl());
        q.bind(4, hit->gaiVersion());
        q.bind(5, hit->objectId());
        if (q.step() != SQLITE_DONE)
            return fail();
    }
    for (const auto &property : std::as_const(c.properties)) {
        if (!property->m_changed || c.deletedProperties.contains(property->objectId()))
            continue;
        Statement q(c.db, "UPDATE GAIProperty SET name = ?, string = ?, number = ?, gaiVersion = ? WHERE id = ?");
        bindProperty(q, *property);
        q.bind(5, property->objectId());
        if (q.step() != SQLITE_DONE)
            return fail();
    }
    // A row that is already gone still ends in SQLITE_DONE, so deleting it again is not a failure.
    for (const qint64 id : std::as_const(c.deletedHits)) {
        Statement q(c.db, "DELETE FROM GAIHit WHERE id = ?");
        q.bind(1, id);
        if (q.step() != SQLITE_DONE)
            return fail();
    }
    for (const qint64 id : std::as_const(c.deletedProperties)) {
        Statement q(c.db, "DELETE FROM GAIProperty WHERE id = ?");
        q.bind(1, id);
        if (q.step() != SQLITE_DONE)
            return fail();
    }
    if (sqlite3_exec(c.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail();
    // Only now, with the file written, do the objects take their ids.
    for (const auto &[hit, id] : std::as_const(newHitIds)) {
        // From here deleteObject() treats the hit as stored, and the cache entry makes later
        // fetches return this same object.
        hit->m_id = id;
        c.hits.insert(id, hit);
    }
    for (const auto &[property, id] : std::as_const(newPropertyIds)) {
        property->m_id = id;
        c.properties.insert(id, property);
    }
    for (const qint64 id : std::as_const(c.deletedHits))
        c.hits.remove(id);
    for (const qint64 id : std::as_const(c.deletedProperties))
        c.properties.remove(id);
    c.insertedHits.clear();
    c.insertedProperties.clear();
    c.deletedHits.clear();
    c.deletedProperties.clear();
    // New objects are in the maps by now, so the marks left by filling them in are cleared too;
    // otherwise the next save would update their rows needlessly.
    for (const auto &hit : std::as_const(c.hits))
        hit->m_changed = false;
    for (const auto &property : std::as_const(c.properties))
        property->m_changed = false;
    // Rows nobody holds any more need not stay cached.
    c.hits.removeIf([](const auto &it) { return it.value().use_count() == 1; });
    // A count of 1 means only the cache holds the object, and its changes are already written, so
    // a later fetch can rebuild it from the row. Properties inserted just now are still held by
    // newPropertyIds and stay until a later save.
    c.properties.removeIf([](const auto &it) { return it.value().use_count() == 1; });
    return true;
}
