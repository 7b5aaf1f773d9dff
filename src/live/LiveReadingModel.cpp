/*
 * Turns one meter reading and the screen's context into an Outcome for the view: unit, coupling,
 * alarm, labels and plot point. The steps run in order and end early at the drop filter, so a
 * dropped reading reaches neither the alarm check, the mains warning nor the trend. The last
 * reading, the hold flag, the last unit and a cached unit lookup are kept between calls, so
 * readings must come in the order they arrived.
 */
#include "LiveReadingModel.h"

#include "MeterClassifiers.h"
#include "ReadingNumber.h"
#include "SettingManager.h"

#include <cmath>
#include <cstdlib>

namespace {
bool isText(const std::optional<QString> &value, QLatin1StringView text)
{
    return value && *value == text;
}
} // namespace

LiveReadingModel::LiveReadingModel(AlarmOutput *output, AlarmChecker::ToolLookup lookup)
    : m_alarms(output, std::move(lookup))
{
}

bool LiveReadingModel::dropReading(const QString &unit, const QString &coupling, const std::optional<QString> &valueText)
{
    if (coupling != QLatin1String("AC"))
        return false;
    const QString text = valueText.value_or(QString());
    // An overload is what the meter shows, not a stray number: it is never dropped.
    if (ReadingNumber::isOverRange(text))
        return false;
    // The magnitude counts, so -2000 V is dropped just as 2000 V is.
    if (unit == QLatin1String("V"))
        return std::fabs(ReadingNumber::leadingFloat(text)) >= 2000.0f;
    // Millivolts are compared as a whole number, dropped from 600 up in either direction.
    if (unit == QLatin1String("mV"))
        return std::llabs(ReadingNumber::leadingInt(text)) >= 600;
    return false;
}

int LiveReadingModel::maxMinCode(const std::optional<QString> &maxSign, const std::optional<QString> &minSign)
{
    const bool max = isText(maxSign, QLatin1StringView("MAX"));
    const bool min = isText(minSign, QLatin1StringView("MIN"));
    // Both signs together give 3, and neither gives 0.
    return max && min ? 3 : max ? 1 : min ? 2 : 0;
}

LiveReadingModel::RangeLabel LiveReadingModel::rangeLabel(const std::optional<QString> &autosign)
{
    for (const char *known : {"AUTO", "Auto Range", "Manual Range"}) {
        if (isText(autosign, QLatin1StringView(known)))
            return {QString::fromLatin1(known), true};
    }
    // An absent or unknown sign still yields a usable label; the false beside it tells it from a
    // real AUTO.
    return {QStringLiteral("AUTO"), false};
}

LiveReadingModel::Outcome LiveReadingModel::onReading(const ReadingRecord &reading, const Context &context)
{
    Outcome out;
    // 1. The last reading, kept even when the filter drops it.
    dataInfoDictionary = reading;

    // 2. Unit and coupling; an absent unit or function reads as the empty text.
    const QString function = reading.dataFun.value_or(QString());
    const QString meterUnit = reading.dataUnit.value_or(QString());
    // The lookup depends on both texts, so it is repeated only when either differs from the
    // previous reading.
    if (!m_unitSeen || m_unitSeen->meterUnit != meterUnit || m_unitSeen->function != function)
        m_unitSeen = UnitSeen{meterUnit, function, MeterClassifiers::getUnitFromUnitType(meterUnit, function)};
    out.unit = m_unitSeen->unit;
    // Null and empty strings compare equal in Qt, so this changes only what isNull() reports.
    if (out.unit.isNull())
        out.unit = QLatin1String("");
    out.coupling = MeterClassifiers::getACDCKindFromUnit(function);

    // 3. Drop filter.
    if (dropReading(out.unit, out.coupling, reading.dataValue)) {
        // Leaving here keeps the hold flag and lastUnit from the reading before, so a stray value
        // cannot count as a unit change.
        out.dropped = true;
        return out;
    }

    // 4. The link counts as up once a reading arrives.
    out.markLinkUp = !context.linkButtonLit;

    // 5. HOLD.
    const std::optional<QString> orientation = SettingManager::loadSetData(SettingKeys::InterfaceOrientationMode);
    isHold = isText(reading.dataHoldsign, QLatin1StringView("HOLD"));
    out.hold = isHold;
    out.landscapeHoldLabel = isText(orientation, SettingKeys::InterfaceLandscape);

    // 6. Alarm check, 7. mains warning.
    out.alarmPlays = m_alarms.check(ReadingNumber::value(reading.dataValue), out.unit, out.coupling);
    out.mainsIcon = m_mains.update(out.unit, reading.dataValue);

    // 8. Unit change; the first reading only sets the unit.
    if (!lastUnit) {
        lastUnit = out.unit;
    } else if (*lastUnit != out.unit) {
        lastUnit = out.unit;
        out.unitChanged = true;
        // A stop is asked for only when automatic recording is on, a recording runs and it holds
        // at least one sample.
        out.stopRecording = SettingManager::isAutoRecord() && context.isRecording && context.sampleCount >= 1;
        if (SettingManager::isUnitChange())
            out.prompt = UnitChangePrompt::forFamily(MeterClassifiers::getUnitTypeFromUnitFun(function));
    }

    // 9. MAX/MIN.
    out.maxMinCode = maxMinCode(reading.dataMaxsign, reading.dataMinsign);

    // 10./11. Display of either layout, each feeding the trend.
    out.portrait = isText(orientation, SettingKeys::InterfacePortrait);
    out.valueText = reading.dataValue.value_or(QString());
    out.range = rangeLabel(reading.dataAutosign);
    out.peak = isText(reading.dataPeaksign, QLatin1StringView("PEAK"));
    out.buzzer = reading.dataFlagCall.value_or(false);
    out.diode = reading.dataFlagDiode.value_or(false);
    // This coupling is derived from the unit text, while out.coupling came from the function text,
    // so the two can differ.
    const QString unitKind = MeterClassifiers::getACDCKindFromUnit(reading.dataUnit.value_or(QString()));
    out.panelCoupling = unitKind;
    // Landscape takes only AC or DC and blanks anything else, which panelCoupling keeps.
    out.landscapeCoupling = unitKind == QLatin1String("DC") || unitKind == QLatin1String("AC") ? unitKind : QString();
    if (isText(reading.dataACDC, QLatin1StringView("AC")) || isText(reading.dataACDC, QLatin1StringView("DC"))) {
        // An explicit mark in the reading replaces the landscape value, but panelCoupling stays as
        // derived and the mark travels beside it.
        out.acdcOverride = reading.dataACDC;
        out.landscapeCoupling = *reading.dataACDC;
    }
    // Just one of the two is fed per reading. A missing orientation setting counts as landscape
    // here, although landscapeHoldLabel is then false.
    out.plotPoint = out.portrait
        ? m_trend.addPortrait(reading.dataValue, context.now, context.graphyViewMode)
        : m_trend.addLandscape(reading.dataValue, context.now, context.landscapeGraphVisible);
    return out;
}
