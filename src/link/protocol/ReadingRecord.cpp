/*
 * Converts a reading to a variant map or a JSON object and back from a map. Both writers run over
 * one shared field list, so they give the same keys, while the reader names each field itself. A
 * record written to a map and read back compares equal.
 */
#include "ReadingRecord.h"

namespace {

// Pairs each key with its field. The sink must accept optional texts and optional flags alike,
// hence the generic lambdas below. A new field has to be added here and in fromVariantMap, or it
// is lost on one of the ways.
template<typename Sink>
void forEachField(const ReadingRecord &r, Sink &&sink)
{
    sink(ReadingKeys::DataValue, r.dataValue);
    sink(ReadingKeys::DataUnit, r.dataUnit);
    sink(ReadingKeys::DataFun, r.dataFun);
    sink(ReadingKeys::DataAutosign, r.dataAutosign);
    sink(ReadingKeys::DataPeaksign, r.dataPeaksign);
    sink(ReadingKeys::DataMaxsign, r.dataMaxsign);
    sink(ReadingKeys::DataMinsign, r.dataMinsign);
    sink(ReadingKeys::DataHoldsign, r.dataHoldsign);
    sink(ReadingKeys::DataFlagDiode, r.dataFlagDiode);
    sink(ReadingKeys::DataFlagCall, r.dataFlagCall);
    sink(ReadingKeys::DataACDC, r.dataACDC);
}

} // namespace

QVariantMap ReadingRecord::toVariantMap() const
{
    QVariantMap map;
    forEachField(*this, [&map](QLatin1StringView key, const auto &value) {
        // Tests presence, not content: an empty text or a false flag is still written.
        if (value)
            map.insert(QString(key), QVariant::fromValue(*value));
    });
    return map;
}

QJsonObject ReadingRecord::toJson() const
{
    QJsonObject object;
    forEachField(*this, [&object](QLatin1StringView key, const auto &value) {
        if (value)
            object.insert(key, QJsonValue(*value));
    });
    return object;
}

ReadingRecord ReadingRecord::fromVariantMap(const QVariantMap &map)
{
    auto text = [&map](QLatin1StringView key) -> std::optional<QString> {
        const auto it = map.constFind(QString(key));
        // A missing key stays absent instead of becoming an empty text, which keeps the two cases
        // apart.
        if (it == map.constEnd())
            return std::nullopt;
        return it->toString();
    };
    auto flag = [&map](QLatin1StringView key) -> std::optional<bool> {
        const auto it = map.constFind(QString(key));
        if (it == map.constEnd())
            return std::nullopt;
        return it->toBool();
    };
    ReadingRecord r;
    r.dataValue = text(ReadingKeys::DataValue);
    r.dataUnit = text(ReadingKeys::DataUnit);
    r.dataFun = text(ReadingKeys::DataFun);
    r.dataAutosign = text(ReadingKeys::DataAutosign);
    r.dataPeaksign = text(ReadingKeys::DataPeaksign);
    r.dataMaxsign = text(ReadingKeys::DataMaxsign);
    r.dataMinsign = text(ReadingKeys::DataMinsign);
    r.dataHoldsign = text(ReadingKeys::DataHoldsign);
    r.dataFlagDiode = flag(ReadingKeys::DataFlagDiode);
    r.dataFlagCall = flag(ReadingKeys::DataFlagCall);
    r.dataACDC = text(ReadingKeys::DataACDC);
    return r;
}
