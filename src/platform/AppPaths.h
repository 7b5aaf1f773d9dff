#pragma once

#include <QString>

// Where the app keeps its files. $ZOVA_HOME (tests point it at a temporary folder)
// stands for the app's sandbox; Documents holds the database, CSV files and photos.
namespace AppPaths {
QString home();                 // $ZOVA_HOME, else $XDG_DATA_HOME/zova, else ~/.local/share/zova
QString documents();            // home()/Documents, created on first use
QString library();              // home()/Library, created on first use
QString preferencesFile();      // home()/Library/Preferences/zova.ini
QString temporary();            // home()/tmp, created on first use
// The path of a plain file name inside Documents, or an empty text when the name would
// leave the folder (separators, "..", empty, or control characters).
QString documentsFile(const QString &fileName);
bool isSafeFileName(const QString &fileName);
} // namespace AppPaths
