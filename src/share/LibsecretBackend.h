#pragma once

#include "MemorySecretBackend.h"
#include "SecretBackend.h"

// Items in the session's secret service (libsecret), with the attributes "account" and
// "service" and the service as label. Where no secret service answers (no session bus, no
// keyring), every call reports errSecNotAvailable once logged, and the items live in memory
// for this run only, so a login still lasts the run; nothing is ever written to disk.
class LibsecretBackend : public SecretBackend
{
public:
    int find(const QString &service, const QString &account, std::optional<QByteArray> *data) override;
    int add(const QString &service, const QString &account, const QString &label, const QByteArray &data) override;
    int update(const QString &service, const QString &account, const QString &label, const QByteArray &data) override;
    int remove(const QString &service, const QString &account) override;

    // False once the secret service has been found missing (the in-memory items then serve).
    bool serviceAvailable() const { return m_available; }

private:
    int store(const QString &service, const QString &account, const QString &label, const QByteArray &data);
    int unavailable();

    bool m_available = true;
    bool m_warned = false;
    MemorySecretBackend m_runOnly;
};
