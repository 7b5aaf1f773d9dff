#pragma once

#include "SecretBackend.h"
#include "ShareError.h"

#include <QString>

#include <memory>

extern const QString SFHFKeychainUtilsErrorDomain; // "SFHFKeychainUtilsErrorDomain"

// Short strings kept as generic-password items (account = user name, label = service).
// A null QString is a missing argument (-2000). Errors carry the backend's status, -1999
// for an item without data; reading a missing item is no error.
class SFHFKeychainUtils
{
public:
    static QString getPasswordForUsername(const QString &username, const QString &serviceName,
                                          ShareError *error = nullptr);
    static bool storeUsername(const QString &username, const QString &password, const QString &serviceName,
                              bool updateExisting, ShareError *error = nullptr);
    static bool deleteItemForUsername(const QString &username, const QString &serviceName,
                                      ShareError *error = nullptr);

    // The backend in use; the session's secret service unless one was set (tests set memory).
    static SecretBackend &backend();
    static void setBackend(std::shared_ptr<SecretBackend> backend);
};
