/*
 * Stores parameters in a vector searched from the front, which suits short lists and keeps their
 * order.
 */
#include "FBParams.h"

#include <algorithm>

void FBParams::set(const QString &key, Value value)
{
    for (Entry &e : m_entries) {
        if (e.first == key) {
            e.second = std::move(value);
            return;
        }
    }
    m_entries.emplace_back(key, std::move(value));
}

void FBParams::remove(const QString &key)
{
    std::erase_if(m_entries, [&](const Entry &e) { return e.first == key; });
}

// The pointer leads into the vector, so a later set() or remove() can leave it dangling.
const FBParams::Value *FBParams::find(const QString &key) const
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.first == key; });
    return it == m_entries.end() ? nullptr : &it->second;
}

QString FBParams::text(const QString &key) const
{
    // An image or byte block under the key counts as no text.
    const Value *v = find(key);
    const QString *s = v ? std::get_if<QString>(v) : nullptr;
    return s ? *s : QString();
}
