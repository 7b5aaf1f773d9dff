#include "KeptFilesNotice.h"

#include "AlertText.h"
#include "I18NDriver.h"

#include <QDir>

#include <algorithm>

namespace {

QString localized(const char *key, const QString &fallback)
{
    const QString name = QString::fromLatin1(key);
    const QString text = I18NDriver::defaultDriver().getString(name);
    return text.isEmpty() || text == name ? fallback : text;
}

// The names as shown: none longer than a line, however long on disk (a name of a megabyte
// would make an alert of a megabyte).
QStringList shownNames(const QStringList &names, bool marked)
{
    QStringList shown;
    for (qsizetype i = 0; i < std::min<qsizetype>(names.size(), KeptFilesNotice::Named); ++i) {
        const QString name = AlertText::elidedName(names.at(i), KeptFilesNotice::LongestName);
        shown << (marked ? AlertText::path(name) : name);
    }
    // Only the count of the rest is used.
    for (qsizetype i = shown.size(); i < names.size(); ++i)
        shown << QString();
    return shown;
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
    const QString where = AlertText::path(QDir::toNativeSeparators(folder));
    QStringList parts;
    if (!setAside.isEmpty())
        parts << (setAside.size() == 1
                      ? localized("Kept_Set_Aside_One", QStringLiteral("A kept recording could not be read and was set "
                                                                       "aside in %2: %3."))
                      : localized("Kept_Set_Aside",
                                  QStringLiteral("%1 kept recordings could not be read and were set aside in %2: %3.")))
                     .replace(QStringLiteral("%1"), QString::number(setAside.size()))
                     .arg(where, someOf(shownNames(setAside, true), more));
    if (!leftInPlace.isEmpty())
        parts << (leftInPlace.size() == 1
                      ? localized("Kept_Not_Permitted_One",
                                  QStringLiteral("A kept recording may not be read by this app; it stays in %2 and is "
                                                 "tried again at the next start: %3."))
                      : localized("Kept_Not_Permitted",
                                  QStringLiteral("%1 kept recordings may not be read by this app; they stay in %2 and "
                                                 "are tried again at the next start: %3.")))
                     .replace(QStringLiteral("%1"), QString::number(leftInPlace.size()))
                     .arg(where, someOf(shownNames(leftInPlace, true), more));
    return AlertText::sentences(parts);
}

QString KeptFilesNotice::logLine(const QStringList &setAside, const QStringList &leftInPlace, const QString &folder)
{
    const QString more = QStringLiteral("%1 and %2 more");
    QStringList parts;
    if (!setAside.isEmpty())
        parts << (setAside.size() == 1 ? QStringLiteral("1 kept recording could not be read and was set aside as .unreadable (%1)")
                                       : QStringLiteral("%1 kept recordings could not be read and were set aside as "
                                                        ".unreadable (%2)")
                                             .arg(setAside.size()))
                     .arg(someOf(shownNames(setAside, false), more));
    if (!leftInPlace.isEmpty())
        parts << (leftInPlace.size() == 1
                      ? QStringLiteral("1 may not be read by this app and stays for the next start (%1)")
                      : QStringLiteral("%1 may not be read by this app and stay for the next start (%2)").arg(leftInPlace.size()))
                     .arg(someOf(shownNames(leftInPlace, false), more));
    return parts.join(QStringLiteral("; ")) + QStringLiteral(" in ") + QDir::toNativeSeparators(folder);
}
