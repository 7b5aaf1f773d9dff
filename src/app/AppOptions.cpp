/*
 * Turns the program's argument list into a filled AppOptions value. commandLine() converts
 * main()'s raw strings, and parse() reads the result with a local QCommandLineParser, so neither
 * step needs an application object. Bad input is collected as text instead of ending the program:
 * errors and warnings go into separate lists, and acting on them is left to the caller.
 */
#include "AppOptions.h"

#include "AccessoryManager.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QLocale>

AppOptions AppOptions::parse(const QStringList &arguments)
{
    AppOptions options;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("ZOVA Meter: live readings, recordings and alarms for handheld meters."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption meter(QStringLiteral("meter"),
        QStringLiteral("A meter to use: its serial device and model name, e.g. /dev/rfcomm0@VK-7370 "
                       "(repeatable; $ZOVA_METER and the settings file's \"meters\" entry add more)."),
        QStringLiteral("DEVICE@NAME"));
    const QCommandLineOption screen(QStringLiteral("screen"),
        QStringLiteral("Phone screen height in points: 480 or 568 (default)."), QStringLiteral("480|568"));
    const QCommandLineOption linkTest(QStringLiteral("link-test"),
        QStringLiteral("Open the developer link-test screen."));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
        QStringLiteral("Save a PNG picture of the window after a few seconds, then quit."), QStringLiteral("PATH"));
    const QCommandLineOption screenshotAfter(QStringLiteral("screenshot-after"),
        QStringLiteral("Seconds to wait before --screenshot (default 3)."), QStringLiteral("SECONDS"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
        QStringLiteral("Show every console line: the app's info lines and those of Qt and the web engine "
                       "(by default only the app's warnings show; QT_LOGGING_RULES picks lines too)."));
    parser.addOptions({meter, screen, linkTest, screenshot, screenshotAfter, verbose});

    // Built after addOptions(), so that it lists the options above, and before parsing, so that
    // the early return below still carries it.
    options.helpText = parser.helpText();
    // Without an application object (--help needs no display) the parser cannot name the program.
    options.helpText.replace(QLatin1String("<executable_name>"), arguments.value(0, QStringLiteral("zova")));
    // parse() only reports failure, where process() would print a message and exit. After a
    // failure the other fields keep their defaults, so --help next to an unknown option does not
    // set helpRequested.
    if (!parser.parse(arguments)) {
        options.errors << parser.errorText();
        return options;
    }
    options.helpRequested = parser.isSet(help);
    options.versionRequested = parser.isSet(version);
    // Stray words share one message: "a" and "b" give "unexpected argument: a b".
    if (!parser.positionalArguments().isEmpty())
        options.errors << QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().join(QLatin1Char(' ')));

    // values() gives one entry per --meter, in command-line order, so a malformed one costs only
    // itself.
    for (const QString &text : parser.values(meter)) {
        if (const std::optional<MeterConfig> config = AccessoryManager::parseMeter(text))
            options.meters << *config;
        else
            options.warnings << QStringLiteral("ignoring --meter \"%1\": it wants DEVICE@NAME (e.g. /dev/rfcomm0@VK-7370)").arg(text);
    }
    // The text must match exactly once trimmed: " 480 " passes, "0480" does not. A refused value
    // leaves screenHeight at 568.
    if (parser.isSet(screen)) {
        const QString value = parser.value(screen).trimmed();
        if (value == QLatin1String("480") || value == QLatin1String("568"))
            options.screenHeight = value.toInt();
        else
            options.errors << QStringLiteral("--screen wants 480 or 568, not \"%1\"").arg(value);
    }
    options.linkTest = parser.isSet(linkTest);
    options.verbose = parser.isSet(verbose);
    // Empty when --screenshot was not given, as the option has no default value.
    options.screenshotPath = parser.value(screenshot);
    if (parser.isSet(screenshotAfter)) {
        bool ok = false;
        // The C locale reads "2.5" alike whatever the user's decimal sign is. The range check also
        // turns away "inf" and "nan", since every comparison with a NaN is false.
        const double seconds = QLocale::c().toDouble(parser.value(screenshotAfter).trimmed(), &ok);
        if (ok && seconds >= 0 && seconds <= 3600)
            options.screenshotAfterSeconds = seconds;
        else
            options.errors << QStringLiteral("--screenshot-after wants a number of seconds, not \"%1\"")
                                  .arg(parser.value(screenshotAfter));
    }
    return options;
}

QStringList AppOptions::commandLine(int argc, const char *const *argv)
{
    QStringList arguments;
    // Stops at argc or at a null entry, whichever comes first.
    for (int i = 0; i < argc && argv[i]; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}
