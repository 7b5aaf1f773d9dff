#include "UnavailableWBEngine.h"

#include "Logging.h"

#include <QTimer>

namespace {
WBEngine::Factory &factory()
{
    // A local static is built on first use, so setFactory works even during static initialization.
    static WBEngine::Factory f;
    return f;
}
} // namespace

std::unique_ptr<WBEngine> WBEngine::make(const QString &appKey, const QString &appSecret)
{
    if (factory())
        if (auto engine = factory()(appKey, appSecret))
            return engine;
    return std::make_unique<UnavailableWBEngine>();
}

void WBEngine::setFactory(Factory f)
{
    factory() = std::move(f);
}

void UnavailableWBEngine::logIn()
{
    qCWarning(lcShare) << "Weibo login: no Weibo client in this build";
    QTimer::singleShot(0, this, [this] {
        if (WBEngineDelegate *d = m_delegate.get())
            d->engineDidFailToLogInWithError(
                this, ShareError{QStringLiteral("WeiBoSDKErrorDomain"), 101, QStringLiteral("no Weibo client"), nullptr});
    });
}

void UnavailableWBEngine::notAuthorized()
{
    QTimer::singleShot(0, this, [this] {
        if (WBEngineDelegate *d = m_delegate.get())
            d->engineNotAuthorized(this);
    });
}

void UnavailableWBEngine::sendWeiBoWithText(const QString &, const QImage &, LocationCoordinate2D)
{
    notAuthorized();
}

void UnavailableWBEngine::followed(const QString &)
{
    notAuthorized();
}
