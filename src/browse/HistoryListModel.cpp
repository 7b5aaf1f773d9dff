#include "HistoryListModel.h"

HistoryListModel::HistoryListModel(QObject *parent) : QAbstractListModel(parent) {}

void HistoryListModel::setList(std::vector<ZOVAHistoryModel> headers, std::optional<QHash<int32_t, int64_t>> counts,
                               bool chineseDates)
{
    beginResetModel();
    m_headers = std::move(headers);
    m_counts = std::move(counts);
    m_chineseDates = chineseDates;
    endResetModel();
}

const ZOVAHistoryModel *HistoryListModel::headerAt(int row) const
{
    return row >= 0 && row < int(m_headers.size()) ? &m_headers[size_t(row)] : nullptr;
}

int HistoryListModel::rowOf(int32_t id) const
{
    for (size_t i = 0; i < m_headers.size(); ++i) {
        if (m_headers[i].historyRecordID == id)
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
    const ZOVAHistoryModel *m = headerAt(row);
    if (!m)
        return {};
    long long n;
    if (m->historyDetailArray)
        n = (long long)m->historyDetailArray->size();
    else if (m_counts)
        n = m_counts->value(m->historyRecordID, 0);
    else
        n = m->historyRecordCount.value_or(QString()).trimmed().toLongLong();
    return QStringLiteral("(%1)").arg(n);
}

QString HistoryListModel::dateText(int row) const
{
    const ZOVAHistoryModel *m = headerAt(row);
    if (!m || !m->recordDate)
        return {};
    if (m_chineseDates)
        return *m->recordDate;
    return m_times.listDate(*m->recordDate);
}

QVariant HistoryListModel::data(const QModelIndex &index, int role) const
{
    const ZOVAHistoryModel *m = headerAt(index.row());
    if (!m || index.parent().isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return m->recordName.value_or(QString());
    case TypeRole:
        return m->recordType.value_or(QString());
    case CountRole:
        return countText(index.row());
    case DateRole:
        return dateText(index.row());
    case IdRole:
        return m->historyRecordID;
    default:
        return {};
    }
}
