/*
 * Serves table cells on demand from a shared, read-only set of readings. setReadings swaps the
 * whole set, and data() then builds each text from the row's columns; without a set the table has
 * no rows.
 */
#include "ReadingsTableModel.h"

#include "ViewerRules.h"

ReadingsTableModel::ReadingsTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void ReadingsTableModel::setReadings(std::shared_ptr<const ReadingColumns> readings, bool chineseTimes)
{
    // Both members change inside the reset, so the view drops its old indexes and never mixes the
    // new readings with the old time form.
    beginResetModel();
    m_readings = std::move(readings);
    m_chineseTimes = chineseTimes;
    endResetModel();
}

int ReadingsTableModel::rowCount(const QModelIndex &parent) const
{
    // A table has no children, so a valid parent has to report none.
    if (parent.isValid() || !m_readings)
        return 0;
    return int(m_readings->size());
}

int ReadingsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ReadingsTableModel::data(const QModelIndex &index, int role) const
{
    if (!m_readings || !index.isValid() || index.row() >= int(m_readings->size()))
        return {};
    // Relies on the enum order: No and Name are left-aligned, the later columns centred.
    if (role == Qt::TextAlignmentRole)
        return index.column() <= Name ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    const size_t row = size_t(index.row());
    switch (index.column()) {
    case No:
        return QString::number(index.row() + 1);
    case Name:
        return m_readings->name(row).value_or(QString());
    case Function:
        return m_readings->type(row).value_or(QString());
    case Value: {
        // Empty and unset differ: with the unit "V" an empty value reads "0.0000 V", an unset one
        // "(null) V".
        const QString value = m_readings->extraIsEmpty(row) ? QStringLiteral("0.0000")
                                                             : m_readings->extra(row).value_or(QStringLiteral("(null)"));
        return value + u' ' + m_readings->unit(row).value_or(QStringLiteral("(null)"));
    }
    case Time:
        return ViewerRules::tableTime(m_readings->time(row), m_chineseTimes, m_times);
    default:
        return {};
    }
}
