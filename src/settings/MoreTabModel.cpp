/*
 * Fills the sibling-app rows from the settings plist and fixed tables, and handles the cloud
 * switch. The plist gives only the names and order of the rows; details, icons and links are
 * looked up by name, and a link passes isOpenableLink() before a row offers it. The switch
 * functions are static and keep their state in SettingManager, not in the model.
 */
#include "MoreTabModel.h"

#include "Bundle.h"
#include "SettingManager.h"
#include "UbiquityContainer.h"
#include "UserDefaults.h"

#include <QUrl>

MoreTabModel MoreTabModel::fromBundle()
{
    return fromSettingPlist(Bundle::dictionaryForResource(QStringLiteral("Setting.plist")));
}

MoreTabModel MoreTabModel::fromSettingPlist(const QVariantMap &plist)
{
    MoreTabModel m;
    const QString sebra = QStringLiteral("Ranvik Sebra");
    const QString quillo = QStringLiteral("Ranvik Quillo");
    const QString fenno = QStringLiteral("Ranvik Fenno");
    for (const QString &name : {sebra, quillo, fenno})
        m.contentDic.insert(name, QString());
    m.imageDic.insert(sebra, QStringLiteral("More_Icon_Sebra"));
    m.imageDic.insert(quillo, QStringLiteral("More_Icon_Quillo"));
    m.imageDic.insert(fenno, QStringLiteral("More_Icon_Fenno"));
    m.urlDic.insert(sebra, QStringLiteral("https://apps.ranvik.example/sebra"));
    m.urlDic.insert(quillo, QStringLiteral("Quillo")); // the slot holds a word, not an address
    m.urlDic.insert(fenno, QStringLiteral("https://apps.ranvik.example/fenno"));
    m.appsArray = plist.value(QStringLiteral("AppsSupp")).toStringList();
    return m;
}

bool MoreTabModel::isOpenableLink(const QString &link)
{
    // Strict parsing makes a malformed address invalid instead of repairing it. A bare word parses
    // as a relative path, with no scheme or host, and is refused too.
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

QString MoreTabModel::downloadLinkForRow(int row) const
{
    // A row out of range gives an empty name and an unknown name an empty link; both end as an
    // empty result, so callers need no range check.
    const QString link = urlDic.value(appsArray.value(row));
    return isOpenableLink(link) ? link : QString();
}

bool MoreTabModel::icloudValueChange(bool on)
{
    SettingManager::setiCloud(on);
    // Read back from the settings rather than returning the argument.
    return SettingManager::iCloudTurnOn();
}

std::optional<QString> MoreTabModel::cloudFolderToTell(bool on)
{
    const QString told = QString::fromLatin1(CloudFolderToldKey);
    // Turning the switch off leaves the mark alone, so the folder can still be told at a later
    // first turn-on.
    if (!on || UserDefaults::boolValueOfText(SettingManager::loadSetData(told).value_or(QString())))
        return std::nullopt;
    // Marked before the folder is returned: the next call gives none, whether or not the caller
    // showed it.
    SettingManager::saveSettringData(QStringLiteral("1"), told);
    return UbiquityContainer::configuredFolder();
}
