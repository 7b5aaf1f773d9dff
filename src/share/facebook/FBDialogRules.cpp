/*
 * Holds the decisions of the web dialogs as functions without state or widgets. Addresses are
 * built by generateURL() and taken apart by getStringFromUrl(), on which both decide() and
 * loginFromUrl() rely. Time and input age are passed in, so a result depends on the arguments
 * alone.
 */
#include "FBDialogRules.h"

#include "FBRequest.h"
#include "PercentEncoding.h"

#include <cmath>

namespace FBDialogRules {

QUrl generateURL(const QString &baseUrl, const FBParams &params)
{
    if (params.isEmpty())
        return QUrl(baseUrl);
    QStringList pairs;
    for (const auto &[key, value] : params.entries()) {
        // Images and byte blocks have no place in an address and are left out.
        if (const QString *s = std::get_if<QString>(&value))
            pairs << key + QLatin1Char('=') + QString::fromLatin1(PercentEncoding::encode(*s));
    }
    return QUrl(baseUrl + QLatin1Char('?') + pairs.join(QLatin1Char('&')), QUrl::StrictMode);
}

std::optional<QString> getStringFromUrl(const QString &url, const QString &needle)
{
    const qsizetype at = url.indexOf(needle);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + needle.size();
    const qsizetype end = url.indexOf(QLatin1Char('&'), start);
    return PercentEncoding::decode(url.mid(start, end < 0 ? -1 : end - start).toUtf8());
}

bool isUserGesture(std::optional<qint64> msSinceInput)
{
    // Both ends count: 0 and 1000 ms pass, 1001 does not.
    return msSinceInput && *msSinceInput >= 0 && *msSinceInput <= kGestureWindowMs;
}

Navigation decide(const QUrl &url, bool linkClicked, bool userGesture, const QUrl &loadingUrl)
{
    if (url.scheme() == QLatin1String("fbconnect")) {
        // Kept encoded so that values are split first and decoded after; a "%26" inside a message
        // would otherwise become "&" and cut it short.
        const QString text = url.toString(QUrl::FullyEncoded);
        // The resource specifier is everything after "fbconnect:".
        if (text.mid(int(QStringLiteral("fbconnect:").size())).startsWith(QLatin1String("//cancel"))) {
            const std::optional<QString> code = getStringFromUrl(text, QStringLiteral("error_code="));
            if (!code)
                return {Navigation::Cancel, {}};
            const std::optional<QString> message = getStringFromUrl(text, QStringLiteral("error_msg="));
            return {Navigation::Error, ShareError{kFacebookErrorDomain, code->toInt(), message.value_or(QString()), nullptr}};
        }
        return {Navigation::Success, {}};
    }
    if (url == loadingUrl || !linkClicked || !userGesture)
        return {Navigation::Load, {}};
    return {Navigation::OpenExternally, {}};
}

QDateTime distantFuture()
{
    return QDateTime(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC);
}

std::optional<QDateTime> expiryFrom(const std::optional<QString> &expiresIn, const QDateTime &now)
{
    if (!expiresIn)
        return std::nullopt;
    // With "3600" the expiry is one hour after now. Text that does not parse as a number yields 0
    // and is treated like a lifetime of 0.
    const qint64 seconds = expiresIn->toLongLong();
    return seconds == 0 ? distantFuture() : now.addSecs(seconds);
}

std::optional<Login> loginFromUrl(const QString &url, const QDateTime &now)
{
    const std::optional<QString> token = getStringFromUrl(url, QStringLiteral("access_token="));
    if (!token || token->isEmpty())
        return std::nullopt;
    return Login{*token, expiryFrom(getStringFromUrl(url, QStringLiteral("expires_in=")), now)};
}

Layout layout(const QSize &dialog, int titleHeight, const QSize &icon)
{
    const int w = dialog.width();
    const int h = dialog.height();
    const int innerWidth = w - (kBorderWidth + 1) * 2;
    Layout l;
    // First the text height, then from the title's rectangle on the full header height, which also
    // sizes the square close button. For a 320 by 480 dialog, text height 18 and a 16 by 16 icon,
    // the header is 18 + 8 = 26, the icon sits at (18, 15), the close button at (284, 10), and the
    // web area is 298 by 433 at (11, 36).
    int t = titleHeight;
    l.title = QRect(kBorderWidth + kTitleMarginX + icon.width() + kTitleMarginX, kBorderWidth,
                    innerWidth - (t + icon.width() + kTitleMarginX * 2), t + kTitleMarginY * 2);
    t = l.title.height();
    l.headerHeight = t;
    l.icon = QRect(QPoint(kBorderWidth + kTitleMarginX,
                          kBorderWidth + int(std::floor(t / 2.0 - icon.height() / 2.0))),
                   icon);
    l.close = QRect(w - (t + kBorderWidth), kBorderWidth, t, t);
    l.web = QRect(kBorderWidth + 1, kBorderWidth + t, innerWidth, h - (t + 1 + kBorderWidth * 2));
    return l;
}

} // namespace FBDialogRules
