#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

// A host-name lookup that never holds the caller longer than its time-out: the resolver
// runs on a worker thread of its own and the caller waits on the result (no event loop
// runs meanwhile, so nothing re-enters). A lookup that is late counts as failed.
class HostLookup
{
public:
    using Addresses = std::optional<QList<QHostAddress>>;
    // Blocking resolution; nullopt when the name does not resolve.
    using Resolver = std::function<Addresses(const QString &host)>;
    // Waits up to `timeout` for the result; true when it is ready. Tests pass a virtual clock.
    using Waiter = std::function<bool(const std::shared_future<Addresses> &, std::chrono::milliseconds timeout)>;

    static constexpr std::chrono::milliseconds kTimeout{3000};

    HostLookup();
    HostLookup(Resolver resolver, Waiter waiter);

    Addresses lookup(const QString &host) const;

    // getaddrinfo, except that names under the reserved ".invalid" domain are refused here,
    // without asking anyone.
    static Addresses systemResolve(const QString &host);

private:
    Resolver m_resolver;
    Waiter m_waiter;
};
