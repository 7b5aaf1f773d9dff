/*
 * Reads SQLite's file format by hand, so that rows can be reached without an intact tree. The
 * constructor settles page size, usable bytes and page count from the header, the log or by trial,
 * and the other methods depend on them. A page is fetched from log or file, its b-tree header is
 * checked, and a cell is joined with its overflow chain before it is split into values. Tree walks
 * and the free list mark pages in a vector the caller passes along.
 */
#include "StorePages.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr char kTableInner = 0x05;
constexpr char kTableLeaf = 0x0d;
constexpr char kIndexInner = 0x02;
constexpr char kIndexLeaf = 0x0a;
constexpr int kFileHeader = 100;
// A row longer than this is not one of ours, nor a chain that long: damage.
constexpr qint64 kLargestPayload = qint64(1) << 30;

quint32 be32(const char *p) { return qFromBigEndian<quint32>(p); }
quint16 be16(const char *p) { return qFromBigEndian<quint16>(p); }

// SQLite's variable-length integer at `at`, within `end`; false when it runs past.
bool varint(const char *data, int end, int *at, quint64 *value)
{
    quint64 v = 0;
    for (int i = 0; i < 9; ++i) {
        if (*at >= end)
            return false;
        const auto byte = quint8(data[(*at)++]);
        if (i == 8) {
            v = (v << 8) | byte;
            break;
        }
        // Seven bits a byte, highest first, while the top bit is set: 0x81 0x00 gives 1, then 1 *
        // 128 + 0 = 128. A ninth byte gives all eight bits, which makes 64.
        v = (v << 7) | (byte & 0x7f);
        if (!(byte & 0x80))
            break;
    }
    *value = v;
    return true;
}

bool isPageSize(quint32 size) { return size >= 512 && size <= 65536 && (size & (size - 1)) == 0; }

// A record's columns; false when its header and body do not agree.
bool decodeRecord(const QByteArray &record, std::vector<StorePages::Value> &values)
{
    values.clear();
    const char *data = record.constData();
    const int size = int(record.size());
    int at = 0;
    quint64 headerBytes = 0;
    // The header's length counts its own varint, so less than `at` cannot be right. Bounding it by
    // the record's size keeps the cast to int below in range.
    if (!varint(data, size, &at, &headerBytes) || headerBytes < quint64(at) || headerBytes > quint64(size))
        return false;
    int body = int(headerBytes);
    while (at < int(headerBytes)) {
        quint64 type = 0;
        if (!varint(data, int(headerBytes), &at, &type))
            return false;
        StorePages::Value value;
        static const int intBytes[] = {0, 1, 2, 3, 4, 6, 8};
        if (type == 0) {
        } else if (type <= 6) {
            const int n = intBytes[type];
            if (body + n > size)
                return false;
            // The first byte is taken as signed so that short integers keep their sign: FF FE
            // gives -1, then -256 | 254 = -2.
            qint64 v = qint8(data[body]);
            for (int i = 1; i < n; ++i)
                v = (v << 8) | quint8(data[body + i]);
            value.type = StorePages::Value::Integer;
            value.integer = v;
            body += n;
        } else if (type == 7) {
            if (body + 8 > size)
                return false;
            const quint64 bits = qFromBigEndian<quint64>(data + body);
            std::memcpy(&value.real, &bits, sizeof bits);
            value.type = StorePages::Value::Real;
            body += 8;
        } else if (type == 8 || type == 9) {
            value.type = StorePages::Value::Integer;
            value.integer = type == 9 ? 1 : 0;
        } else if (type >= 12) {
            // Odd types are text, even ones blobs: 19 is a text of (19 - 12) / 2 = 3 bytes, 18 a
            // blob of 3. The length is compared unsigned before its cast, so an enormous one is
            // refused rather than wrapped. Text stays in the file's encoding.
            const quint64 n = (type - 12) / 2;
            if (n > quint64(size - body))
                return false;
            value.type = type % 2 ? StorePages::Value::Text : StorePages::Value::Blob;
            value.bytes = QByteArray(data + body, qsizetype(n));
            body += int(n);
        } else {
            return false;
        }
        values.push_back(std::move(value));
    }
    return body == size;
}

} // namespace

StorePages::StorePages(const QString &path) : m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly))
        return;
    const QByteArray header = m_file.read(kFileHeader);
    if (header.size() == kFileHeader && header.startsWith(QByteArray("SQLite format 3", 16))) {
        quint32 size = be16(header.constData() + 16);
        // 65536 does not fit the two-byte field, so SQLite stores it as 1.
        size = size == 1 ? 65536 : size;
        if (isPageSize(size)) {
            m_pageSize = int(size);
            // Byte 20 counts the bytes reserved at each page's end; cells and overflow parts stop
            // before them.
            m_usable = m_pageSize - quint8(header.at(20));
            m_firstPageReads = true;
        }
    }
    // Read after the header, so a known page size can reject a log of another size, and before the
    // search below, which a log that gives the size makes needless.
    readLog(path + QStringLiteral("-wal"));
    if (m_pageSize == 0) {
        // The file's header is damaged: the size whose pages read as SQLite's, with their cells
        // packed up to the page's end as SQLite places them. At twice the true size every
        // other page still reads, but its cells end half way.
        // Pages that merely read count only where no size has such pages.
        int bestSize = 0, best = 0;
        for (quint32 size = 512; size <= 65536; size *= 2) {
            m_pageSize = m_usable = int(size);
            m_pages = quint32(m_file.size() / size);
            int score = 0;
            for (quint32 n = 2; n <= std::min<quint32>(m_pages, 256); ++n) {
                const int end = cellsEnd(page(n), n);
                // At most 255 pages are tried, so one page packed to its end (1024) outweighs all
                // of them merely reading (255).
                score += end == m_usable ? 1024 : end > 0 ? 1 : 0;
            }
            // A tie keeps the smaller size. With no score at all the size stays 0 and ok() answers
            // false.
            if (score > best) {
                best = score;
                bestSize = int(size);
            }
        }
        m_pageSize = m_usable = bestSize;
        m_pages = bestSize > 0 ? quint32(m_file.size() / bestSize) : 0;
    }
    if (m_pageSize > 0 && m_pages == 0)
        m_pages = quint32(m_file.size() / m_pageSize);
    if (m_pageSize > 0 && !m_inLog.isEmpty()) {
        quint32 highest = 0;
        for (auto it = m_inLog.cbegin(); it != m_inLog.cend(); ++it)
            highest = std::max(highest, it.key());
        m_pages = std::max(m_pages, highest);
    }
    if (m_firstPageReads) {
        int at = 0, cells = 0;
        m_firstPageReads = kind(page(1), 1, &at, &cells) != 0;
    }
}

void StorePages::readLog(const QString &path)
{
    m_log.setFileName(path);
    if (!m_log.open(QIODevice::ReadOnly))
        return;
    const QByteArray header = m_log.read(32);
    if (header.size() != 32)
        return;
    const quint32 magic = be32(header.constData());
    if ((magic & 0xfffffffeu) != 0x377f0682u)
        return;
    // The magic number's lowest bit tells the byte order of the summed words; the stored fields
    // are big-endian either way.
    const bool bigEndian = magic & 1;
    const quint32 size = be32(header.constData() + 8);
    if (!isPageSize(size) || (m_pageSize > 0 && int(size) != m_pageSize))
        return;
    // SQLite's running sum over the log: a frame counts only where it continues it.
    quint32 s0 = 0, s1 = 0;
    // The sums run on from call to call: the header and then each frame must be fed in file order
    // with none left out.
    const auto sum = [&](const char *data, int bytes) {
        for (int i = 0; i + 8 <= bytes; i += 8) {
            const quint32 a = bigEndian ? qFromBigEndian<quint32>(data + i) : qFromLittleEndian<quint32>(data + i);
            const quint32 b =
                bigEndian ? qFromBigEndian<quint32>(data + i + 4) : qFromLittleEndian<quint32>(data + i + 4);
            s0 += a + s1;
            s1 += b + s0;
        }
    };
    sum(header.constData(), 24);
    if (s0 != be32(header.constData() + 24) || s1 != be32(header.constData() + 28))
        return;
    const QByteArray salt = header.mid(16, 8);
    QHash<quint32, qint64> pending;
    qint64 offset = 32;
    for (;;) {
        // SQLite changes the salt when it starts the log over, so frames left from an earlier
        // round differ here and end the reading, as does a frame cut short.
        const QByteArray frame = m_log.read(24 + qint64(size));
        if (frame.size() != 24 + qsizetype(size) || frame.mid(8, 8) != salt)
            break;
        // Of the frame's header only the page number and commit size are summed; the salt and the
        // sums themselves are not.
        sum(frame.constData(), 8);
        sum(frame.constData() + 24, int(size));
        if (s0 != be32(frame.constData() + 16) || s1 != be32(frame.constData() + 20))
            break;
        const quint32 number = be32(frame.constData());
        pending.insert(number, offset + 24);
        const quint32 commitPages = be32(frame.constData() + 4);
        // A nonzero size marks a transaction's last frame and gives the database's length in
        // pages. The frames gathered so far become readable now, the latest of each page; those
        // after the last commit stay in `pending` and are dropped.
        if (commitPages > 0) {
            for (auto it = pending.cbegin(); it != pending.cend(); ++it)
                m_inLog.insert(it.key(), it.value());
            pending.clear();
            m_pages = commitPages;
        }
        offset += 24 + size;
    }
    if (m_inLog.isEmpty())
        return;
    m_pageSize = int(size);
    if (m_usable == 0)
        m_usable = m_pageSize;
    // Pages past the last commit's size were given back.
    for (auto it = m_inLog.begin(); it != m_inLog.end();)
        it = it.key() > m_pages ? m_inLog.erase(it) : std::next(it);
}

QByteArray StorePages::page(quint32 number)
{
    if (number == 0 || m_pageSize <= 0 || number > std::max<quint32>(m_pages, 1))
        return {};
    if (const auto it = m_inLog.constFind(number); it != m_inLog.cend()) {
        if (m_log.seek(it.value()))
            return m_log.read(m_pageSize);
        return {};
    }
    if (!m_file.seek(qint64(number - 1) * m_pageSize))
        return {};
    const QByteArray bytes = m_file.read(m_pageSize);
    return bytes.size() == m_pageSize ? bytes : QByteArray();
}

char StorePages::kind(const QByteArray &bytes, quint32 number, int *headerAt, int *cells) const
{
    // An empty array from page() ends here, so its result can be passed on unchecked. SQLite
    // allows no usable size below 480.
    if (bytes.size() != m_pageSize || m_usable < 480)
        return 0;
    const int at = number == 1 ? kFileHeader : 0;
    const char type = bytes.at(at);
    if (type != kTableInner && type != kTableLeaf && type != kIndexInner && type != kIndexLeaf)
        return 0;
    const bool inner = type == kTableInner || type == kIndexInner;
    const int headerBytes = inner ? 12 : 8;
    const int count = be16(bytes.constData() + at + 3);
    const quint32 content = be16(bytes.constData() + at + 5);
    const int pointers = at + headerBytes;
    if (pointers + 2 * count > m_usable || (content != 0 && int(content) < pointers + 2 * count)
        || int(content) > m_usable || quint8(bytes.at(at + 7)) > 60)
        return 0;
    // A content start of 0 stands for 65536, which lies past any 16-bit offset, so a page that
    // claims cells together with it is refused.
    const quint32 lowest = content == 0 && count > 0 ? 65536 : content;
    for (int i = 0; i < count; ++i) {
        const quint32 cell = be16(bytes.constData() + pointers + 2 * i);
        if (cell < lowest || int(cell) + 4 > m_usable)
            return 0;
    }
    if (inner) {
        const quint32 right = be32(bytes.constData() + at + 8);
        if (right < 2 || right > m_pages)
            return 0;
    }
    *headerAt = at;
    *cells = count;
    return type;
}

int StorePages::cellsEnd(const QByteArray &bytes, quint32 number) const
{
    int at = 0, cells = 0;
    const char type = kind(bytes, number, &at, &cells);
    if (!type || cells == 0)
        return -1;
    const bool table = type == kTableInner || type == kTableLeaf;
    const bool inner = type == kTableInner || type == kIndexInner;
    const char *data = bytes.constData();
    const qint64 u = m_usable;
    int end = 0;
    for (int i = 0; i < cells; ++i) {
        int cell = be16(data + at + (inner ? 12 : 8) + 2 * i) + (inner ? 4 : 0);
        quint64 size = 0, rowid = 0;
        if (table && inner) {
            if (!varint(data, m_usable, &cell, &rowid))
                return -1;
            end = std::max(end, cell);
            continue;
        }
        if (!varint(data, m_usable, &cell, &size) || (table && !varint(data, m_usable, &cell, &rowid)))
            return -1;
        // As payload() decides what the page holds of it.
        const qint64 most = table ? u - 35 : ((u - 12) * 64 / 255) - 23;
        const qint64 least = ((u - 12) * 32 / 255) - 23;
        qint64 local = qint64(std::min<quint64>(size, quint64(kLargestPayload)));
        if (local > most) {
            const qint64 k = least + (local - least) % (u - 4);
            local = (k <= most ? k : least) + 4;
        }
        if (cell + local > u)
            return -1;
        end = std::max(end, int(cell + local));
    }
    return end;
}

// For an inner index cell `at` must point past the child number. On false `out` and `chain` may be
// partly filled, so they count only on true.
bool StorePages::payload(const QByteArray &bytes, int at, bool table, QByteArray *out, std::vector<quint32> *chain,
                         qint64 *rowid)
{
    const char *data = bytes.constData();
    quint64 size = 0;
    if (!varint(data, m_usable, &at, &size) || qint64(size) > kLargestPayload)
        return false;
    if (table) {
        quint64 id = 0;
        if (!varint(data, m_usable, &at, &id))
            return false;
        if (rowid)
            *rowid = qint64(id);
    }
    // How much of it the page holds, as SQLite decides it.
    const qint64 u = m_usable;
    const qint64 most = table ? u - 35 : ((u - 12) * 64 / 255) - 23;
    const qint64 least = ((u - 12) * 32 / 255) - 23;
    qint64 local = qint64(size);
    if (local > most) {
        // The local part is chosen so that the overflow pages fill up. For a table with 4096
        // usable bytes, `most` is 4061 and `least` 489: a row of 5000 bytes gives 489 + 4511 %
        // 4092 = 908 local bytes, and the other 4092 fill exactly one overflow page.
        const qint64 k = least + (qint64(size) - least) % (u - 4);
        local = k <= most ? k : least;
    }
    if (at + local > u || (local < qint64(size) && at + local + 4 > u))
        return false;
    if (out)
        *out = QByteArray(data + at, qsizetype(local));
    qint64 left = qint64(size) - local;
    quint32 next = left > 0 ? be32(data + at + local) : 0;
    while (left > 0) {
        // Each turn takes at least one byte off `left`, so a chain that runs in a circle still
        // ends; the bound on `chain` can end it sooner where one is kept.
        if (next < 2 || next > m_pages || (chain && chain->size() > size_t(m_pages)))
            return false;
        if (chain)
            chain->push_back(next);
        const QByteArray overflow = page(next);
        if (overflow.size() != m_pageSize)
            return false;
        const qint64 piece = std::min<qint64>(left, u - 4);
        if (out)
            out->append(overflow.constData() + 4, qsizetype(piece));
        left -= piece;
        next = be32(overflow.constData());
    }
    return true;
}

StorePages::Tree StorePages::walk(quint32 root, bool table, std::vector<char> &claimed)
{
    Tree tree;
    // Indexed by page number from 1, so one entry more than there are pages; marks from earlier
    // walks are kept.
    if (claimed.size() < size_t(m_pages) + 1)
        claimed.resize(size_t(m_pages) + 1, 0);
    // Page and depth; every leaf of a b-tree lies at the same depth, so a page that does not
    // read above it was an inner one, and the leaves below it are missed.
    std::vector<std::pair<quint32, int>> stack{{root, 0}};
    std::vector<int> unreadDepths;
    int leafDepth = -1;
    std::vector<quint32> chain;
    while (!stack.empty()) {
        const auto [number, depth] = stack.back();
        stack.pop_back();
        // A page claimed before cannot belong here too: refusing it ends circular links and counts
        // as damage.
        if (number < 1 || number > m_pages || claimed[number]) {
            unreadDepths.push_back(depth);
            continue;
        }
        const QByteArray bytes = page(number);
        int at = 0, cells = 0;
        const char type = kind(bytes, number, &at, &cells);
        const bool inner = type == (table ? kTableInner : kIndexInner);
        if (!inner && type != (table ? kTableLeaf : kIndexLeaf)) {
            unreadDepths.push_back(depth);
            continue;
        }
        claimed[number] = 1;
        if (!inner) {
            tree.leaves.push_back(number);
            leafDepth = depth;
        }
        const int pointers = at + (inner ? 12 : 8);
        std::vector<quint32> children;
        for (int i = 0; i < cells; ++i) {
            const int cell = be16(bytes.constData() + pointers + 2 * i);
            if (inner)
                children.push_back(be32(bytes.constData() + cell));
            // Table rows lie in leaves alone, while an index keeps entries in inner pages too,
            // whose payload follows the 4-byte child number.
            if (table && inner)
                continue;
            // Spilled parts are the tree's pages too.
            chain.clear();
            if (payload(bytes, inner ? cell + 4 : cell, table, nullptr, &chain, nullptr))
                for (quint32 p : chain)
                    if (p <= m_pages)
                        claimed[p] = 1;
        }
        if (inner) {
            // The rightmost child sits in the page header, not in a cell, and is last in key
            // order. Children 3, 7 and 9 are pushed as 9, 7, 3 and so taken off the stack as 3, 7,
            // 9.
            children.push_back(be32(bytes.constData() + at + 8));
            // Depth first, leftmost first: leaves come in key order.
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                stack.emplace_back(*child, depth + 1);
        }
    }
    // Judged at the end, since the leaves' depth is known only once one has been read. With leaves
    // at depth 2, an unread page at depth 1 is inner damage and one at depth 2 leaf damage; with
    // no leaf read, all of it counts as inner.
    for (int depth : unreadDepths)
        (leafDepth >= 0 && depth >= leafDepth ? tree.leafDamaged : tree.innerDamaged) = true;
    return tree;
}

bool StorePages::claimFreelist(std::vector<char> &claimed)
{
    if (!m_firstPageReads)
        return false;
    if (claimed.size() < size_t(m_pages) + 1)
        claimed.resize(size_t(m_pages) + 1, 0);
    const QByteArray first = page(1);
    quint32 trunk = be32(first.constData() + 32);
    for (quint32 trunks = 0; trunk != 0 && trunks <= m_pages; ++trunks) {
        if (trunk > m_pages)
            return false;
        claimed[trunk] = 1;
        const QByteArray bytes = page(trunk);
        if (bytes.size() != m_pageSize)
            return false;
        // A trunk page holds the next trunk's number, a count and that many page numbers: with
        // 4096 usable bytes at most 4096 / 4 - 2 = 1022. A higher count would read past the page.
        const quint32 leaves = be32(bytes.constData() + 4);
        if (leaves > quint32(m_usable / 4 - 2))
            return false;
        for (quint32 i = 0; i < leaves; ++i)
            if (const quint32 p = be32(bytes.constData() + 8 + 4 * i); p >= 1 && p <= m_pages)
                claimed[p] = 1;
        trunk = be32(bytes.constData());
    }
    return true;
}

bool StorePages::isTableLeaf(quint32 number)
{
    int at = 0, cells = 0;
    return kind(page(number), number, &at, &cells) == kTableLeaf;
}

// Rows are added to what `out` already holds, and an empty leaf answers true. A record that does
// not decode is skipped and counted like a broken overflow chain, so one bad cell costs one row.
bool StorePages::rows(quint32 number, std::vector<Row> &out, qint64 *unreadable)
{
    const QByteArray bytes = page(number);
    int at = 0, cells = 0;
    if (kind(bytes, number, &at, &cells) != kTableLeaf)
        return false;
    QByteArray record;
    for (int i = 0; i < cells; ++i) {
        const int cell = be16(bytes.constData() + at + 8 + 2 * i);
        Row row;
        if (!payload(bytes, cell, true, &record, nullptr, &row.rowid) || !decodeRecord(record, row.values)) {
            if (unreadable)
                ++*unreadable;
            continue;
        }
        out.push_back(std::move(row));
    }
    return true;
}
