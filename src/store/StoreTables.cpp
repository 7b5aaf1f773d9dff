/*
 * Pairs each table's name with the statement that creates it. The list in all() is built on first
 * use and kept until the program ends; names() and createStatements() copy from it in its order,
 * so entry 2 of one belongs to entry 2 of the other. The statements skip tables that exist, so
 * editing a text here changes no store already made.
 */
#include "StoreTables.h"

namespace {

// The stored layout; other devices and older versions read these files, so the texts stay
// exactly as they are.
const char *const kCreateHistoryDetail =
    "CREATE TABLE IF NOT EXISTS tb_History_detail(historyDetailRecordID integer primary key,recordNumble "
    "integer,value float,valueName text,recordTime text,historyRecordID integer, engineerID integer, "
    "engineerRecordID integer,valueUnit text,valueExtra text,valueType text)";
// The other tables point here by historyRecordID, but no text declares a foreign key: SQLite
// neither checks these links nor deletes dependent rows.
const char *const kCreateHistory =
    "CREATE TABLE IF NOT EXISTS tb_History(historyRecordID integer primary key,recordName text,recordMode "
    "text,sampleRate text,sampleSize integer,recordDate text,gps text,recordType text,recordFunction "
    "text,recordCount text)";
const char *const kCreateEngineer =
    "CREATE TABLE IF NOT EXISTS tb_Engineer(engineerID integer primary key, engineerCreatTime "
    "text,engineerModifyTime text, engineerIntroduction text, engineerName text, engineerPicture text, "
    "projectRecordCount text)";
// engineerID holds the owning tb_Engineer row's id as a plain integer, which is not required to
// exist.
const char *const kCreateEngineerRecord =
    "CREATE TABLE IF NOT EXISTS tb_Engineer_record(engineerRecordID integer primary key, engineerRecordName "
    "text, engineerRecordPicture text, engineerRecordNote text, engineerRecordType text, engineerID "
    "integer,engineerRecTime text , engineerRecordSize text, engineerRecordRate text, engineerRecGPS text, "
    "engineerRecordFunction text, engineerRecordCount text)";
const char *const kCreateTools =
    "CREATE TABLE IF NOT EXISTS tb_Alarm_record(alarmID integer primary key, alarmType text, alarmMin "
    "integer, alarmMax integer, alarmName text)";
// Older versions of the app, and our other tables, never read it.
const char *const kCreateOutboxKeys = "CREATE TABLE IF NOT EXISTS tb_Outbox_stored(outboxKey blob primary key, "
                                      "historyRecordID integer, engineerID integer, engineerRecordID integer, "
                                      "readings integer)";

} // namespace

const std::vector<StoreTables::Table> &StoreTables::all()
{
    // Each name must equal the one inside its statement, since nothing compares them: a mismatch
    // would create one table and list another.
    static const std::vector<Table> tables = {
        {"tb_History_detail", kCreateHistoryDetail}, {"tb_History", kCreateHistory},
        {"tb_Engineer", kCreateEngineer},             {"tb_Engineer_record", kCreateEngineerRecord},
        {"tb_Alarm_record", kCreateTools},            {OutboxKeys, kCreateOutboxKeys},
    };
    return tables;
}

QStringList StoreTables::names()
{
    QStringList list;
    for (const Table &table : all())
        list << QString::fromLatin1(table.name);
    return list;
}

std::vector<const char *> StoreTables::createStatements()
{
    std::vector<const char *> list;
    for (const Table &table : all())
        list.push_back(table.create);
    // The pointers refer to string literals, so they stay valid after the list is gone.
    return list;
}
