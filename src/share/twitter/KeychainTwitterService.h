#pragma once

#include "NetworkBound.h"
#include "OAuth1Signer.h"
#include "TwitterService.h"

#include <QPointer>

#include <chrono>

#include <optional>

class QNetworkAccessManager;

// Tweets through a small OAuth 1.0a client. The account is four keychain items under the
// service "ZOVA_Twitter" (accounts "consumer_key", "consumer_secret", "token",
// "token_secret"), put in with `zova-keychain set ZOVA_Twitter <account>`; without all four
// nothing can be sent. Only the oauth pairs are signed: the body is multipart.
class KeychainTwitterService : public TwitterService
{
public:
    static constexpr const char *kServiceName = "ZOVA_Twitter";
    static constexpr int kTimeoutMs = 180000;

    bool canSend() const override { return credentials().has_value(); }
    QStringList missingItems() const override;
    QString keychainService() const override { return QString::fromLatin1(kServiceName); }
    void post(const TwitterRequest &request, ReplyHandler handler) override;

    // The four items, or none when one is missing or empty.
    static std::optional<OAuth1Signer::Credentials> credentials();
    // Tests hand in a loopback-only manager (not owned); otherwise the process's own.
    void setNetworkAccessManager(QNetworkAccessManager *manager) { m_manager = manager; }
    // The overall deadline of a tweet, counted from its start; kTimeoutMs unless a test shortens it.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    // The bound on the reply's head once the server has taken the request; the bound's own
    // unless a test shortens it.
    void setHeadDeadline(std::chrono::milliseconds deadline) { m_headDeadline = deadline; }

private:
    QNetworkAccessManager *manager();
    QPointer<QNetworkAccessManager> m_manager;
    std::chrono::milliseconds m_timeout{kTimeoutMs};
    std::chrono::milliseconds m_headDeadline{NetworkBound::kHeadDeadline};
};
