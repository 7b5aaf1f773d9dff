#pragma once

#include "NotificationCenter.h"

#include <QImage>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

// The process-wide localisation driver. At start-up it picks "zh-Hans" when the first
// preferred language is simplified Chinese and "en" otherwise, and reads every text from
// that table. Safe to use from any thread.
class I18NDriver
{
public:
    // Posted with a locale identifier (QString) as object to switch the table; nothing posts it.
    static constexpr QLatin1StringView ChangeLanguageNotification{"Change_Language_Notification_Name"};

    static I18NDriver &defaultDriver();

    // Chooses the table from preferredLanguages(); returns the first preferred entry
    // (empty when there is none).
    QString setupInternationEnvironment();
    // The first preferred entry as the system gives it (e.g. "zh-Hans", "fr-FR"), not the
    // chosen table; sets the environment up first when needed.
    QString getCurrentLanguage();
    // Stops listening for ChangeLanguageNotification.
    void destroyEnvironment();

    // The key's text in the chosen table ("en" before set-up); the key itself when missing.
    QString getString(const QString &key) const;
    // The bundle image (PNG) whose base name is the key's text.
    QImage getImage(const QString &key) const;
    // Switches the table to `localeIdentifier`; getCurrentLanguage() stays as it was.
    void changeLanguage(const QString &localeIdentifier);

    // Back to the state of a fresh process: no table chosen (English answers) and the
    // preferred languages read again at the next set-up.
    void reset();

    // "zh-Hans" or "en" once set up, else empty.
    QString localeIdentifier() const;

    // The preferred languages, first = most preferred: the settings key "AppleLanguages"
    // when present, else $LANGUAGE (colon-separated), else $LANG. POSIX names become
    // language tags: Chinese with the simplified script (zh_CN, zh_SG, zh) -> "zh-Hans",
    // traditional (zh_TW, zh_HK) -> "zh-Hant", others "ll-CC" ("C"/"POSIX" are skipped).
    static QStringList preferredLanguages();
    static QString languageTagFromPosix(const QString &posixName);
    // The table for a preferred entry: "zh-Hans" for any entry that begins with "zh-Hans".
    static QString tableForLanguage(const QString &preferredEntry);

private:
    void listen();
    I18NDriver();
    mutable std::mutex m_mutex;
    QString m_changedLocale;
    std::optional<QString> m_currentLanguage;
    ObserverToken m_observer;
};
