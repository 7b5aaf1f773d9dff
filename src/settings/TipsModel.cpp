/*
 * Finds the lines of one tips topic in a nested map: the language picks the table, the cell index
 * picks the topic in it. The shorter lines() reads the map from Setting.plist and leaves the
 * lookup to the longer one.
 */
#include "TipsModel.h"

#include "Bundle.h"

QStringList TipsModel::titleKeys()
{
    return {QStringLiteral("More_Msg_No1"), QStringLiteral("More_Msg_No2"), QStringLiteral("More_Msg_No3"),
            QStringLiteral("More_Msg_No4")};
}

QString TipsModel::topicKey(int cellIndex)
{
    switch (cellIndex) {
    case 0: return QStringLiteral("Voltage");
    case 1: return QStringLiteral("Current");
    case 2: return QStringLiteral("Resistance");
    default: return QStringLiteral("Attention");
    }
}

QString TipsModel::tableKey(const QString &currentLanguage)
{
    return currentLanguage == QLatin1String("zh-Hans") ? QStringLiteral("Tip-Hanz") : QStringLiteral("Tip");
}

QStringList TipsModel::lines(int cellIndex, const QString &currentLanguage, const QVariantMap &settingPlist)
{
    // A missing key yields an invalid QVariant, which converts to an empty map or list, so no step
    // needs a check.
    return settingPlist.value(tableKey(currentLanguage)).toMap().value(topicKey(cellIndex)).toStringList();
}

QStringList TipsModel::lines(int cellIndex, const QString &currentLanguage)
{
    return lines(cellIndex, currentLanguage, Bundle::dictionaryForResource(QStringLiteral("Setting.plist")));
}
