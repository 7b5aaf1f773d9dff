#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// Device facts carried by hits and the user agent. On this platform the device model is
// the CPU architecture and the system is the OS product name and version; the rest of the
// user-agent text is the collect protocol's own and stays literal.
class GAIHitUtil
{
public:
    GAIHitUtil() = delete;

    static QString userAgentString();
    static QString userAgentStringWithProduct(const QString &product, const QString &version, const QString &deviceModel,
                                              const QString &systemName, const QString &systemVersion,
                                              const QString &systemLanguage, const QString &systemCountry);
    static QString systemLanguage();
    static QString systemLanguageFromLanguages(const QStringList &languages);
    static QString systemCountry();
    static QString systemCountryFromLocale(const QLocale &locale);
    // The app's screen in points ("320x568"; "320x480" with --screen 480).
    static QString systemScreenResolution();
    static QString systemScreenColorDepth() { return QStringLiteral("24-bit"); }
    static qint64 millisecondsElapsedFrom(double fromSeconds, double toSeconds);
};
