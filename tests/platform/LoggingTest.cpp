// The console's default filter: the app's own warnings only, the rest on request.
#include "Logging.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

namespace {

// Puts the filter rules and the web engine's flags back as they were.
struct ConsoleRestored
{
    // Whether the variable was set is kept apart from its value, since qgetenv returns an empty
    // array both for an unset variable and for one set to nothing.
    ConsoleRestored() : flags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")), hadFlags(qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {}
    ~ConsoleRestored()
    {
        // An empty rule text drops the rules set by the test, which would otherwise stay in force
        // for later tests in the process.
        QLoggingCategory::setFilterRules(QString());
        if (hadFlags)
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        else
            qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    }
    QByteArray flags;
    bool hadFlags;
};

} // namespace

TEST(ConsoleLogging, VerboseIsAskedForByTheOptionBeforeAnyDoubleDash)
{
    const struct
    {
        std::vector<const char *> argv;
        bool verbose;
    } cases[] = {
        {{"zova"}, false},
        {{"zova", "--verbose"}, true},
        {{"zova", "--meter", "/dev/ttyUSB0@VK-7370", "--verbose"}, true},
        {{"zova", "--verbosity"}, false},
        {{"zova", "--", "--verbose"}, false},
    };
    // The vector has no null pointer after its last argument, so the scan has to stop at the count
    // it is given.
    for (const auto &c : cases)
        EXPECT_EQ(ConsoleLogging::verboseRequested(int(c.argv.size()), c.argv.data()), c.verbose) << c.argv.back();
}

TEST(ConsoleLogging, QuietByDefaultShowsOnlyTheAppsWarnings)
{
    // Made before the variable is touched, so it saves the value found at the start; its
    // destructor restores it also when the test ends early.
    ConsoleRestored restored;
    // A value already present would be kept, as the next test shows, and the default flag checked
    // at the end would not appear.
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    ConsoleLogging::setUp(false);
    QLoggingCategory qtSound("qt.multimedia.pulseaudio");
    QLoggingCategory plain("default");
    const struct
    {
        // Held by reference because a QLoggingCategory cannot be copied.
        const QLoggingCategory &category;
        bool warning;
        bool info;
    } cases[] = {
        {lcLive(), true, false}, {lcLink(), true, false}, {lcApp(), true, false}, {qtSound, false, false}, {plain, false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.category.isWarningEnabled(), c.warning) << c.category.categoryName();
        // Critical messages share the warning column: a category silenced for warnings is silenced
        // for these too.
        EXPECT_EQ(c.category.isCriticalEnabled(), c.warning) << c.category.categoryName();
        EXPECT_EQ(c.category.isInfoEnabled(), c.info) << c.category.categoryName();
    }
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--log-level=3"));
}

TEST(ConsoleLogging, VerboseAndTheUsersOwnEngineFlagsAreLeftAlone)
{
    ConsoleRestored restored;
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    ConsoleLogging::setUp(true);
    EXPECT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"));
    // A category made now takes on the rules in force, so this shows that verbose mode left Qt's
    // own warnings on.
    EXPECT_TRUE(QLoggingCategory("qt.multimedia.pulseaudio").isWarningEnabled());
    EXPECT_TRUE(lcLink().isInfoEnabled());

    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=0");
    // Quiet mode again, but with the variable already set: the user's value must stay exactly as
    // it was, neither replaced nor added to.
    ConsoleLogging::setUp(false);
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--log-level=0"));
}
