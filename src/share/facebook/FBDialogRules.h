#pragma once

#include "FBParams.h"
#include "ShareError.h"

#include <QDateTime>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>

#include <optional>

// The rules of the web dialogs, apart from any widget: page addresses, what each navigation
// does, the login redirect's token and lifetime, and the panel's layout.
namespace FBDialogRules {

inline constexpr int kBorderWidth = 10;
inline constexpr int kPadding = 10;
inline constexpr int kTitleMarginX = 8;
inline constexpr int kTitleMarginY = 4;
inline constexpr int kTransitionMs = 300;
inline const char *const kDefaultTitle = "Connect to Facebook";

// The base, "?" and the pairs (values escaped, keys as they are); the base alone without
// parameters. A base that already has a query still gets "?", as the service expects.
QUrl generateURL(const QString &baseUrl, const FBParams &params);

// The value after the first `needle` up to the next "&", percent-decoded; nullopt without it.
std::optional<QString> getStringFromUrl(const QString &url, const QString &needle);

struct Navigation {
    enum Kind {
        Load,           // let the page load it
        Success,        // "fbconnect" redirect: done
        Cancel,         // "fbconnect://cancel" without an error code
        Error,          // "fbconnect://cancel" with an error code (the dialog stays)
        OpenExternally, // a followed link elsewhere: the browser, unless the delegate says no
    };
    Kind kind = Load;
    ShareError error; // for Error
};
// How long after the person's last press a navigation can still be theirs.
inline constexpr qint64 kGestureWindowMs = 1000;
// True when input `msSinceInput` ago (nullopt: none yet) can have made a navigation now.
bool isUserGesture(std::optional<qint64> msSinceInput);

// `linkClicked`: the engine calls it a clicked link, which it also does for a page's own script
// (location.href=…); `userGesture`: the person pressed a button or key just before. Only both
// together make a followed link; redirects, form posts and scripts load in the panel.
Navigation decide(const QUrl &url, bool linkClicked, bool userGesture, const QUrl &loadingUrl);

// The distant future of a token whose lifetime is 0.
QDateTime distantFuture();
// No lifetime text: no expiry; 0: the distant future; n: n seconds after `now`.
std::optional<QDateTime> expiryFrom(const std::optional<QString> &expiresIn, const QDateTime &now);

struct Login {
    QString token;
    std::optional<QDateTime> expiry;
};
// The login a success redirect carries; nullopt (a cancel) when its token is absent or empty.
std::optional<Login> loginFromUrl(const QString &url, const QDateTime &now);

struct Layout {
    QRect title;
    QRect icon;
    QRect close;
    QRect web;
    int headerHeight = 0;
};
// `titleHeight` is the title's fitted text height, `icon` the icon's size.
Layout layout(const QSize &dialog, int titleHeight, const QSize &icon);

} // namespace FBDialogRules
