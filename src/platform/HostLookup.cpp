/*
 * Resolves a host name on a detached thread while the caller waits on a future. A blank name, a
 * failed resolution and a late answer all come back as nullopt, so callers cannot tell them apart.
 */
#include "HostLookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <thread>

HostLookup::HostLookup()
    : HostLookup(&HostLookup::systemResolve,
                 [](const std::shared_future<Addresses> &f, std::chrono::milliseconds timeout) {
                     return f.wait_for(timeout) == std::future_status::ready;
                 })
{
}

HostLookup::HostLookup(Resolver resolver, Waiter waiter)
    : m_resolver(std::move(resolver)), m_waiter(std::move(waiter))
{
}

HostLookup::Addresses HostLookup::lookup(const QString &host) const
{
    if (host.trimmed().isEmpty())
        return std::nullopt;
    // Held by shared pointer so that it outlives this call when the wait gives up first. The
    // thread takes its own copy of the resolver for the same reason: this object may be gone by
    // then.
    auto promise = std::make_shared<std::promise<Addresses>>();
    std::shared_future<Addresses> result = promise->get_future().share();
    // Detached: a stalled resolver may outlive this call; it only fills its own promise.
    std::thread([promise, resolver = m_resolver, host] {
        Addresses addresses;
        // An exception leaving the thread's function would end the process; caught here, it leaves
        // addresses empty and the lookup fails.
        try {
            addresses = resolver(host);
        } catch (...) {
        }
        promise->set_value(std::move(addresses));
    }).detach();
    if (!m_waiter(result, kTimeout))
        return std::nullopt;
    return result.get();
}

HostLookup::Addresses HostLookup::systemResolve(const QString &host)
{
    const QString name = host.trimmed().toLower();
    if (name == QLatin1String("invalid") || name.endsWith(QLatin1String(".invalid"))
        || name.endsWith(QLatin1String(".invalid.")))
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *res = nullptr;
    if (getaddrinfo(name.toUtf8().constData(), nullptr, &hints, &res) != 0 || !res)
        return std::nullopt;
    QList<QHostAddress> addresses;
    for (addrinfo *ai = res; ai; ai = ai->ai_next)
        addresses.append(QHostAddress(ai->ai_addr));
    freeaddrinfo(res);
    if (addresses.isEmpty())
        return std::nullopt;
    return addresses;
}
