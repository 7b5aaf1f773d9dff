/*
 * Stands in for a meter's streams and sessions: reads drain bytes the test supplied, writes are
 * recorded and can be cut short, and the factory hands out sessions or refuses them.
 */
#include "FakeAccessorySession.h"

#include "AccessoryManager.h"

#include <cstring>

qint64 FakeByteStream::read(char *buffer, qint64 maxLength)
{
    if (failReads) {
        readSizes << -1;
        return -1;
    }
    const qint64 n = qMin<qint64>(maxLength, incoming.size());
    std::memcpy(buffer, incoming.constData(), size_t(n));
    incoming.remove(0, n);
    readSizes << n;
    return n;
}

qint64 FakeByteStream::write(const char *data, qint64 length)
{
    ++writeCalls;
    qint64 n = length;
    if (!writeResults.isEmpty()) {
        const qint64 scripted = writeResults.takeFirst();
        // A scripted failure counts as a call but records no bytes and uses no budget.
        if (scripted < 0)
            return -1;
        n = qMin(scripted, length);
    }
    if (spaceBudget >= 0) {
        // The smallest limit wins: 10 bytes with a scripted 6 and a budget of 4 take 4, after
        // which hasSpaceAvailable is false.
        n = qMin(n, spaceBudget);
        spaceBudget -= n;
    }
    written.append(data, n);
    return n;
}

Accessory::SessionFactory FakeSessionFactory::factory()
{
    // Captures this, so the factory object must outlive the accessory's use of it.
    return [this](Accessory *accessory, const QString &protocol, QString *error) -> AccessorySession * {
        if (refuse) {
            *error = QStringLiteral("refused by the test");
            return nullptr;
        }
        auto *session = new FakeAccessorySession(accessory, protocol);
        ++sessionsMade;
        last = session;
        return session;
    };
}

Accessory *attachFakeMeter(const QString &name, const QStringList &protocols, FakeSessionFactory *sessions)
{
    auto *accessory = new Accessory;
    accessory->setName(name);
    accessory->setProtocolStrings(protocols);
    accessory->setSessionFactory(sessions->factory());
    AccessoryManager::sharedAccessoryManager().attachAccessory(accessory);
    return accessory;
}
