/*
 * Implements the secret store as a map keyed by service and account together, so one account name
 * can exist under several services. add refuses an existing key and update a missing one, which
 * keeps the two distinct for callers that try one and then the other. m_writes grows only when
 * add, update or remove succeeds.
 */
#include "MemorySecretBackend.h"

int MemorySecretBackend::find(const QString &service, const QString &account, std::optional<QByteArray> *data)
{
    const auto it = m_items.constFind({service, account});
    if (it == m_items.cend())
        return errSecItemNotFound;
    // A null pointer asks only whether the item exists. An item without data still returns success
    // and hands back an empty optional.
    if (data)
        *data = it->data;
    return errSecSuccess;
}

int MemorySecretBackend::add(const QString &service, const QString &account, const QString &label,
                             const QByteArray &data)
{
    if (m_items.contains({service, account}))
        return errSecDuplicateItem;
    m_items.insert({service, account}, Item{label, data});
    ++m_writes;
    return errSecSuccess;
}

int MemorySecretBackend::update(const QString &service, const QString &account, const QString &label,
                                const QByteArray &data)
{
    // The whole item is replaced, label included.
    const auto it = m_items.find({service, account});
    if (it == m_items.end())
        return errSecItemNotFound;
    *it = Item{label, data};
    ++m_writes;
    return errSecSuccess;
}

int MemorySecretBackend::remove(const QString &service, const QString &account)
{
    if (m_items.remove({service, account}) == 0)
        return errSecItemNotFound;
    ++m_writes;
    return errSecSuccess;
}

std::optional<MemorySecretBackend::Item> MemorySecretBackend::item(const QString &service,
                                                                    const QString &account) const
{
    const auto it = m_items.constFind({service, account});
    if (it == m_items.cend())
        return std::nullopt;
    return *it;
}

void MemorySecretBackend::putItemWithoutData(const QString &service, const QString &account)
{
    // Overwrites an existing item and leaves the write count alone; the service doubles as the
    // label.
    m_items.insert({service, account}, Item{service, std::nullopt});
}
