/*
 * Picks the text table from the user's preferred languages and answers text and image lookups from
 * it. setupInternationEnvironment() stores the first preferred entry and the table derived from
 * it; getString() passes that table's identifier to I18NController, and getImage() takes the
 * resulting text as an image name. A language change notification replaces the table alone. The
 * mutex guards both stored values.
 */
#include "I18NDriver.h"

#include "I18NController.h"
#include "Logging.h"
#include "SettingManager.h"
#include "UIImageVSExtensions.h"
#include "UserDefaults.h"

#include <QLocale>

I18NDriver &I18NDriver::defaultDriver()
{
    static I18NDriver driver;
    return driver;
}

I18NDriver::I18NDriver()
{
    listen();
}

void I18NDriver::listen()
{
    m_observer = ObserverToken(NotificationCenter::defaultCenter().addObserver(
        ChangeLanguageNotification, [this](const std::any &object) {
            // any_cast matches the exact type only, so each kind of string a sender may post is
            // tried in turn.
            if (const auto *id = std::any_cast<QString>(&object))
                changeLanguage(*id);
            else if (const auto *latin = std::any_cast<QLatin1StringView>(&object))
                changeLanguage(*latin);
            else
                qCWarning(lcSettings) << "language change without a locale identifier ignored";
        }));
}

QString I18NDriver::languageTagFromPosix(const QString &posixName)
{
    QString name = posixName.trimmed();
    // Drops the encoding and the modifier: "fr_FR.UTF-8" becomes "fr_FR" here and "fr-FR" below.
    name = name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return {};
    name.replace(QLatin1Char('_'), QLatin1Char('-'));
    // Already a tag with a script ("zh-Hans", "zh-Hant-TW") stays as it is.
    if (name.contains(QLatin1String("-Hans")) || name.contains(QLatin1String("-Hant")))
        return name;
    // QLocale supplies the script a territory implies, so "zh-TW" comes out as traditional.
    const QLocale locale(name);
    if (locale.language() == QLocale::Chinese) {
        return locale.script() == QLocale::TraditionalHanScript ? QStringLiteral("zh-Hant")
                                                                 : QStringLiteral("zh-Hans");
    }
    return name;
}

QStringList I18NDriver::preferredLanguages()
{
    if (const auto stored = UserDefaults::standardUserDefaults().stringList(SettingKeys::AppleLanguages);
        stored && !stored->isEmpty())
        return *stored;
    QStringList out;
    const QStringList candidates = qEnvironmentVariable("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts)
        + QStringList{qEnvironmentVariable("LANG")};
    for (const QString &c : candidates) {
        const QString tag = languageTagFromPosix(c);
        // The same language often stands in both variables: LANGUAGE "fr:en" with LANG "fr.UTF-8"
        // gives "fr", "en".
        if (!tag.isEmpty() && !out.contains(tag))
            out.append(tag);
    }
    return out;
}

QString I18NDriver::tableForLanguage(const QString &preferredEntry)
{
    return preferredEntry.startsWith(QLatin1String("zh-Hans")) ? QStringLiteral("zh-Hans") : QStringLiteral("en");
}

QString I18NDriver::setupInternationEnvironment()
{
    // Set up again after destroyEnvironment(), it follows language changes again.
    if (m_observer.token() == 0)
        listen();
    // Read before the lock is taken, so the settings and environment are not consulted while other
    // threads wait for a text.
    const QStringList languages = preferredLanguages();
    const QString first = languages.value(0);
    std::lock_guard lock(m_mutex);
    // Set even when there is no preferred language, so that getCurrentLanguage() does not repeat
    // the set-up at each call.
    m_currentLanguage = first;
    m_changedLocale = tableForLanguage(first);
    return first;
}

QString I18NDriver::getCurrentLanguage()
{
    {
        // Released at the end of this block, because the set-up below locks the same non-recursive
        // mutex and would deadlock.
        std::lock_guard lock(m_mutex);
        if (m_currentLanguage)
            return *m_currentLanguage;
    }
    return setupInternationEnvironment();
}

void I18NDriver::destroyEnvironment()
{
    // The chosen table stays in place, so lookups go on answering from it.
    m_observer.reset();
}

QString I18NDriver::localeIdentifier() const
{
    std::lock_guard lock(m_mutex);
    return m_changedLocale;
}

QString I18NDriver::getString(const QString &key) const
{
    return I18NController::shareController().getLocalizedString(key, QString(), localeIdentifier());
}

QImage I18NDriver::getImage(const QString &key) const
{
    return UIImageVSExtensions::imageNamed(getString(key), QStringLiteral("png"));
}

void I18NDriver::reset()
{
    std::lock_guard lock(m_mutex);
    m_changedLocale.clear();
    m_currentLanguage.reset();
}

void I18NDriver::changeLanguage(const QString &localeIdentifier)
{
    std::lock_guard lock(m_mutex);
    m_changedLocale = localeIdentifier;
}
