#pragma once

#include <QJsonObject>
#include <QLatin1StringView>
#include <QString>
#include <QVariantMap>

#include <optional>

// The dictionary keys of one reading; stored data and other screens rely on these texts.
namespace ReadingKeys {
inline constexpr QLatin1StringView DataValue{"DataValue"};
inline constexpr QLatin1StringView DataUnit{"DataUnit"};
inline constexpr QLatin1StringView DataFun{"DataFun"};
inline constexpr QLatin1StringView DataAutosign{"DataAutosign"};
inline constexpr QLatin1StringView DataPeaksign{"DataPeaksign"};
inline constexpr QLatin1StringView DataMaxsign{"DataMaxsign"};
inline constexpr QLatin1StringView DataMinsign{"DataMinsign"};
inline constexpr QLatin1StringView DataHoldsign{"DataHoldsign"};
inline constexpr QLatin1StringView DataFlagDiode{"DataFlagDiode"};
inline constexpr QLatin1StringView DataFlagCall{"DataFlagCall"};
inline constexpr QLatin1StringView DataACDC{"DataACDC"};
} // namespace ReadingKeys

// One decoded reading. An absent field is a key the meter family does not give (or a
// decoder gave no text for); an empty text is kept as an empty text.
struct ReadingRecord
{
    std::optional<QString> dataValue;
    std::optional<QString> dataUnit;
    std::optional<QString> dataFun;
    std::optional<QString> dataAutosign;
    std::optional<QString> dataPeaksign;
    std::optional<QString> dataMaxsign;
    std::optional<QString> dataMinsign;
    std::optional<QString> dataHoldsign;
    std::optional<bool> dataFlagDiode;
    std::optional<bool> dataFlagCall;
    std::optional<QString> dataACDC;

    // Texts as QString, flags as bool; absent keys left out.
    QVariantMap toVariantMap() const;
    // Same keys; flags as JSON booleans.
    QJsonObject toJson() const;
    // Reads the keys it knows; values of another type are converted (flags via toBool).
    static ReadingRecord fromVariantMap(const QVariantMap &map);

    bool operator==(const ReadingRecord &) const = default;
};
