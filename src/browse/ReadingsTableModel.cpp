#include "ReadingsTableModel.h"

#include "ViewerRules.h"

ReadingsTableModel::ReadingsTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void ReadingsTableModel::setReadings(std::shared_ptr<std::vector<ZOVAHistoryDetailModel>> readings,
                                     bool chineseTimes)
{
    beginResetModel();
    m_readings = std::move(readings);
    m_chineseTimes = chineseTimes;
    endResetModel();
}

int ReadingsTableModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_readings)
        return 0;
    return int(m_readings->size());
}

int ReadingsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

void ReadingsTableModel::markRowShown(int row) const
{
    if (!m_readings || row < 0 || row >= int(m_readings->size()))
        return;
    ZOVAHistoryDetailModel &r = (*m_readings)[size_t(row)];
    if (r.valueExtra && r.valueExtra->isEmpty())
        r.valueExtra = QStringLiteral("0.0000");
}

QVariant ReadingsTableModel::data(const QModelIndex &index, int role) const
{
    if (!m_readings || !index.isValid() || index.row() >= int(m_readings->size()))
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() <= Name ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    const ZOVAHistoryDetailModel &r = (*m_readings)[size_t(index.row())];
    switch (index.column()) {
    case No:
        return QString::number(index.row() + 1);
    case Name:
        return r.valueName.value_or(QString());
    case Function:
        return r.valueType.value_or(QString());
    case Value: {
        if (!m_frozen)
            markRowShown(index.row());
        const bool empty = r.valueExtra && r.valueExtra->isEmpty();
        return (empty ? QStringLiteral("0.0000") : r.valueExtra.value_or(QStringLiteral("(null)"))) + u' '
               + r.valueUnit.value_or(QStringLiteral("(null)"));
    }
    case Time:
        return ViewerRules::tableTime(r.recordTime, m_chineseTimes, m_times);
    default:
        return {};
    }
}
