#pragma once

#include <QString>

// Folders the start-up report told the user cannot be written (the app's Library, or the
// folder of recordings in progress). A later refusal under one of them is the same cause:
// it is neither told again in an alert nor logged again as a warning.
class UnwritableFolders
{
public:
    static void told(const QString &folder);
    // Whether `path` is, or lies under, a folder already told.
    static bool covers(const QString &path);
    static void clear();
};
