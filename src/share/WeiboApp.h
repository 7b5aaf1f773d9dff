#pragma once

// The application's registration with Weibo, in one place. The redirect address and the
// account followed after a first login are configuration (ServiceEndpoints).
namespace WeiboApp {
inline constexpr const char *kAppKey = "3085127469";
inline constexpr const char *kAppSecret = "7c41e9d05b2a8f36e1d4c70b93a5f862";
} // namespace WeiboApp
