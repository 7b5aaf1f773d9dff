/*
 * Defines the interface through which an app reports views, events, purchases, errors, timings and
 * social actions. The send operations and the settings are pure virtual, so a concrete tracker has
 * to supply them all. The track methods are plain forwarders to the send methods and hold no logic
 * or state. Behind the typed calls there is also a general way in, with set and get for single
 * fields and send for a hit type with its own parameters.
 */
#pragma once

#include "GAIError.h"
#include "GAITransaction.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// What a thrown exception looks like to a tracker: its type name and its call stack, one
// line per frame ("<index> <image> <address> <symbol> + <offset>").
struct GAIExceptionInfo
{
    // Both fields are plain text, so the record stays usable after the exception itself is gone.
    QString name;
    QStringList callStackSymbols;
};

// A tracker reports hits for one tracking identifier. Every send returns true when it built
// a hit (also when sampling then drops it) and false otherwise; nothing throws.
class GAITracker
{
public:
    virtual ~GAITracker() = default;
    virtual QString trackingId() const = 0;

    // The overloads share a name, so a subclass that declares only some of them hides the rest
    // from callers that use the subclass type.
    virtual bool sendView() = 0;
    virtual bool sendView(const QString &screen) = 0;
    // The value is a QVariant, so an invalid one can stand for "no value", which a plain number
    // could not express.
    virtual bool sendEvent(const QString &category, const QString &action, const QString &label, const QVariant &value) = 0;
    virtual bool sendTransaction(const GAITransaction &transaction) = 0;
    virtual bool sendException(bool fatal, const QString &description) = 0;
    virtual bool sendException(bool fatal, const GAIExceptionInfo &exception) = 0;
    virtual bool sendException(bool fatal, const GAIError &error) = 0;
    // The duration is in seconds, as a double, and stands between the category and the name.
    virtual bool sendTiming(const QString &category, double seconds, const QString &name, const QString &label) = 0;
    virtual bool sendSocial(const QString &network, const QString &action, const QString &target) = 0;
    virtual bool set(const QString &key, const QVariant &value) = 0;
    // An absent result differs from an empty text, a difference the QString getters below cannot
    // show.
    virtual std::optional<QString> get(const QString &key) = 0;
    // The list keeps the order of the parameters and, unlike a map, can hold the same key twice.
    virtual bool send(const QString &hitType, const QList<QPair<QString, QVariant>> &params) = 0;
    virtual bool setCustomDimension(qint32 index, const QVariant &value) = 0;
    virtual bool setCustomMetric(qint32 index, const QVariant &value) = 0;
    virtual void close() = 0;

    // The older names of the same operations.
    bool trackView() { return sendView(); }
    // The track methods are not virtual: overriding the matching send method changes both names at
    // once.
    bool trackView(const QString &screen) { return sendView(screen); }
    bool trackEvent(const QString &category, const QString &action, const QString &label, const QVariant &value)
    {
        return sendEvent(category, action, label, value);
    }
    bool trackTransaction(const GAITransaction &transaction) { return sendTransaction(transaction); }
    bool trackException(bool fatal, const QString &description) { return sendException(fatal, description); }
    bool trackException(bool fatal, const GAIExceptionInfo &exception) { return sendException(fatal, exception); }
    bool trackException(bool fatal, const GAIError &error) { return sendException(fatal, error); }
    bool trackTiming(const QString &category, double seconds, const QString &name, const QString &label)
    {
        return sendTiming(category, seconds, name, label);
    }
    bool trackSocial(const QString &network, const QString &action, const QString &target)
    {
        return sendSocial(network, action, target);
    }

    virtual QString appName() = 0;
    virtual void setAppName(const QString &name) = 0;
    virtual QString appId() = 0;
    virtual void setAppId(const QString &id) = 0;
    virtual QString appVersion() = 0;
    virtual void setAppVersion(const QString &version) = 0;
    virtual bool anonymize() = 0;
    virtual void setAnonymize(bool anonymize) = 0;
    virtual bool useHttps() = 0;
    virtual void setUseHttps(bool useHttps) = 0;
    virtual double sampleRate() = 0;
    virtual void setSampleRate(double rate) = 0;
    // Like trackingId this is const, while the other getters are not, so those cannot be called
    // through a const tracker.
    virtual QString clientId() const = 0;
    virtual QString appScreen() = 0;
    virtual void setAppScreen(const QString &screen) = 0;
    virtual QString referrerUrl() = 0;
    virtual void setReferrerUrl(const QString &url) = 0;
    virtual QString campaignUrl() = 0;
    virtual void setCampaignUrl(const QString &url) = 0;
    virtual bool sessionStart() = 0;
    virtual void setSessionStart(bool start) = 0;
    // In seconds, like the setter's argument.
    virtual double sessionTimeout() = 0;
    virtual void setSessionTimeout(double seconds) = 0;
};
