#pragma once

#include "SecretBackend.h"

#include <QMap>
#include <QPair>

// Items held in memory for the life of the object: the tests' keychain, and where no secret
// service answers, the one-run home of a login (never written to disk).
class MemorySecretBackend : public SecretBackend
{
public:
    struct Item
    {
        QString label;
        std::optional<QByteArray> data;
    };

    int find(const QString &service, const QString &account, std::optional<QByteArray> *data) override;
    int add(const QString &service, const QString &account, const QString &label, const QByteArray &data) override;
    int update(const QString &service, const QString &account, const QString &label, const QByteArray &data) override;
    int remove(const QString &service, const QString &account) override;

    // For tests: the stored item, an item without data, and the number of writes made.
    std::optional<Item> item(const QString &service, const QString &account) const;
    void putItemWithoutData(const QString &service, const QString &account);
    int writeCount() const { return m_writes; }

private:
    QMap<QPair<QString, QString>, Item> m_items;
    int m_writes = 0;
};
