#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Generic-password items keyed by service and account, under the keychain's status codes.
// The keychain store sits on one of these: the session's secret service in the product,
// memory in tests.
class SecretBackend
{
public:
    static constexpr int errSecSuccess = 0;
    static constexpr int errSecItemNotFound = -25300;
    static constexpr int errSecDuplicateItem = -25299;
    static constexpr int errSecNotAvailable = -25291;
    static constexpr int errSecInteractionNotAllowed = -25308;
    static constexpr int errSecFailed = -25293; // any other failure of the secret service

    virtual ~SecretBackend() = default;

    // errSecSuccess with the item's data (nullopt for an item stored without data),
    // errSecItemNotFound, or another status.
    virtual int find(const QString &service, const QString &account, std::optional<QByteArray> *data) = 0;
    // Adds an item; errSecDuplicateItem when one exists already.
    virtual int add(const QString &service, const QString &account, const QString &label, const QByteArray &data) = 0;
    // Replaces an existing item's data; errSecItemNotFound when there is none.
    virtual int update(const QString &service, const QString &account, const QString &label,
                       const QByteArray &data) = 0;
    virtual int remove(const QString &service, const QString &account) = 0;
};
