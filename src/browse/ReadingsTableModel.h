#pragma once

#include "ReadingColumns.h"
#include "StoredTimeText.h"

#include <QAbstractTableModel>

#include <memory>

// The viewer's readings table: No., name, function, "value unit", time. Virtual over the
// shared compact readings: a row's texts are made only when the view asks for them, so a
// million readings cost no widget and no model per row. An empty displayed value shows as
// "0.0000"; the readings themselves stay as stored.
class ReadingsTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { No, Name, Function, Value, Time, ColumnCount };

    explicit ReadingsTableModel(QObject *parent = nullptr);

    void setReadings(std::shared_ptr<const ReadingColumns> readings, bool chineseTimes);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const ReadingColumns> m_readings;
    bool m_chineseTimes = false;
    StoredTimeText m_times;
};
