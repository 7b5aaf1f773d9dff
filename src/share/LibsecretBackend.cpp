/*
 * Keeps secrets under an account and service pair through libsecret's blocking calls, with
 * m_runOnly as the fallback in memory. add and update look the item up with find first and then
 * share store, because the service's own store does not tell a new item from an existing one. Once
 * unavailable() clears m_available nothing sets it again, so the object then works from memory for
 * the rest of its life. Items already in the service are not copied over and are no longer found.
 */
#include "LibsecretBackend.h"

#include "Logging.h"

// glib names a struct member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace {

const SecretSchema *schema()
{
    // The schema is static because the returned pointer must outlive the call. DONT_MATCH_NAME
    // makes lookups compare the attributes alone, so an item saved under another schema name is
    // found too.
    static const SecretSchema s = {
        "org.zova.meter.GenericPassword",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SecretSchemaAttributeType(0)},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// A D-Bus or I/O failure means no secret service; anything else is a failure of the item.
int statusOf(GError *error)
{
    if (!error)
        return SecretBackend::errSecSuccess;
    const bool noService = error->domain == g_dbus_error_quark() || error->domain == g_io_error_quark()
                           || error->domain == G_SPAWN_ERROR;
    qCWarning(lcShare) << "secret service:" << error->message;
    g_error_free(error);
    return noService ? SecretBackend::errSecNotAvailable : SecretBackend::errSecFailed;
}

bool sessionBusConfigured()
{
    // Without a session bus libsecret would try to launch one; there is nothing to ask then.
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace

// Switches to memory for good and logs this once, however many calls follow.
int LibsecretBackend::unavailable()
{
    m_available = false;
    if (!m_warned) {
        m_warned = true;
        qCWarning(lcShare) << "no secret service answers: logins are kept in memory for this run only";
    }
    return errSecNotAvailable;
}

int LibsecretBackend::find(const QString &service, const QString &account, std::optional<QByteArray> *data)
{
    if (!m_available || !sessionBusConfigured()) {
        unavailable();
        return m_runOnly.find(service, account, data);
    }
    GError *error = nullptr;
    // The attributes are name and value pairs that end with the nullptr; the names must match
    // those in schema().
    gchar *secret = secret_password_lookup_sync(schema(), nullptr, &error, "account", account.toUtf8().constData(),
                                                "service", service.toUtf8().constData(), nullptr);
    const int status = statusOf(error);
    // The failed lookup is answered from memory at once, so the caller gets that store's status
    // instead of an error.
    if (status == errSecNotAvailable) {
        unavailable();
        return m_runOnly.find(service, account, data);
    }
    if (status != errSecSuccess)
        return status;
    // No error and no secret means that nothing matched, which is a normal answer.
    if (!secret)
        return errSecItemNotFound;
    // update passes null, as it only needs to know whether the item exists.
    if (data)
        *data = QByteArray(secret);
    // libsecret allocated the string, so its own function releases it; the bytes were copied
    // above.
    secret_password_free(secret);
    return errSecSuccess;
}

int LibsecretBackend::store(const QString &service, const QString &account, const QString &label,
                            const QByteArray &data)
{
    if (!m_available || !sessionBusConfigured()) {
        unavailable();
        // Replaces the item or, if there is none, adds it, so the caller need not know which
        // applies.
        if (m_runOnly.update(service, account, label, data) == errSecItemNotFound)
            m_runOnly.add(service, account, label, data);
        // The item is kept, yet the status tells the caller that it will not outlast this run.
        return errSecNotAvailable;
    }
    GError *error = nullptr;
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.toUtf8().constData(),
                               data.constData(), nullptr, &error, "account", account.toUtf8().constData(),
                               "service", service.toUtf8().constData(), nullptr);
    const int status = statusOf(error);
    if (status == errSecNotAvailable)
        return store(service, account, label, data);
    return status;
}

int LibsecretBackend::add(const QString &service, const QString &account, const QString &label,
                          const QByteArray &data)
{
    // The secret service replaces a matching item on store; an add must not.
    std::optional<QByteArray> existing;
    const int found = find(service, account, &existing);
    // find may itself have just switched to memory, so m_available is read after it: a hit in the
    // service is a duplicate, while a hit in memory leaves the old item and reports the missing
    // service.
    if (found == errSecSuccess)
        return m_available ? errSecDuplicateItem : errSecNotAvailable;
    return store(service, account, label, data);
}

int LibsecretBackend::update(const QString &service, const QString &account, const QString &label,
                             const QByteArray &data)
{
    const int found = find(service, account, nullptr);
    // With the service present, a missing item or an error ends the update. In memory mode it goes
    // on, and store creates the item if needed.
    if (found != errSecSuccess && m_available)
        return found;
    return store(service, account, label, data);
}

int LibsecretBackend::remove(const QString &service, const QString &account)
{
    if (!m_available || !sessionBusConfigured()) {
        unavailable();
        return m_runOnly.remove(service, account);
    }
    GError *error = nullptr;
    const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "account",
                                                        account.toUtf8().constData(), "service",
                                                        service.toUtf8().constData(), nullptr);
    const int status = statusOf(error);
    if (status == errSecNotAvailable)
        return remove(service, account);
    if (status != errSecSuccess)
        return status;
    // Without an error, false means that no item matched.
    return removed ? errSecSuccess : errSecItemNotFound;
}
