#include "KeptFilesNotice.h"

#include "I18NDriver.h"

#include <QDir>

namespace {

QString localized(const char *key, const QString &fallback)
{
    const QString name = QString::fromLatin1(key);
    const QString text = I18NDriver::defaultDriver().getString(name);
    return text.isEmpty() || text == name ? fallback : text;
}

} // namespace

QString KeptFilesNotice::someOf(const QStringList &names, const QString &more)
{
    const QString named = names.mid(0, Named).join(QStringLiteral(", "));
    if (names.size() <= Named)
        return named;
    return more.arg(named, QString::number(names.size() - Named));
}

QString KeptFilesNotice::text(const QStringList &setAside, const QStringList &leftInPlace, const QString &folder)
{
    const QString more = localized("Kept_Names_More", QStringLiteral("%1 and %2 more"));
    const QString where = QDir::toNativeSeparators(folder);
    QStringList parts;
    if (!setAside.isEmpty())
        parts << localized("Kept_Set_Aside",
                           QStringLiteral("%1 kept recordings could not be read and were set aside in %2: %3."))
                     .arg(setAside.size())
                     .arg(where, someOf(setAside, more));
    if (!leftInPlace.isEmpty())
        parts << localized("Kept_Not_Permitted",
                           QStringLiteral("%1 kept recordings may not be read by this app; they stay in %2 and are "
                                          "tried again at the next start: %3."))
                     .arg(leftInPlace.size())
                     .arg(where, someOf(leftInPlace, more));
    return parts.join(QLatin1Char(' '));
}

QString KeptFilesNotice::logLine(const QStringList &setAside, const QStringList &leftInPlace, const QString &folder)
{
    const QString more = QStringLiteral("%1 and %2 more");
    QStringList parts;
    if (!setAside.isEmpty())
        parts << QStringLiteral("%1 kept recordings could not be read and were set aside as .unreadable (%2)")
                     .arg(setAside.size())
                     .arg(someOf(setAside, more));
    if (!leftInPlace.isEmpty())
        parts << QStringLiteral("%1 may not be read by this app and stay for the next start (%2)")
                     .arg(leftInPlace.size())
                     .arg(someOf(leftInPlace, more));
    return parts.join(QStringLiteral("; ")) + QStringLiteral(" in ") + QDir::toNativeSeparators(folder);
}
