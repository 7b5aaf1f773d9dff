#pragma once

#include "ZOVADBManager.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <sqlite3.h>

// Databases with the store's own tables, tagged through the alarm presets' names, for the
// cloud backup tests: "tag:count" tells which side's data a file holds.
namespace BackupTest {

inline void exec(sqlite3 *db, const QString &sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    ASSERT_EQ(rc, SQLITE_OK) << (err ? err : "") << " in " << sql.toStdString();
}

// Runs `sql` (one or more statements) on the database file at `path`.
inline void execIn(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    exec(db, sql);
    sqlite3_close(db);
}

// The store's tables at `path` (created if missing) plus `rows` presets named `tag`, then
// `extraSql` (a trigger, a view...) as the file's last statements.
inline void makeDatabase(const QString &path, const QString &tag, int rows = 3, const QString &extraSql = {})
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    for (const char *sql : ZOVADBManager::tableStatements())
        exec(db, QString::fromLatin1(sql));
    exec(db, QStringLiteral("BEGIN"));
    for (int i = 0; i < rows; ++i)
        exec(db, QStringLiteral("INSERT INTO tb_Alarm_record(alarmName, alarmType) VALUES('%1', '%2')")
                     .arg(tag, QString(200, QLatin1Char('x'))));
    exec(db, QStringLiteral("COMMIT"));
    if (!extraSql.isEmpty())
        exec(db, extraSql);
    sqlite3_close(db);
}

// "tag:count" of every preset name, or "none" when the file cannot be read as a store.
inline QString contents(const QString &path)
{
    if (!QFile::exists(path))
        return QStringLiteral("none");
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return QStringLiteral("none");
    }
    sqlite3_stmt *st = nullptr;
    QStringList out;
    if (sqlite3_prepare_v2(db, "SELECT alarmName, count(*) FROM tb_Alarm_record GROUP BY alarmName ORDER BY alarmName",
                           -1, &st, nullptr)
        == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QStringLiteral("%1:%2")
                       .arg(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))))
                       .arg(sqlite3_column_int(st, 1));
    } else {
        out << QStringLiteral("none");
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out.join(QLatin1Char(','));
}

// The answer of "PRAGMA quick_check" on the file, or the error that stopped it.
inline QString quickCheck(const QString &path)
{
    sqlite3 *db = nullptr;
    QString answer;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            answer = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        else
            answer = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(st);
    } else {
        answer = QStringLiteral("cannot open");
    }
    sqlite3_close(db);
    return answer;
}

// Names of every schema object of a type ("trigger", "view", "table", "index").
inline QStringList schemaNames(const QString &path, const char *type)
{
    QStringList out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = ?1 ORDER BY name", -1, &st, nullptr)
            == SQLITE_OK) {
            sqlite3_bind_text(st, 1, type, -1, SQLITE_STATIC);
            while (sqlite3_step(st) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

} // namespace BackupTest
