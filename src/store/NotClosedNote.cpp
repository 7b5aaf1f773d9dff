/*
 * Carries the account of an unclean stop from one run to the next and words it for the user.
 * toBytes writes three "key=value" lines, fromBytes reads them back or takes the older plain text,
 * and message chooses its sentences by the two counts and the reason. Each wording is looked up by
 * key through text, with English as the fallback.
 */
#include "NotClosedNote.h"

#include "I18NDriver.h"
#include "StoreReasonText.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// An empty answer or the key itself counts as no translation, so the user never sees a bare key.
QString text(const char *key, const QString &fallback)
{
    const QString name = QString::fromLatin1(key);
    const QString value = I18NDriver::defaultDriver().getString(name);
    return value.isEmpty() || value == name ? fallback : value;
}

// An empty reason becomes a phrase of its own, which keeps the brackets in the messages from
// standing empty.
QString reasonText(const QString &reason)
{
    return reason.isEmpty() ? text("Store_Reason_Unknown", QStringLiteral("the app could not note why"))
                            : StoreReasonText::localized(reason);
}

} // namespace

QByteArray NotClosedNote::toBytes() const
{
    // The changes line must stay first: fromBytes knows this form by how the text begins.
    return "changes-not-made=" + QByteArray::number(changesNotMade) + "\nrecordings-lost="
        + QByteArray::number(recordingsLost) + "\nreason=" + reason.toUtf8() + '\n';
}

NotClosedNote NotClosedNote::fromBytes(const QByteArray &bytes)
{
    NotClosedNote note;
    const QString all = QString::fromUtf8(bytes).trimmed();
    if (!all.startsWith(QLatin1String("changes-not-made="))) {
        // An earlier version wrote the reason alone, the changes not made in words before it.
        static const QRegularExpression undone(QStringLiteral("^(\\d+) changes asked before the quit could not be "
                                                              "made(?:; (.*))?$"));
        // "3 changes asked before the quit could not be made; disk full" gives 3 and "disk full";
        // without the part after the semicolon the reason stays empty.
        if (const QRegularExpressionMatch m = undone.match(all); m.hasMatch()) {
            note.changesNotMade = m.captured(1).toInt();
            note.reason = m.captured(2);
        } else {
            note.reason = all;
        }
        return note;
    }
    for (const QString &line : all.split(QLatin1Char('\n'))) {
        // Everything after the first "=" is the value, so "reason=a=b" keeps "a=b". A line missing
        // from a cut-off note leaves its field at the default, and a count that is no number reads
        // as 0.
        const QString value = line.section(QLatin1Char('='), 1);
        if (line.startsWith(QLatin1String("changes-not-made=")))
            note.changesNotMade = value.toInt();
        else if (line.startsWith(QLatin1String("recordings-lost=")))
            note.recordingsLost = value.toInt();
        else if (line.startsWith(QLatin1String("reason=")))
            note.reason = value;
    }
    return note;
}

QString NotClosedNote::message() const
{
    const QString copyBoth =
        text("Store_Not_Closed_Copy", QStringLiteral("Until the app closes the record store whole, a backup by hand "
                                                     "copies sample.sqlite together with the sample.sqlite-wal "
                                                     "beside it."));
    // Without a reason the note may itself be damaged, so its zero counts prove nothing and the
    // user is asked to check. Only zero counts with a reason allow "Nothing is lost", and that
    // text already holds the backup advice.
    if (changesNotMade == 0 && recordingsLost == 0) {
        if (reason.isEmpty())
            return text("Store_Not_Closed_Unknown",
                        QStringLiteral("The record store could not be closed whole when the app last stopped (%1; the "
                                       "disk may have been full). Check that your latest changes are there."))
                       .arg(reasonText(reason))
                + QLatin1Char(' ') + copyBoth;
        return text("Store_Not_Closed", QStringLiteral("The record store could not be closed whole when the app last "
                                                       "stopped (%1). Nothing is lost; until the app closes it whole, "
                                                       "a backup by hand copies sample.sqlite together with the "
                                                       "sample.sqlite-wal beside it."))
            .arg(reasonText(reason));
    }
    // Both losses can be told together: 2 changes and 1 recording give the plural sentence, the
    // singular one and then the backup advice. The plural texts fill %1 and %2 in one call, so a
    // "%2" inside a value is not taken for a place to fill.
    QStringList parts;
    // One in its own words: "1 changes" reads wrong in either language.
    if (changesNotMade == 1)
        parts << text("Store_Quit_Change_Not_Made_One",
                      QStringLiteral("A change you asked for before the app last stopped could not be made (%1); "
                                     "make it again if you still want it."))
                     .arg(reasonText(reason));
    else if (changesNotMade > 0)
        parts << text("Store_Quit_Changes_Not_Made",
                      QStringLiteral("%1 changes you asked for before the app last stopped could not be made (%2); "
                                     "make them again if you still want them."))
                     .arg(QString::number(changesNotMade), reasonText(reason));
    if (recordingsLost == 1)
        parts << text("Store_Quit_Recording_Lost_One",
                      QStringLiteral("A recording could not be kept when the app last stopped (%1)."))
                     .arg(reasonText(reason));
    else if (recordingsLost > 0)
        parts << text("Store_Quit_Recordings_Lost",
                      QStringLiteral("%1 recordings could not be kept when the app last stopped (%2)."))
                     .arg(QString::number(recordingsLost), reasonText(reason));
    parts << copyBoth;
    return parts.join(QLatin1Char(' '));
}
