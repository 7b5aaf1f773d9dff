#pragma once

#include <QString>

#include <functional>

// The platform widgets' own texts by localisation key (the app installs its tables'
// lookup); without a lookup, or for a key the tables lack, the English text given.
class WidgetText
{
public:
    using Localizer = std::function<QString(const QString &key)>;
    static void setLocalizer(Localizer localizer);
    static QString text(const char *key, const char *english);
};
