#include "HistoryListModel.h"

HistoryListModel::HistoryListModel(QObject *parent) : QAbstractListModel(parent) {}

void HistoryListModel::setList(HistoryHeaderList headers, std::optional<QHash<int32_t, int64_t>> counts,
                               bool chineseDates)
{
    beginResetModel();
    m_headers = std::move(headers);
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

QString HistoryListModel::textAt(int row, HistoryHeaderList::Field field) const
{
    return m_headers.text(size_t(row), field).value_or(QString());
}

int HistoryListModel::rowOf(int32_t id) const
{
    for (size_t i = 0; i < m_headers.size(); ++i) {
        if (m_headers.id(i) == id)
            return int(i);
    }
    return -1;
}

int HistoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QString HistoryListModel::countText(int row) const
{
    if (!has(row))
        return {};
    long long n;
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
    if (!has(row))
        return {};
    const std::optional<QString> date = m_headers.text(size_t(row), HistoryHeaderList::Date);
    if (!date)
        return {};
    if (m_chineseDates)
        return *date;
    return m_times.listDate(*date);
}

QVariant HistoryListModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (!has(row) || index.parent().isValid())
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
    default:
        return {};
    }
}
