/*
 * Presents two sources as one flat list: stored headers first, then the recordings still waiting
 * to be saved. A row number below the header count belongs to a header, and the rest are offset
 * into the waiting rows. setList() swaps in all the data at once, and data() decides which kind of
 * row it has before answering a role.
 */
#include "HistoryListModel.h"

#include "BrowseText.h"

HistoryListModel::HistoryListModel(QObject *parent) : QAbstractListModel(parent) {}

void HistoryListModel::setList(HistoryHeaderList headers, std::optional<QHash<int32_t, int64_t>> counts,
                               bool chineseDates, std::vector<HistoryWaitingRows::Row> waiting)
{
    // All members change between begin and end of the reset, so views don't see headers from one
    // list with counts from another.
    beginResetModel();
    m_headers = std::move(headers);
    m_waiting = std::move(waiting);
    m_counts = std::move(counts);
    m_chineseDates = chineseDates;
    endResetModel();
}

std::optional<ZOVAHistoryModel> HistoryListModel::headerAt(int row) const
{
    if (!has(row))
        return std::nullopt;
    return m_headers.model(size_t(row));
}

// Doesn't check the row; callers must have tested has() first. Absent text comes back as an empty
// string.
QString HistoryListModel::textAt(int row, HistoryHeaderList::Field field) const
{
    return m_headers.text(size_t(row), field).value_or(QString());
}

// A linear search over the stored headers. It gives -1 for an unknown id, and waiting rows can't
// be found this way.
int HistoryListModel::rowOf(int32_t id) const
{
    for (size_t i = 0; i < m_headers.size(); ++i) {
        if (m_headers.id(i) == id)
            return int(i);
    }
    return -1;
}

const HistoryWaitingRows::Row *HistoryListModel::waitingAt(int row) const
{
    // Signed arithmetic lets a stored row come out negative and be rejected. With 3 headers, row 4
    // gives 1, the second waiting row, and row 2 gives -1. The pointer holds only until the next
    // setList().
    const qsizetype at = qsizetype(row) - qsizetype(m_headers.size());
    return row >= 0 && at >= 0 && size_t(at) < m_waiting.size() ? &m_waiting[size_t(at)] : nullptr;
}

QList<QByteArray> HistoryListModel::waitingKeys() const
{
    QList<QByteArray> keys;
    for (const HistoryWaitingRows::Row &row : m_waiting)
        keys << row.key;
    return keys;
}

int HistoryListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows have no children in a flat list.
    return parent.isValid() ? 0 : int(m_headers.size() + m_waiting.size());
}

QString HistoryListModel::countText(int row) const
{
    if (const HistoryWaitingRows::Row *waiting = waitingAt(row))
        return QStringLiteral("(%1)").arg(waiting->readings);
    if (!has(row))
        return {};
    long long n;
    // A count carried by the header wins, then the grouped counts, then the stored text. An id
    // missing from the grouped counts shows "(0)", and so does stored text that isn't a number.
    if (const std::optional<int64_t> carried = m_headers.carriedReadings(size_t(row)))
        n = *carried;
    else if (m_counts)
        n = m_counts->value(m_headers.id(size_t(row)), 0);
    else
        n = textAt(row, HistoryHeaderList::Count).trimmed().toLongLong();
    return QStringLiteral("(%1)").arg(n);
}

QString HistoryListModel::dateText(int row) const
{
    if (isWaiting(row))
        return localized("History_Waiting_To_Be_Saved");
    if (!has(row))
        return {};
    const std::optional<QString> date = m_headers.text(size_t(row), HistoryHeaderList::Date);
    if (!date)
        return {};
    // Chinese dates are shown just as stored; otherwise the text goes through the list date
    // conversion.
    if (m_chineseDates)
        return *date;
    return m_times.listDate(*date);
}

QVariant HistoryListModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (index.parent().isValid())
        return {};
    if (const HistoryWaitingRows::Row *waiting = waitingAt(row)) {
        switch (role) {
        case Qt::DisplayRole:
        case NameRole:
            return waiting->name;
        case TypeRole:
            return waiting->type;
        case CountRole:
            return countText(row);
        case DateRole:
            return dateText(row);
        case WaitingRole:
            return true;
        default:
            // IdRole ends up here for a waiting row, so callers get an invalid QVariant, which
            // toInt() would turn into 0. Ask WaitingRole before relying on an id.
            return {};
        }
    }
    if (!has(row))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return textAt(row, HistoryHeaderList::Name);
    case TypeRole:
        return textAt(row, HistoryHeaderList::Type);
    case CountRole:
        return countText(row);
    case DateRole:
        return dateText(row);
    case IdRole:
        return m_headers.id(size_t(row));
    case WaitingRole:
        return false;
    default:
        return {};
    }
}
