#pragma once

#include <QStringList>

#include <vector>

// Every table of the record store, in one list: the schema, the whole-file check, the backup
// import and the salvage all read it, so a table added here is made, checked, restored and
// salvaged alike.
class StoreTables
{
public:
    struct Table
    {
        const char *name;
        const char *create; // CREATE TABLE IF NOT EXISTS …
    };
    static const std::vector<Table> &all();
    static QStringList names();
    static std::vector<const char *> createStatements();

    // The outbox's key of each recording it handed to the store, with the ids the recording
    // got; a delete takes its key row with it.
    static constexpr const char *OutboxKeys = "tb_Outbox_stored";
};
