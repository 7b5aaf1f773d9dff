/*
 * Looks up widget texts through one replaceable function shared by the whole process, with
 * built-in English as the fallback.
 */
#include "WidgetText.h"

namespace {
WidgetText::Localizer &localizer()
{
    static WidgetText::Localizer l;
    return l;
}
} // namespace

void WidgetText::setLocalizer(Localizer l)
{
    localizer() = std::move(l);
}

QString WidgetText::text(const char *key, const char *english)
{
    const QString name = QString::fromLatin1(key);
    if (const auto &l = localizer()) {
        const QString text = l(name);
        // A lookup that echoes the key counts as a miss.
        if (!text.isEmpty() && text != name)
            return text;
    }
    return QString::fromUtf8(english);
}
