#pragma once

#include <QString>

// The screens choose their Chinese date presentation and their English layouts by the
// exact text a title key has in the current table ("历史记录", "记录模式:", ...). One place
// for that test, so every screen and export decides the same way.
class PresentationTest
{
public:
    // The key's text in the current localisation table equals `literal` exactly.
    static bool textIs(const QString &key, const QString &literal);
};
