#pragma once

#include "HistoryHeaderList.h"
#include "HistoryWaitingRows.h"
#include "StoredTimeText.h"
#include "ZOVAHistoryModel.h"

#include <QAbstractListModel>
#include <QHash>

#include <optional>
#include <vector>

// The History list's rows: record type, name, "(count)" and date of each header. Under
// All the count is the stored one; under a type filter it comes from the grouped count.
// Recordings that wait for the store follow the stored ones, marked waiting: no header of
// theirs is given (nothing stored to open, compare or delete yet).
class HistoryListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { TypeRole = Qt::UserRole + 1, NameRole, CountRole, DateRole, IdRole, WaitingRole };

    explicit HistoryListModel(QObject *parent = nullptr);

    // `counts` absent: the stored counts are shown.
    void setList(HistoryHeaderList headers, std::optional<QHash<int32_t, int64_t>> counts, bool chineseDates,
                 std::vector<HistoryWaitingRows::Row> waiting = {});
    bool isWaiting(int row) const { return waitingAt(row) != nullptr; }
    QList<QByteArray> waitingKeys() const;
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
    const HistoryWaitingRows::Row *waitingAt(int row) const;
    QString textAt(int row, HistoryHeaderList::Field field) const;

    HistoryHeaderList m_headers;
    std::vector<HistoryWaitingRows::Row> m_waiting;
    std::optional<QHash<int32_t, int64_t>> m_counts;
    bool m_chineseDates = false;
    StoredTimeText m_times;
};
