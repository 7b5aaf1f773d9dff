/*
 * Keeps the results of store renewals on disk as a JSON array until they are marked as seen, with
 * the kept path as each entry's key. keep() and seen() read the whole array, change it and write
 * it back under one lock, so neither can undo the other's change. The JSON helpers take no lock
 * themselves and rely on their caller holding it.
 */
#include "RenewalVerdict.h"

#include "AppPaths.h"
#include "Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <mutex>

namespace {

// The alert's answer comes on the main thread, a renewal runs on the store's writer.
std::mutex verdictMutex;

using Result = RecordStoreCheck::Result;

// The problem is stored as its enum number, so renumbering the enum would change the meaning of
// notes already on disk. The outcome is not stored, as fromJson() always sets Renewed.
QJsonObject toJson(const Result &r)
{
    return QJsonObject{{QStringLiteral("problem"), int(r.problem)},
                       {QStringLiteral("kept"), r.keptPath},
                       {QStringLiteral("contentsChecked"), r.contentsChecked},
                       {QStringLiteral("salvaged"), r.salvaged},
                       {QStringLiteral("readingsLost"), r.readingsLost},
                       {QStringLiteral("recordingsLost"), r.recordingsLost},
                       {QStringLiteral("otherRowsLost"), r.otherRowsLost},
                       {QStringLiteral("moved"), r.recordingsMoved}};
}

Result fromJson(const QJsonObject &o)
{
    // Any number other than NotDatabase's, or none at all, is read as Malformed. The other fields
    // fall back likewise: a missing count is 0, a missing flag false.
    const auto problem = o.value(QStringLiteral("problem")).toInt() == int(RecordStoreCheck::Problem::NotDatabase)
                             ? RecordStoreCheck::Problem::NotDatabase
                             : RecordStoreCheck::Problem::Malformed;
    Result r{RecordStoreCheck::Outcome::Renewed, problem, o.value(QStringLiteral("kept")).toString(),
             o.value(QStringLiteral("contentsChecked")).toBool()};
    r.salvaged = o.value(QStringLiteral("salvaged")).toBool();
    r.readingsLost = o.value(QStringLiteral("readingsLost")).toInteger();
    r.recordingsLost = o.value(QStringLiteral("recordingsLost")).toInteger();
    r.otherRowsLost = o.value(QStringLiteral("otherRowsLost")).toBool();
    r.recordingsMoved = int(o.value(QStringLiteral("moved")).toInteger());
    return r;
}

QJsonArray readAll()
{
    QFile file(RenewalVerdict::path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 1 << 20 = 1,048,576 bytes are read. Text that does not parse gives an empty array,
    // just as a missing file does.
    return QJsonDocument::fromJson(file.read(1 << 20)).array();
}

void writeAll(const QJsonArray &entries)
{
    // No file stands for nothing unseen, so an empty list removes it.
    if (entries.isEmpty()) {
        QFile::remove(RenewalVerdict::path());
        return;
    }
    QDir().mkpath(QFileInfo(RenewalVerdict::path()).absolutePath());
    QSaveFile file(RenewalVerdict::path());
    const QByteArray text = QJsonDocument(entries).toJson(QJsonDocument::Compact);
    // QSaveFile replaces the old file only on commit(), which is reached only once the whole text
    // was written; a failure before that leaves the earlier notes as they were.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        qCWarning(lcStore).noquote() << "what the renewal of the record store lost could not be noted:"
                                     << file.errorString();
}

// The entries without the one for `kept`.
QJsonArray without(const QJsonArray &entries, const QString &kept)
{
    QJsonArray rest;
    for (const QJsonValue &entry : entries)
        if (entry.toObject().value(QStringLiteral("kept")).toString() != kept)
            rest.append(entry);
    return rest;
}

} // namespace

QString RenewalVerdict::path()
{
    return QDir(AppPaths::library()).filePath(QStringLiteral("store-renewed"));
}

void RenewalVerdict::keep(const Result &result)
{
    std::lock_guard lock(verdictMutex);
    // A second result for the same kept path replaces the first and moves to the end: A, B and
    // then A again leaves B, A.
    QJsonArray entries = without(readAll(), result.keptPath);
    entries.append(toJson(result));
    writeAll(entries);
}

QList<Result> RenewalVerdict::unseen()
{
    std::lock_guard lock(verdictMutex);
    QList<Result> list;
    for (const QJsonValue &entry : readAll())
        list << fromJson(entry.toObject());
    return list;
}

// Takes no lock of its own: unseen() locks the same non-recursive mutex, so holding it here would
// deadlock. `result` is left untouched when nothing matches.
bool RenewalVerdict::find(const QString &keptPath, Result *result)
{
    for (const Result &each : unseen())
        if (each.keptPath == keptPath) {
            *result = each;
            return true;
        }
    return false;
}

void RenewalVerdict::seen(const QString &keptPath)
{
    std::lock_guard lock(verdictMutex);
    const QJsonArray entries = readAll();
    const QJsonArray rest = without(entries, keptPath);
    // An equal size means no entry had this path, so the file is not rewritten.
    if (rest.size() != entries.size())
        writeAll(rest);
}
