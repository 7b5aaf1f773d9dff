#pragma once

#include "HistoryHeaderList.h"
#include "StoredTimeText.h"
#include "ZOVAHistoryModel.h"

#include <QAbstractListModel>
#include <QHash>

#include <optional>
#include <vector>

// The History list's rows: record type, name, "(count)" and date of each header. Under
// All the count is the stored one; under a type filter it comes from the grouped count.
class HistoryListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { TypeRole = Qt::UserRole + 1, NameRole, CountRole, DateRole, IdRole };

    explicit HistoryListModel(QObject *parent = nullptr);

    // `counts` absent: the stored counts are shown.
    void setList(HistoryHeaderList headers, std::optional<QHash<int32_t, int64_t>> counts, bool chineseDates);
    const HistoryHeaderList &headers() const { return m_headers; }
    // The row's header without a readings list; none past the list.
    std::optional<ZOVAHistoryModel> headerAt(int row) const;
    int rowOf(int32_t id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // "(n)" of the row.
    QString countText(int row) const;
    QString dateText(int row) const;

private:
    bool has(int row) const { return row >= 0 && size_t(row) < m_headers.size(); }
    QString textAt(int row, HistoryHeaderList::Field field) const;

    HistoryHeaderList m_headers;
    std::optional<QHash<int32_t, int64_t>> m_counts;
    bool m_chineseDates = false;
    StoredTimeText m_times;
};
