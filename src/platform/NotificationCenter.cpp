/*
 * Keeps handlers in one mutex-guarded list and delivers a post by copying the matching entries
 * under the lock, then calling them one after another without it. The copies share each handler
 * and its alive flag with the list, so a removal also reaches a delivery under way. ObserverToken
 * ties a registration in the default center to a scope.
 */
#include "NotificationCenter.h"

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString &name, Handler handler)
{
    std::lock_guard lock(m_mutex);
    const Token token = m_next++;
    m_entries.push_back(Entry{token, name, std::make_shared<Handler>(std::move(handler)),
                              std::make_shared<std::atomic<bool>>(true)});
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->token == token) {
            *it->alive = false;
            m_entries.erase(it);
            return;
        }
    }
}

void NotificationCenter::post(const QString &name, const std::any &object)
{
    std::vector<Entry> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const Entry &e : m_entries) {
            if (e.name == name)
                targets.push_back(e);
        }
    }
    // m_mutex is not recursive: a handler that adds, removes or posts would deadlock if it were
    // still held here. Observers added meanwhile wait for the next post.
    for (const Entry &e : targets) {
        if (*e.alive)
            (*e.handler)(object);
    }
}

int NotificationCenter::observerCount(const QString &name) const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const Entry &e : m_entries)
        n += e.name == name ? 1 : 0;
    return n;
}

ObserverToken &ObserverToken::operator=(ObserverToken &&other) noexcept
{
    if (this != &other) {
        // Without this the old token would be overwritten and its observer stay registered.
        reset();
        m_token = other.m_token;
        other.m_token = 0;
    }
    return *this;
}

void ObserverToken::reset()
{
    if (m_token != 0) {
        NotificationCenter::defaultCenter().removeObserver(m_token);
        m_token = 0;
    }
}
