#pragma once

#include "GAIError.h"
#include "GAIHit.h"
#include "GAIProperty.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

struct sqlite3;

// The persistent hit queue and the library's settings rows, in one SQLite file of its own
// (never the record store). Each thread works in its own context: its own connection and
// its own unsaved changes, which no other thread sees. Insertions, changes and deletions
// reach the file only through save(), in one transaction. save() refuses objects that lack
// a required value and rolls just those back, so the next save goes through.
class GAIDataStore
{
public:
    enum class Entity { Hit, Property };
    static constexpr int OpenErrorCode = 134080;
    static constexpr int OperationErrorCode = 134070;
    static constexpr int SaveErrorCode = 134030;
    static constexpr int ValidationErrorCode = 1570;
    static const QString ErrorDomain;
    static constexpr int BusyTimeoutMs = 5000;

    // None when the store cannot be opened (the reason in *error). An empty path gives a
    // store in memory.
    static std::unique_ptr<GAIDataStore> dataStoreWithPath(const QString &path, GAIError *error);
    static std::unique_ptr<GAIDataStore> inMemoryDataStoreWithError(GAIError *error);
    // Deletes the file at `path` and its journals without opening it.
    static void removeStoreFiles(const QString &path);
    ~GAIDataStore();

    QString path() const { return m_path; }

    int entityCount(Entity entity, GAIError *error);
    int hitCount(GAIError *error) { return entityCount(Entity::Hit, error); }
    int propertyCount(GAIError *error) { return entityCount(Entity::Property, error); }
    // Oldest first (timestamp, then insertion); limit 0 means all. None on failure.
    std::optional<QList<std::shared_ptr<GAIHit>>> fetchHitsWithLimit(quint32 limit, GAIError *error);
    std::shared_ptr<GAIHit> addHit(GAIError *error);
    std::shared_ptr<GAIProperty> propertyForName(const QString &name, bool createIfNeeded, GAIError *error);
    std::optional<QList<std::shared_ptr<GAIProperty>>> fetchProperties(GAIError *error);
    void deleteObject(const std::shared_ptr<GAIHit> &hit);
    void deleteObject(const std::shared_ptr<GAIProperty> &property);
    void deleteObjects(const QList<std::shared_ptr<GAIHit>> &hits);
    bool deleteAll(Entity entity, GAIError *error);
    bool deleteAllHits(GAIError *error) { return deleteAll(Entity::Hit, error); }
    bool deleteAllProperties(GAIError *error) { return deleteAll(Entity::Property, error); }
    bool hasChanges();
    bool save(GAIError *error);

private:
    struct Context;
    explicit GAIDataStore(const QString &path);
    bool open(GAIError *error);
    Context *contextForThread(GAIError *error);
    bool write(Context &context, GAIError *error);

    QString m_path;
    QString m_uri;
    sqlite3 *m_coordinator = nullptr;
    std::mutex m_contextsMutex;
    std::unordered_map<std::thread::id, std::unique_ptr<Context>> m_contexts;
};
