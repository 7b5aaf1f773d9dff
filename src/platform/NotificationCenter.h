#pragma once

#include <QString>

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Named notifications delivered synchronously on the posting thread, in the order the
// observers were added. A received byte chunk is only valid during the post, and link
// observers must have run before the poster goes on, so nothing is ever queued.
class NotificationCenter
{
public:
    using Token = std::uint64_t;
    using Handler = std::function<void(const std::any &object)>;

    static NotificationCenter &defaultCenter();

    // Returns a token for removeObserver(); never 0.
    Token addObserver(const QString &name, Handler handler);
    // Safe at any time, also from inside a delivery: a removed observer is not called again,
    // not even later in the delivery that is under way.
    void removeObserver(Token token);
    void post(const QString &name, const std::any &object = {});

    int observerCount(const QString &name) const;

private:
    struct Entry
    {
        Token token;
        QString name;
        std::shared_ptr<Handler> handler;
        std::shared_ptr<std::atomic<bool>> alive;
    };

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    Token m_next = 1;
};

// Removes its observer when it goes out of scope; movable, not copyable.
class ObserverToken
{
public:
    ObserverToken() = default;
    explicit ObserverToken(NotificationCenter::Token token) : m_token(token) {}
    ObserverToken(ObserverToken &&other) noexcept : m_token(other.m_token) { other.m_token = 0; }
    ObserverToken &operator=(ObserverToken &&other) noexcept;
    ObserverToken(const ObserverToken &) = delete;
    ObserverToken &operator=(const ObserverToken &) = delete;
    ~ObserverToken() { reset(); }

    void reset();
    NotificationCenter::Token token() const { return m_token; }

private:
    NotificationCenter::Token m_token = 0;
};
