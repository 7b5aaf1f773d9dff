/*
 * Table-driven checks of the rules behind a Facebook dialog: building the page address, sorting
 * navigations, reading the login result, placing the panel's parts and matching cookie domains to
 * a host. Each test loops over a local table and passes plain values to a free or static function,
 * so no web view, network or system clock takes part. The tests share no state and can run in any
 * order. In use the rules complement each other: the flag that isUserGesture yields is the kind of
 * input decide takes, and a success address carries what loginFromUrl reads.
 */
#include "FBDialogRules.h"
#include "FBWebProfile.h"

#include <gtest/gtest.h>

using namespace FBDialogRules;

namespace {

// Without parameters the base comes back with no "?" added. Keys and values are joined by "=" and
// "&", so those characters inside a value must be percent-encoded or they would split it.
TEST(FBDialogRulesTest, GeneratesPageAddresses)
{
    const struct
    {
        QString base;
        FBParams params;
        QString expected;
    } cases[] = {
        {"https://d/dialog/oauth", {}, "https://d/dialog/oauth"},
        {"https://d/dialog/oauth", {{"client_id", "1"}, {"redirect_uri", "fbconnect://success"}},
         "https://d/dialog/oauth?client_id=1&redirect_uri=fbconnect%3A%2F%2Fsuccess"},
        {"https://d/feed?x=1", {{"a", "b"}}, "https://d/feed?x=1?a=b"}, // "?" even after a query
        {"https://d/feed", {{"v", "&=/? %"}}, "https://d/feed?v=%26%3D%2F%3F%20%25"},
    };
    // FullyEncoded keeps the escapes visible; a prettier form could decode some of them and hide a
    // difference in encoding.
    for (const auto &c : cases)
        EXPECT_EQ(generateURL(c.base, c.params).toString(QUrl::FullyEncoded), c.expected) << c.expected.toStdString();
}

// Opening outside takes three things together: a link click, a gesture and an address other than
// the loading page. The fbconnect addresses are decided by their host and query, whatever the two
// flags say.
TEST(FBDialogRulesTest, DecidesEachNavigation)
{
    const QUrl loading("https://d/dialog/oauth?a=b");
    const struct
    {
        QString url;
        bool linkClicked;
        bool gesture;
        Navigation::Kind kind;
        int code;
        QString message;
    } cases[] = {
        {"https://d/dialog/oauth?a=b", true, true, Navigation::Load, 0, {}},   // the page itself, even tapped
        {"https://d/login/next", false, false, Navigation::Load, 0, {}},        // redirect, form post
        {"https://d/login/next", false, true, Navigation::Load, 0, {}},         // a form the person sent
        {"https://d/checkpoint", true, false, Navigation::Load, 0, {}},         // the page's script moves on
        {"https://d/help", true, true, Navigation::OpenExternally, 0, {}},      // a link the person tapped
        {"fbconnect://success#access_token=T&expires_in=0", false, false, Navigation::Success, 0, {}},
        {"fbconnect://success", true, true, Navigation::Success, 0, {}},
        {"fbconnect://success", true, false, Navigation::Success, 0, {}},
        {"fbconnect://cancel", false, false, Navigation::Cancel, 0, {}},
        {"fbconnect://cancel", true, true, Navigation::Cancel, 0, {}},
        {"fbconnect://cancel?error_code=190&error_msg=token%20expired", false, false, Navigation::Error, 190,
         "token expired"},
        {"fbconnect://cancel?error_code=5", true, false, Navigation::Error, 5, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toStdString() + (c.linkClicked ? " clicked" : "") + (c.gesture ? " pressed" : ""));
        const Navigation n = decide(QUrl(c.url), c.linkClicked, c.gesture, loading);
        EXPECT_EQ(n.kind, c.kind);
        // The code and message columns are compared only for Error rows; the 0 and {} in other
        // rows are fillers. An error without error_msg must give an empty description.
        if (c.kind == Navigation::Error) {
            EXPECT_EQ(n.error.domain, "facebookErrDomain");
            EXPECT_EQ(n.error.code, c.code);
            EXPECT_EQ(n.error.description, c.message);
        }
    }
}

// A press counts for the navigation that follows it within the window, never for one later.
TEST(FBDialogRulesTest, APressIsTheNavigationsCauseOnlyJustBeforeIt)
{
    const struct
    {
        std::optional<qint64> msSinceInput;
        bool gesture;
    } cases[] = {
        {std::nullopt, false}, // nothing pressed yet (or the press was spent)
        {0, true},
        {350, true},
        {kGestureWindowMs, true},
        {kGestureWindowMs + 1, false},
        {60000, false},
        {-5, false}, // a clock that went back is no press
    };
    // The window's end is inclusive. In a failure message -1 stands for no press at all.
    for (const auto &c : cases)
        EXPECT_EQ(isUserGesture(c.msSinceInput), c.gesture) << c.msSinceInput.value_or(-1);
}

TEST(FBDialogRulesTest, ReadsTokenAndLifetimeFromTheSuccessRedirect)
{
    // A fixed UTC time makes relative lifetimes exact: expires_in=3600 must give 13:00 the same
    // day. Zero means distantFuture(), while a missing expires_in leaves the expiry unset.
    const QDateTime now(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);
    const struct
    {
        QString url;
        std::optional<QString> token;
        std::optional<QDateTime> expiry;
    } cases[] = {
        {"fbconnect://success#access_token=T&expires_in=0", "T", distantFuture()},
        {"fbconnect://success#access_token=A%2BB%20C&expires_in=3600", "A+B C", now.addSecs(3600)},
        {"fbconnect://success#access_token=T", "T", std::nullopt},
        {"fbconnect://success#expires_in=0&access_token=T", "T", distantFuture()},
        {"fbconnect://success#access_token=&expires_in=0", std::nullopt, std::nullopt}, // empty: a cancel
        {"fbconnect://success", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const std::optional<Login> login = loginFromUrl(c.url, now);
        // Must stay an ASSERT: it ends the test on a mismatch, so *c.token below is read only when
        // it holds a value.
        ASSERT_EQ(login.has_value(), c.token.has_value());
        if (login) {
            EXPECT_EQ(login->token, *c.token);
            EXPECT_EQ(login->expiry, c.expiry);
        }
    }
    // The key is passed with its "=", and a key that isn't there gives nullopt, not an empty
    // string.
    EXPECT_EQ(getStringFromUrl("x?a=1&b=2", "b="), "2");
    EXPECT_EQ(getStringFromUrl("x?a=1+2", "a="), "1+2"); // "+" stays
    EXPECT_EQ(getStringFromUrl("x?a=1", "z="), std::nullopt);
}

// The other rectangles follow from t too. In the first row the close box is a square of side t at
// x 320 - 10 - 25 = 285; the icon is centred in the bar, y 10 + (25 - 16) / 2 = 14, rounded down;
// the title starts 8 after the icon, 18 + 16 + 8 = 42, and is 320 - 25 - 16 - 30 = 249 wide. A
// zero-sized icon still keeps both gaps, so the second title starts at 26.
TEST(FBDialogRulesTest, LaysThePanelOut)
{
    const struct
    {
        QSize dialog;
        int title;
        QSize icon;
        QRect web, titleRect, iconRect, close;
    } cases[] = {
        // t = 17 + 8 = 25: web x 11, y 10 + t, width 298, height 400 - (t + 21)
        {{320, 400}, 17, {16, 16}, {11, 35, 298, 354}, {42, 10, 249, 25}, {18, 14, 16, 16}, {285, 10, 25, 25}},
        {{480, 600}, 20, {0, 0}, {11, 38, 458, 551}, {26, 10, 422, 28}, {18, 24, 0, 0}, {442, 10, 28, 28}},
    };
    for (const auto &c : cases) {
        const Layout l = layout(c.dialog, c.title, c.icon);
        EXPECT_EQ(l.web, c.web);
        EXPECT_EQ(l.title, c.titleRect);
        EXPECT_EQ(l.icon, c.iconRect);
        EXPECT_EQ(l.close, c.close);
    }
}

// A domain matches the host itself or a parent of it, ignoring case and a leading dot. The suffix
// must begin at a label: "ample.com" ends "m.example.com" as text yet is refused. A domain below
// the host doesn't match, nor does an empty one.
TEST(FBDialogRulesTest, CookieDomainsMatchTheLoginHost)
{
    const struct
    {
        QString domain;
        QString host;
        bool matches;
    } cases[] = {
        {"m.example.com", "m.example.com", true},
        {".example.com", "m.example.com", true},
        {"example.com", "m.example.com", true},
        {".M.Example.com", "m.example.com", true},
        {"other.com", "m.example.com", false},
        {"ample.com", "m.example.com", false},
        {"", "m.example.com", false},
        {"x.m.example.com", "m.example.com", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FBWebProfile::domainMatches(c.domain, c.host), c.matches) << c.domain.toStdString();
}

} // namespace
