/*
 * Checks where service addresses come from. One ServiceEndpoints object stays in use while the
 * settings and the environment change under it, which shows that the getters look their source up
 * at the time of the call. An environment variable wins over the stored setting; with neither,
 * analytics and geocoder are empty while graph still gives an https address.
 */
#include "ServiceEndpoints.h"
#include "UserDefaults.h"

#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

TEST(ServiceEndpoints, EnvironmentThenSettingsThenNone)
{
    QTemporaryDir dir;
    UserDefaults settings(dir.filePath("zova.ini"));
    ServiceEndpoints endpoints(settings);
    // Variables inherited from the environment of the run would override the settings tested
    // below, so they are cleared first.
    qunsetenv("ZOVA_ANALYTICS_URL");
    qunsetenv("ZOVA_GRAPH_URL");
    qunsetenv("ZOVA_GEOCODER_URL");
    qunsetenv("ZOVA_FACEBOOK_DIALOG_URL");
    qunsetenv("ZOVA_FACEBOOK_LOGIN_URL");
    EXPECT_TRUE(endpoints.analytics().isEmpty());
    EXPECT_TRUE(endpoints.geocoder().isEmpty());
    // The sharing services fall back to their public addresses.
    EXPECT_EQ(endpoints.graph().scheme(), "https");

    // In these rows http and https addresses ending in /collect pass, with surrounding spaces
    // trimmed; another path, another scheme or plain text gives an empty URL.
    const struct {
        QString text;
        QString expected; // empty: refused
    } analytics[] = {
        {"http://127.0.0.1:8080/collect", "http://127.0.0.1:8080/collect"},
        {" https://collector.test/v1/collect ", "https://collector.test/v1/collect"},
        {"https://collector.test/other", ""},
        {"ftp://collector.test/collect", ""},
        {"not a url/collect", ""},
        {"", ""},
    };
    for (const auto &c : analytics) {
        settings.setString("analytics_url", c.text);
        EXPECT_EQ(endpoints.analytics().toString(), c.expected) << c.text.toStdString();
    }
    settings.setString("analytics_url", "http://127.0.0.1:1/collect");
    // The ports only tell the two sources apart: 2 while the variable is set, 1 from the setting
    // once it is gone.
    qputenv("ZOVA_ANALYTICS_URL", "http://127.0.0.1:2/collect");
    EXPECT_EQ(endpoints.analytics().port(), 2);
    qunsetenv("ZOVA_ANALYTICS_URL");
    EXPECT_EQ(endpoints.analytics().port(), 1);

    const struct {
        QString key;
        std::function<QUrl()> get;
    } others[] = {{"graph_url", [&] { return endpoints.graph(); }},     {"rest_url", [&] { return endpoints.rest(); }},
                  {"weibo_url", [&] { return endpoints.weibo(); }},     {"twitter_url", [&] { return endpoints.twitter(); }},
                  {"geocoder_url", [&] { return endpoints.geocoder(); }},
                  {"facebook_dialog_url", [&] { return endpoints.facebookDialog(); }},
                  {"facebook_login_url", [&] { return endpoints.facebookLogin(); }}};
    for (const auto &c : others) {
        settings.setString(c.key, "https://127.0.0.1:9/base");
        EXPECT_EQ(c.get().toString(), "https://127.0.0.1:9/base") << c.key.toStdString();
    }
}

} // namespace
