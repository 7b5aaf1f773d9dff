#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// What the tips screens show: four topic titles, and the lines of one topic from
// Setting.plist's "Tip", or "Tip-Hanz" when the current language is exactly "zh-Hans".
class TipsModel
{
public:
    static constexpr int RowCount = 4;

    // "More_Msg_No1" to "More_Msg_No4".
    static QStringList titleKeys();
    // "Voltage", "Current", "Resistance"; any other index "Attention".
    static QString topicKey(int cellIndex);
    static QString tableKey(const QString &currentLanguage);
    // Empty when the resource, the table or the topic is missing.
    static QStringList lines(int cellIndex, const QString &currentLanguage, const QVariantMap &settingPlist);
    static QStringList lines(int cellIndex, const QString &currentLanguage);
};
