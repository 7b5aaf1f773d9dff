#pragma once

#include <QList>
#include <QString>

// A purchase as a transaction hit reports it; amounts in millionths of the currency unit.
struct GAITransactionItem
{
    QString productCode;
    QString productName;
    QString productCategory;
    qint64 priceMicros = 0;
    qint32 quantity = 0;
};

struct GAITransaction
{
    QString transactionId;
    QString affiliation;
    qint64 revenueMicros = 0;
    qint64 taxMicros = 0;
    qint64 shippingMicros = 0;
    QList<GAITransactionItem> items;
};
