/*
 * Reads, stores and deletes short strings through a replaceable SecretBackend, translating its
 * status codes into ShareError. Storing starts with a read, whose result decides between adding,
 * updating, leaving alone, or deleting and adding again. The difference between a null and an
 * empty QString matters throughout: null means nothing was found, empty is a stored value.
 */
#include "SFHFKeychainUtils.h"

#include "LibsecretBackend.h"

const QString SFHFKeychainUtilsErrorDomain = QStringLiteral("SFHFKeychainUtilsErrorDomain");

namespace {

constexpr int kMissingArgument = -2000;
constexpr int kNoData = -1999;

std::shared_ptr<SecretBackend> &installed()
{
    static std::shared_ptr<SecretBackend> backend;
    return backend;
}

// Callers may pass no error object; the result is then all they learn.
void setError(ShareError *error, int code)
{
    if (error)
        *error = ShareError{SFHFKeychainUtilsErrorDomain, code, {}, nullptr};
}

void clearError(ShareError *error)
{
    if (error)
        *error = ShareError{};
}

} // namespace

SecretBackend &SFHFKeychainUtils::backend()
{
    // Created on first use, so a backend set beforehand means the libsecret one is never
    // constructed.
    if (!installed())
        installed() = std::make_shared<LibsecretBackend>();
    return *installed();
}

void SFHFKeychainUtils::setBackend(std::shared_ptr<SecretBackend> backend)
{
    installed() = std::move(backend);
}

QString SFHFKeychainUtils::getPasswordForUsername(const QString &username, const QString &serviceName,
                                                  ShareError *error)
{
    // isNull and not isEmpty: an empty name is accepted as a real key.
    if (username.isNull() || serviceName.isNull()) {
        setError(error, kMissingArgument);
        return {};
    }
    // Clears what an earlier call left in the error, so a missing item returns a null string with
    // code 0.
    clearError(error);
    // First whether the item exists at all (a missing one is no error), then its data.
    int status = backend().find(serviceName, username, nullptr);
    if (status != SecretBackend::errSecSuccess) {
        if (status != SecretBackend::errSecItemNotFound)
            setError(error, status);
        return {};
    }
    // The second lookup asks for the data. An item just found but now reported missing, or found
    // without data, becomes kNoData, which storeUsername takes as the sign to replace it.
    std::optional<QByteArray> data;
    status = backend().find(serviceName, username, &data);
    if (status == SecretBackend::errSecItemNotFound) {
        setError(error, kNoData);
        return {};
    }
    if (status != SecretBackend::errSecSuccess) {
        setError(error, status);
        return {};
    }
    if (!data) {
        setError(error, kNoData);
        return {};
    }
    if (!QByteArrayView(*data).isValidUtf8())
        return {};
    if (data->isEmpty())
        return QStringLiteral(""); // stored but empty, which is not "nothing stored"
    return QString::fromUtf8(*data);
}

bool SFHFKeychainUtils::storeUsername(const QString &username, const QString &password,
                                      const QString &serviceName, bool updateExisting, ShareError *error)
{
    if (username.isNull() || password.isNull() || serviceName.isNull()) {
        setError(error, kMissingArgument);
        return false;
    }
    ShareError readError;
    // Read into a local error, so that the kNoData repaired below doesn't reach the caller.
    QString existing = getPasswordForUsername(username, serviceName, &readError);
    if (readError.code == kNoData) {
        // An item without readable data is replaced.
        ShareError deleteError;
        if (!deleteItemForUsername(username, serviceName, &deleteError)) {
            if (error)
                *error = deleteError;
            return false;
        }
        // A null string sends the code below to add, since the old item has just been deleted.
        existing = QString();
    } else if (readError.code != 0) {
        // Any other read failure stops here, before anything is written.
        if (error)
            *error = readError;
        return false;
    }
    clearError(error);

    int status = SecretBackend::errSecSuccess;
    // A stored empty string is not null, so it takes the update path; adding would meet the
    // existing item.
    if (!existing.isNull()) {
        // An equal password needs no write. With updateExisting false a different one is left as
        // it was, and the call still returns true.
        if (existing != password && updateExisting)
            status = backend().update(serviceName, username, serviceName, password.toUtf8());
    } else {
        status = backend().add(serviceName, username, serviceName, password.toUtf8());
    }
    if (status != SecretBackend::errSecSuccess) {
        setError(error, status);
        return false;
    }
    return true;
}

bool SFHFKeychainUtils::deleteItemForUsername(const QString &username, const QString &serviceName,
                                              ShareError *error)
{
    if (username.isNull() || serviceName.isNull()) {
        setError(error, kMissingArgument);
        return false;
    }
    clearError(error);
    const int status = backend().remove(serviceName, username);
    // Any status but success is an error here; errSecItemNotFound gets no exemption as it does
    // when reading.
    if (status != SecretBackend::errSecSuccess) {
        setError(error, status);
        return false;
    }
    return true;
}
