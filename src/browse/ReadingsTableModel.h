#pragma once

#include "StoredTimeText.h"
#include "ZOVAHistoryDetailModel.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

// The viewer's readings table: No., name, function, "value unit", time. Virtual over the
// shared reading list, so a million readings cost no widget per row. Showing a reading
// whose displayed value is empty writes "0.0000" into it, as the chart's pop-up does.
class ReadingsTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { No, Name, Function, Value, Time, ColumnCount };

    explicit ReadingsTableModel(QObject *parent = nullptr);

    void setReadings(std::shared_ptr<std::vector<ZOVAHistoryDetailModel>> readings, bool chineseTimes);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The row was shown: an empty displayed value becomes "0.0000".
    void markRowShown(int row) const;
    // While an export reads the list on a worker, rows drawn for the first time show
    // "0.0000" without writing it.
    void setFrozen(bool frozen) { m_frozen = frozen; }

private:
    std::shared_ptr<std::vector<ZOVAHistoryDetailModel>> m_readings;
    bool m_chineseTimes = false;
    bool m_frozen = false;
    StoredTimeText m_times;
};
