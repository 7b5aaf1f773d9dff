/*
 * Gathers the language, country and screen size of the system and formats them for hits and the
 * user agent. The methods without arguments read the system and mostly pass what they find to a
 * variant that works on its arguments alone, so the formatting can be run with chosen values.
 */
#include "GAIHitUtil.h"

#include "GAIConstants.h"
#include "MainScreen.h"

#include <QSysInfo>

#include <cmath>

QString GAIHitUtil::userAgentString()
{
    return userAgentStringWithProduct(kGAIProduct, kGAIVersion, QSysInfo::currentCpuArchitecture(), QSysInfo::productType(),
                                      QSysInfo::productVersion(), systemLanguage(), systemCountry());
}

QString GAIHitUtil::userAgentStringWithProduct(const QString &product, const QString &version, const QString &deviceModel,
                                               const QString &systemName, const QString &systemVersion,
                                               const QString &systemLanguage, const QString &systemCountry)
{
    // Product "P" 1 on x86_64 with debian 12, "en" and "us" gives "P/1 (x86_64; U; CPU debian 12
    // like Mac OS X; en-us)". A null country is written as "(null)"; an empty one is not null and
    // would leave nothing after the dash.
    return QStringLiteral("%1/%2 (%3; U; CPU %4 %5 like Mac OS X; %6-%7)")
        .arg(product, version, deviceModel, systemName, systemVersion, systemLanguage,
             systemCountry.isNull() ? QStringLiteral("(null)") : systemCountry);
}

QString GAIHitUtil::systemLanguage()
{
    return systemLanguageFromLanguages(QLocale::system().uiLanguages());
}

QString GAIHitUtil::systemLanguageFromLanguages(const QStringList &languages)
{
    // The first entry is the user's preferred language: "pt-BR" gives "pt-br".
    return languages.isEmpty() ? QStringLiteral("en") : languages.first().toLower();
}

QString GAIHitUtil::systemCountry()
{
    return systemCountryFromLocale(QLocale::system());
}

QString GAIHitUtil::systemCountryFromLocale(const QLocale &locale)
{
    // The null string returned here is what the user agent tests for.
    if (locale.territory() == QLocale::AnyTerritory)
        return {};
    return QLocale::territoryToCode(locale.territory()).toLower();
}

QString GAIHitUtil::systemScreenResolution()
{
    const QSize size = MainScreen::portraitSize();
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

qint64 GAIHitUtil::millisecondsElapsedFrom(double fromSeconds, double toSeconds)
{
    // Truncation goes towards zero: 1.9 ms gives 1 and -1.9 ms gives -1. The result is negative
    // when toSeconds is the earlier time.
    return qint64(std::trunc((toSeconds - fromSeconds) * 1000.0));
}
