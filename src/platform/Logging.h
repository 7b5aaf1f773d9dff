#pragma once

#include <QLoggingCategory>

// One category per component, so a developer can switch on e.g. "zova.frames.debug=true"
// (debug lines are off by default: the console shows warnings and link changes)
// in QT_LOGGING_RULES and tests can capture a component's lines.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcLink)
Q_DECLARE_LOGGING_CATEGORY(lcFrames)
Q_DECLARE_LOGGING_CATEGORY(lcStore)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcCloud)
Q_DECLARE_LOGGING_CATEGORY(lcCharts)
Q_DECLARE_LOGGING_CATEGORY(lcLive)
Q_DECLARE_LOGGING_CATEGORY(lcBrowse)
Q_DECLARE_LOGGING_CATEGORY(lcShare)
Q_DECLARE_LOGGING_CATEGORY(lcAnalytics)
Q_DECLARE_LOGGING_CATEGORY(lcApp)

// What the console shows. By default only the app's own categories at warning and worse:
// Qt's libraries and the web engine print much that a user can do nothing about (no sound
// server, the engine's start-up), and the app says itself what it does instead. With
// `verbose` (the --verbose option) Qt's own filtering stands, so Qt's lines and the app's
// info lines show; QT_LOGGING_RULES applies over both (e.g. "zova.*.info=true", "*=true").
// Call it first thing in main(): the web engine reads its flags when the app object is made.
namespace ConsoleLogging {
// The rules of the quiet default, as QLoggingCategory::setFilterRules() takes them.
inline constexpr char kQuietRules[] = "*=false\nzova.*.warning=true\nzova.*.critical=true";
bool verboseRequested(int argc, const char *const *argv);
void setUp(bool verbose);
} // namespace ConsoleLogging
