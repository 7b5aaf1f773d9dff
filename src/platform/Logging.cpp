/*
 * Defines the logging categories and sets how much the console shows. verboseRequested() works on
 * the raw arguments, so it can run before any application object exists, and its answer is what
 * setUp() takes.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcPlatform, "zova.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLink, "zova.link", QtInfoMsg)
Q_LOGGING_CATEGORY(lcFrames, "zova.frames", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStore, "zova.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "zova.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCloud, "zova.cloud", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCharts, "zova.charts", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLive, "zova.live", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBrowse, "zova.browse", QtInfoMsg)
Q_LOGGING_CATEGORY(lcShare, "zova.share", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAnalytics, "zova.analytics", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "zova.app", QtInfoMsg)

bool ConsoleLogging::verboseRequested(int argc, const char *const *argv)
{
    for (int i = 1; i < argc && argv[i]; ++i) {
        // What follows "--" is no option: "--verbose" counts before it, not after.
        if (qstrcmp(argv[i], "--") == 0)
            break;
        if (qstrcmp(argv[i], "--verbose") == 0)
            return true;
    }
    return false;
}

void ConsoleLogging::setUp(bool verbose)
{
    if (verbose)
        return;
    // The last matching rule wins, so the opening "*=false" silences everything and the later
    // rules bring back the warnings and critical lines of the zova categories.
    QLoggingCategory::setFilterRules(QString::fromLatin1(kQuietRules));
    // The engine's own Chromium lines go straight to stderr, past Qt's rules; a person who set
    // the flags chose for themselves.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3");
}
