/*
 * Exercises the FMDatabase wrapper on a real SQLite file: binding arguments, reading rows through
 * cursors, reusing cached statements, transactions, error reporting and closing. The fixture gives
 * each case a fresh database with a table t and statement caching switched on. Many cases check
 * the log as well as the return value, because a refused or failed call answers with false or an
 * empty cursor and gives its reason in the log. The last cases use the connection from two threads
 * and interrupt a running statement.
 */
#include "FMDatabase.h"
#include "LogCapture.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

namespace {

class FMDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = FMDatabase::databaseWithPath(dir.filePath(QStringLiteral("t.sqlite")));
        ASSERT_TRUE(db->open());
        db->setShouldCacheStatements(true);
        // Skips waiting for the disk on each write; losing this temporary file in a crash costs
        // nothing.
        ASSERT_TRUE(db->executeUpdate(QStringLiteral("PRAGMA synchronous=OFF")));
        // Column x has no declared type, so it keeps a value as it was bound, while i and r
        // convert what they can to a number.
        ASSERT_TRUE(db->executeUpdate(QStringLiteral("create table t(id integer primary key, i integer, r float, "
                                                     "s text, b blob, x)")));
    }
    // Declared before db so that it is destroyed after it: the connection closes before its folder
    // is removed.
    QTemporaryDir dir;
    std::unique_ptr<FMDatabase> db;
};

TEST_F(FMDatabaseTest, BindsEachArgumentTypeAsDocumented)
{
    struct Case
    {
        const char *column;
        QVariant value;
        const char *storedType;
        QString storedText;
    };
    // typeof() reports how SQLite stored the value. An unsigned 7 is bound as the text "7": x
    // keeps it as text, while column i turns it into an integer.
    const Case cases[] = {
        {"x", QVariant(), "null", QString()},
        {"x", QVariant::fromValue(nullptr), "null", QString()},
        {"x", QVariant(true), "integer", QStringLiteral("1")},
        {"x", QVariant(int32_t(-7)), "integer", QStringLiteral("-7")},
        {"x", QVariant(qint64(1) << 40), "integer", QStringLiteral("1099511627776")},
        {"x", QVariant(2.5), "real", QStringLiteral("2.5")},
        {"x", QVariant(uint(7)), "text", QStringLiteral("7")},        // unsigned binds as text
        {"i", QVariant(uint(7)), "integer", QStringLiteral("7")},     // ... converted by affinity
        {"x", QVariant::fromValue(short(3)), "text", QStringLiteral("3")},
        {"x", QVariant(QStringLiteral("abc")), "text", QStringLiteral("abc")},
        {"x", QVariant(QByteArray("\x01\x02", 2)), "blob", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.typeName() ? c.value.typeName() : "invalid");
        // The queries below have no where clause, so the table may hold only this case's row.
        ASSERT_TRUE(db->executeUpdate(QStringLiteral("delete from t")));
        ASSERT_TRUE(db->executeUpdate(QStringLiteral("insert into t(%1) values (?)").arg(QLatin1String(c.column)), {c.value}));
        EXPECT_EQ(db->stringForQuery(QStringLiteral("select typeof(%1) from t").arg(QLatin1String(c.column))),
                  QString::fromLatin1(c.storedType));
        // A null storedText marks the cases where only the type is compared: the two nulls and the
        // blob.
        if (!c.storedText.isNull()) {
            EXPECT_EQ(db->stringForQuery(QStringLiteral("select %1 from t").arg(QLatin1String(c.column))), c.storedText);
        }
    }
}

TEST_F(FMDatabaseTest, FloatsBindAsTheirExactDoubleAndDatesAsSeconds)
{
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("insert into t(r, x) values (?, ?)"),
                                  {QVariant(0.1f), QVariant(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC))}));
    // 0.1f widened to double is about 0.10000000149, and that is what must be stored. Binding
    // through a short decimal text would give 0.1 instead.
    EXPECT_EQ(db->doubleForQuery(QStringLiteral("select r from t")), double(0.1f));
    EXPECT_NE(db->doubleForQuery(QStringLiteral("select r from t")), 0.1);
    EXPECT_EQ(db->doubleForQuery(QStringLiteral("select x from t")), 1700000000.0);
    EXPECT_EQ(db->dateForQuery(QStringLiteral("select x from t"))->toSecsSinceEpoch(), 1700000000);
}

TEST_F(FMDatabaseTest, ResultDictLeavesOutNullsAndCutsIntegersTo32Bits)
{
    // 2147483648 is one more than a 32-bit signed integer can hold; column b is not set and stays
    // NULL.
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("insert into t(i, r, s) values (?, ?, ?)"),
                                  {qint64(1) << 31, 1.5, QStringLiteral("x")}));
    auto rs = db->executeQuery(QStringLiteral("select id, i AS MixedCase, r, s, b from t"));
    ASSERT_TRUE(rs);
    ASSERT_TRUE(rs->next());
    const auto dict = rs->resultDict();
    ASSERT_TRUE(dict);
    // The low 32 bits read as a signed number give -2147483648. It is written as a subtraction
    // because 2147483648 by itself does not fit an int. Reading the same column with
    // longLongIntForColumn() further down gives the full value.
    EXPECT_EQ(dict->value(QStringLiteral("MixedCase")).toInt(), -2147483647 - 1);
    EXPECT_EQ(dict->value(QStringLiteral("r")).toDouble(), 1.5);
    EXPECT_EQ(dict->value(QStringLiteral("s")).toString(), QStringLiteral("x"));
    EXPECT_FALSE(dict->contains(QStringLiteral("b")));
    // The dictionary's keys keep the case of the alias, unlike the cursor's own lookups by name.
    EXPECT_FALSE(dict->contains(QStringLiteral("mixedcase")));
    // Lookups by name ignore case; an unknown name gives -1 and empty values.
    EXPECT_EQ(rs->longLongIntForColumn(QStringLiteral("MIXEDCASE")), qint64(1) << 31);
    LogCapture log;
    EXPECT_EQ(rs->columnIndexForName(QStringLiteral("Nope")), -1);
    EXPECT_TRUE(log.contains(QStringLiteral("Warning: I could not find the column named 'nope'.")));
    EXPECT_EQ(rs->intForColumn(QStringLiteral("nope")), 0);
    EXPECT_FALSE(rs->stringForColumn(QStringLiteral("nope")));
    EXPECT_FALSE(rs->next());
    EXPECT_FALSE(rs->statement()); // closed itself at the end
}

TEST_F(FMDatabaseTest, EmptyResultAndErrorStates)
{
    // No matching row still gives a cursor, whose first next() is false without an error. That
    // separates an empty answer from a query that could not be prepared.
    auto rs = db->executeQuery(QStringLiteral("select * from t where id = ?"), {42});
    ASSERT_TRUE(rs);
    EXPECT_FALSE(rs->next());
    EXPECT_FALSE(db->hadError());

    LogCapture log;
    // A constraint violation: the update answers NO, logs the step error and the query.
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("insert into t(id) values (?)"), {1}));
    // Id 1 is already taken, so the primary key rejects the second insert; 19 in the log is
    // SQLITE_CONSTRAINT.
    EXPECT_FALSE(db->executeUpdate(QStringLiteral("insert into t(id) values (?)"), {1}));
    EXPECT_TRUE(log.contains(QStringLiteral("Unknown error calling sqlite3_step (19:")));
    EXPECT_TRUE(log.contains(QStringLiteral("DB Query: insert into t(id) values (?)")));
    EXPECT_TRUE(db->hadError());
    EXPECT_EQ(db->lastErrorCode(), SQLITE_CONSTRAINT);

    // A statement that does not prepare gives no cursor; hadError tells why.
    EXPECT_FALSE(db->executeQuery(QStringLiteral("select * from missing_table")));
    EXPECT_TRUE(db->hadError());
    EXPECT_TRUE(db->lastErrorMessage().contains(QStringLiteral("missing_table")));

    // Fewer arguments than placeholders: refused rather than binding garbage.
    log.clear();
    EXPECT_FALSE(db->executeUpdate(QStringLiteral("insert into t(i, s) values (?, ?)"), {1}));
    EXPECT_FALSE(db->executeQuery(QStringLiteral("select * from t where i = ? and s = ?"), {1}));
    EXPECT_TRUE(log.contains(QStringLiteral("2 placeholders but 1 arguments")));
    // Only the first insert left a row; the duplicate and the one short of an argument added
    // nothing.
    EXPECT_EQ(db->intForQuery(QStringLiteral("select count(*) from t")), 1);
}

TEST_F(FMDatabaseTest, HostileTextsRoundTripAsData)
{
    // The text with a nul inside is given its length, 3 + 1 + 6 = 10, because fromUtf16() would
    // otherwise stop at the nul.
    const QString texts[] = {
        QStringLiteral("it's \"quoted\""),
        QStringLiteral("x' OR '1'='1"),
        QStringLiteral("'); DROP TABLE t; --"),
        QString::fromUtf16(u"nul\0inside", 10),
        QString::fromUtf16(u"emoji \U0001F600 \u03A9"),
        QString(),
    };
    for (const QString &text : texts)
        ASSERT_TRUE(db->executeUpdate(QStringLiteral("insert into t(s) values (?)"), {text}));
    auto rs = db->executeQuery(QStringLiteral("select s from t order by id"));
    ASSERT_TRUE(rs);
    for (const QString &text : texts) {
        ASSERT_TRUE(rs->next());
        EXPECT_EQ(rs->stringForColumnIndex(0).value_or(QStringLiteral("<none>")), text);
    }
    // The table surviving shows that the DROP TABLE text was stored as data; the lookup by "T"
    // also ignores case.
    EXPECT_TRUE(db->tableExists(QStringLiteral("T")));
    EXPECT_EQ(db->intForQuery(QStringLiteral("select count(*) from t where s = ?"), {QStringLiteral("x' OR '1'='1")}), 1);
}

TEST_F(FMDatabaseTest, CachedStatementStillReadByACursorIsNotReset)
{
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(db->executeUpdate(QStringLiteral("insert into t(i) values (?)"), {i}));
    // The SQL text has to be identical for every cursor below, since that is what the cache is
    // asked by.
    const QString sql = QStringLiteral("select i from t where i >= ? order by i");
    auto first = db->executeQuery(sql, {1});
    ASSERT_TRUE(first && first->next());
    EXPECT_EQ(first->intForColumnIndex(0), 1);
    // The same text again while the first cursor is open gets a statement of its own.
    auto second = db->executeQuery(sql, {3});
    ASSERT_TRUE(second && second->next());
    EXPECT_EQ(second->intForColumnIndex(0), 3);
    // If both cursors shared a statement, binding 3 for the second would have moved the first, and
    // it could not go on to row 2.
    ASSERT_TRUE(first->next());
    EXPECT_EQ(first->intForColumnIndex(0), 2);
    // Both have to let go of their statements before the third query can take the cached one.
    first->close();
    second->close();
    // And after both closed, the cached statement is reused with fresh bindings.
    auto third = db->executeQuery(sql, {2});
    ASSERT_TRUE(third && third->next());
    EXPECT_EQ(third->intForColumnIndex(0), 2);
    EXPECT_GE(db->cachedStatementForQuery(sql)->useCount(), 2);
}

TEST_F(FMDatabaseTest, TransactionsCommitAndRollBack)
{
    ASSERT_TRUE(db->beginTransaction());
    EXPECT_TRUE(db->inTransaction());
    EXPECT_TRUE(db->inUse()); // the accessor answers for transactions too ...
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("insert into t(i) values (1)"))); // ... the guard does not
    ASSERT_TRUE(db->commit());
    EXPECT_FALSE(db->inTransaction());
    ASSERT_TRUE(db->beginImmediateTransaction());
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("insert into t(i) values (2)")));
    ASSERT_TRUE(db->rollback());
    // The committed 1 is there and the rolled back 2 is not.
    EXPECT_EQ(db->intForQuery(QStringLiteral("select count(*) from t")), 1);
}

TEST_F(FMDatabaseTest, InUseCallIsRefusedWithTheMessage)
{
    LogCapture log;
    // Set by hand to imitate a call that is still running on this connection.
    db->setInUse(true);
    EXPECT_FALSE(db->executeQuery(QStringLiteral("select 1")));
    EXPECT_FALSE(db->executeUpdate(QStringLiteral("insert into t(i) values (1)")));
    EXPECT_EQ(db->lastInsertRowId(), 0);
    db->setInUse(false);
    // One line for each refused call: the query, the update and lastInsertRowId(), which answers
    // 0.
    EXPECT_EQ(log.count(QStringLiteral("is currently in use.")), 3);
}

TEST_F(FMDatabaseTest, OpenCloseAndSchemaHelpers)
{
    EXPECT_TRUE(db->goodConnection());
    EXPECT_TRUE(db->columnExists(QStringLiteral("T"), QStringLiteral("S")));
    EXPECT_FALSE(db->columnExists(QStringLiteral("t"), QStringLiteral("nope")));
    auto schema = db->getSchema();
    ASSERT_TRUE(schema && schema->next());
    EXPECT_EQ(schema->stringForColumn(QStringLiteral("name")), QStringLiteral("t"));
    schema->close();
    EXPECT_FALSE(FMDatabase::sqliteLibVersion().isEmpty());
    EXPECT_FALSE(db->rekey(QStringLiteral("k")));

    // Closing with a cursor still open neither hangs nor leaves the cursor dangling.
    auto open = db->executeQuery(QStringLiteral("select * from t"));
    ASSERT_TRUE(open);
    EXPECT_TRUE(db->close());
    // The cursor outlives the connection here, so next() has to answer false and not step a
    // statement that close() has finalised.
    EXPECT_FALSE(open->next());
    EXPECT_FALSE(db->goodConnection());

    FMDatabase never(dir.filePath(QStringLiteral("never.sqlite")));
    // Closing a connection that was never opened succeeds, and constructing it creates no file.
    EXPECT_TRUE(never.close());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("never.sqlite"))));

    LogCapture log;
    // SQLite creates a missing file but not missing folders, so this open has to fail.
    FMDatabase bad(dir.filePath(QStringLiteral("no/such/folder/x.sqlite")));
    EXPECT_FALSE(bad.open());
    EXPECT_TRUE(log.contains(QStringLiteral("error opening!: ")));
    EXPECT_FALSE(bad.executeUpdate(QStringLiteral("select 1")));
}

TEST_F(FMDatabaseTest, CallsFromTwoThreadsWaitForEachOther)
{
    // One connection, two threads: its lock serialises them, nothing is refused.
    LogCapture log;
    // ASSERT inside a lambda leaves only the lambda. A failure ends that thread's loop, and the
    // row count below falls short too.
    auto work = [this](int base) {
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(db->executeUpdate(QStringLiteral("insert into t(i) values (?)"), {base + i}));
    };
    // The other thread inserts 1000 to 1199 while this one inserts 0 to 199.
    std::thread other(work, 1000);
    work(0);
    // Joined before counting, so all 400 inserts are finished.
    other.join();
    EXPECT_EQ(db->intForQuery(QStringLiteral("select count(*) from t")), 400);
    EXPECT_FALSE(log.contains(QStringLiteral("in use")));
}

} // namespace

// A statement stopped on purpose (a quit during an index build) is no fault: its lines stay
// below the console's level, while a real failure is still a warning.
TEST_F(FMDatabaseTest, AnInterruptedStatementIsNotAWarning)
{
    // Gives the index build rows to work through, and fills ids 1 to 200 so that inserting id 1
    // below must fail.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(db->executeUpdate(QStringLiteral("insert into t(i) values (?)"), {i}));
    struct Case
    {
        const char *what;
        bool interrupt;
        QString sql;
        // Compared only as none or some: the check asks whether the list of warnings is empty, not
        // how long it is.
        int warnings;
    };
    const Case cases[] = {
        {"an index build interrupted", true, QStringLiteral("CREATE INDEX IF NOT EXISTS ti ON t(i)"), 0},
        {"a statement that fails", false, QStringLiteral("INSERT INTO t(id) VALUES (1)"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every few steps asks the statement to stop, as sqlite3_interrupt() from a quit does.
        int (*stop)(void *) = [](void *) { return 1; };
        // With an interval of 1 SQLite calls the handler after every virtual machine instruction,
        // and a non-zero answer interrupts the statement. An interval of 0 with no handler leaves
        // the failing case undisturbed.
        sqlite3_progress_handler(db->sqliteHandle(), c.interrupt ? 1 : 0, c.interrupt ? stop : nullptr, nullptr);
        LogCapture log;
        EXPECT_FALSE(db->executeUpdate(c.sql));
        // Removed at once, or it would interrupt later statements on this connection as well.
        sqlite3_progress_handler(db->sqliteHandle(), 0, nullptr, nullptr);
        if (c.interrupt) {
            // The low byte is the primary result code, so an extended code for the interruption
            // would match too.
            EXPECT_EQ(db->lastErrorCode() & 0xff, SQLITE_INTERRUPT);
        }
        EXPECT_EQ(log.linesOfType(QtWarningMsg).isEmpty(), c.warnings == 0) << log.lines().join(u'\n').toStdString();
    }
}
