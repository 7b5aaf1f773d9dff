/*
 * Works out where a value pop-up sits beside its point and builds the texts for it. Captions come
 * through the lookup function passed in, so no translation table is tied to this code. Both text
 * builders may write the default value into the reading they are given.
 */
#include "PopupLayout.h"

#include <QDateTime>
#include <QLocale>

namespace {

QString orEmpty(const std::optional<QString> &s)
{
    return s.value_or(QString());
}

// An absent or empty displayed value reads as "0.0000", written back into the reading.
void fillValueExtra(ZOVAHistoryDetailModel &m)
{
    if (!m.valueExtra.has_value() || m.valueExtra->isEmpty())
        m.valueExtra = QStringLiteral("0.0000");
}

} // namespace

PopupLayout::Placement PopupLayout::place(QPointF point)
{
    const int px = int(point.x());
    const int py = int(point.y());
    // The comparisons are strict, so x = 123 already counts as right. A point at (200, 50) is
    // right and top: style 3 with the frame at (59, 50), whose right edge at 182 stays 18 short of
    // the point, since 141 = 123 + 18.
    const bool left = point.x() < 123;
    const bool top = point.y() < 89;
    Placement pl;
    if (left && top) {
        pl.style = 2;
        pl.frame = QRect(px, py, 123, 89);
    } else if (left) {
        pl.style = 0;
        pl.frame = QRect(px, py - 89, 123, 89);
    } else if (top) {
        pl.style = 3;
        pl.frame = QRect(px - 141, py, 123, 89);
    } else {
        pl.style = 1;
        pl.frame = QRect(px - 141, py - 89, 123, 89);
    }
    return pl;
}

PopupLayout::ValueTexts PopupLayout::storedTexts(ZOVAHistoryDetailModel &m, const QString &fun, const Lookup &tr)
{
    ValueTexts t;
    const QString funCaption = tr(QString::fromLatin1(kFunKey));
    t.name = tr(QString::fromLatin1(kNameKey)) + QLatin1Char(':') + orEmpty(m.valueName);
    // Must come before the text below, which dereferences valueExtra.
    fillValueExtra(m);
    t.value = tr(QString::fromLatin1(kValueKey)) + QLatin1Char(':') + *m.valueExtra + QLatin1Char(' ')
        + orEmpty(m.valueUnit);
    t.fun = funCaption + QLatin1Char(':') + fun;
    // The language is recognised by the translated caption itself: "Fun" stands for the English
    // table.
    t.time = timeText(m.recordTime, funCaption == QLatin1String("Fun"));
    return t;
}

PopupLayout::RenameTexts PopupLayout::renameTexts(ZOVAHistoryDetailModel &m)
{
    RenameTexts t;
    t.name = orEmpty(m.valueName);
    fillValueExtra(m);
    t.value = *m.valueExtra + QLatin1Char(' ') + orEmpty(m.valueUnit);
    return t;
}

QString PopupLayout::timeText(const std::optional<QString> &recordTime, bool englishTable)
{
    const QString stored = orEmpty(recordTime);
    if (!englishTable)
        return stored;
    // The pattern must match the whole text. Hour 14 then reads as 02 with PM.
    const QDateTime dt = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        return stored;
    // Shown only with the English table, so the month name is English too.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(dt, QStringLiteral("MMM dd,yyyy hh:mm:ss AP"));
}
