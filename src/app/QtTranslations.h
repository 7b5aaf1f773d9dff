#pragma once

#include <QString>

// Qt's own texts (file dialogs, standard buttons, context menus of text fields) in the
// language of the app's table: Qt's catalogues from its translations folder (the Debian
// package qt6-translations-l10n) for "zh-Hans", none for "en".
class QtTranslations
{
public:
    // Installs the catalogues for `table` in place of any installed before; false when a
    // catalogue the table needs is missing (logged once).
    static bool install(const QString &table);
};
