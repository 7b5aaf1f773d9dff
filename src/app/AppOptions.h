#pragma once

#include "MeterConfig.h"

#include <QList>
#include <QString>
#include <QStringList>

// What `zova` was asked to do on its command line.
//   --meter DEVICE@NAME   a meter to use (repeatable), e.g. /dev/rfcomm0@VK-7370
//   --screen 480|568      phone screen height in points (default 568)
//   --link-test           open the developer link-test screen over the root screen
//   --verbose             every console line, Qt's and the web engine's too
//   --screenshot PATH     save a picture of the window after --screenshot-after seconds
//                         (default 3) and quit; for demos and checks without a display
struct AppOptions
{
    QList<MeterConfig> meters;
    int screenHeight = 568;
    bool linkTest = false;
    bool verbose = false; // the console filter reads it from the arguments before the app exists
    QString screenshotPath;
    double screenshotAfterSeconds = 3.0;

    bool helpRequested = false;
    bool versionRequested = false;
    QString helpText;
    // Problems with the arguments; the app does not start when there are any.
    QStringList errors;
    // Entries that are skipped (a malformed --meter); the app starts with the rest.
    QStringList warnings;

    // `arguments` includes the program name first, as QCoreApplication::arguments() gives it.
    static AppOptions parse(const QStringList &arguments);
    // main()'s arguments as parse() takes them, before any application object exists (--help
    // and --version need no display).
    static QStringList commandLine(int argc, const char *const *argv);
};
