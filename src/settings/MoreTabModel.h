#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The More tab's data: the sibling-app rows ("AppsSupp" of Setting.plist, kept although the
// table stays hidden) with their details, icons and links, and the cloud switch.
struct MoreTabModel
{
    QStringList appsArray;
    QMap<QString, QString> contentDic;
    QMap<QString, QString> urlDic;
    QMap<QString, QString> imageDic;

    static MoreTabModel fromBundle();
    static MoreTabModel fromSettingPlist(const QVariantMap &plist);

    // Only http(s) addresses with a host are ever opened.
    static bool isOpenableLink(const QString &link);
    // The link of the row's download button; empty when the row has none that can open.
    QString downloadLinkForRow(int row) const;

    // Stores the switch ("iCouldOn"); true when one background backup should start.
    static bool icloudValueChange(bool on);
    // Where the backup goes, to be said once: the cloud folder the first time the switch is
    // turned on (then remembered as "cloud_folder_told" in the settings file), else none.
    static std::optional<QString> cloudFolderToTell(bool on);
    static constexpr const char *CloudFolderToldKey = "cloud_folder_told";
};
