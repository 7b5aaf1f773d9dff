#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>

#include <vector>

// The pages of a record store file read as SQLite lays them out, without SQLite: what a
// salvage reads where a table's tree cannot be walked from its top (its root or an inner
// page damaged, or the file's first page). Pages the write-ahead log holds a later copy of
// are read from there, up to its last whole commit. Nothing is written.
class StorePages
{
public:
    struct Value
    {
        enum Type { Null, Integer, Real, Text, Blob } type = Null;
        qint64 integer = 0;
        double real = 0;
        QByteArray bytes;
    };
    struct Row
    {
        qint64 rowid = 0;
        std::vector<Value> values;
    };
    // The pages one tree reaches from its root through pages that read whole.
    struct Tree
    {
        std::vector<quint32> leaves; // of a table, in key order
        bool innerDamaged = false;   // its root or an inner page does not read: leaves may be missed
        bool leafDamaged = false;
    };

    explicit StorePages(const QString &path);
    bool ok() const { return m_pageSize > 0 && m_pages > 0; }
    quint32 pageCount() const { return m_pages; }
    // Whether the file's first page reads (its header and the schema's root).
    bool firstPageReads() const { return m_firstPageReads; }

    // Walks a tree (a table's when `table`, else an index's) and marks in `claimed` every page
    // it holds: inner pages, leaves and the parts of rows spilled onto pages of their own.
    Tree walk(quint32 root, bool table, std::vector<char> &claimed);
    // Marks the pages SQLite keeps free; false when the list does not read.
    bool claimFreelist(std::vector<char> &claimed);
    // The rows of a table leaf page; false when it is none or does not read. A row whose
    // spilled part does not read is left out and counted in `unreadable`.
    bool rows(quint32 page, std::vector<Row> &out, qint64 *unreadable = nullptr);
    // Whether the page reads as a table's leaf.
    bool isTableLeaf(quint32 page);

private:
    QByteArray page(quint32 number);
    // The page's b-tree header offset and kind, 0 when it is not a b-tree page that reads.
    char kind(const QByteArray &bytes, quint32 number, int *headerAt, int *cells) const;
    // Where the page's last cell ends; -1 when it is no b-tree page that reads.
    int cellsEnd(const QByteArray &bytes, quint32 number) const;
    // The payload of a cell at `at`: its local part and overflow chain, whole or nothing.
    bool payload(const QByteArray &bytes, int at, bool table, QByteArray *out, std::vector<quint32> *chain,
                 qint64 *rowid);
    void readLog(const QString &path);

    QFile m_file;
    QFile m_log;
    int m_pageSize = 0;
    int m_usable = 0;
    quint32 m_pages = 0;
    bool m_firstPageReads = false;
    QHash<quint32, qint64> m_inLog; // page number → offset of its page in the log
};
