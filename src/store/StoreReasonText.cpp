/*
 * Words store failures and waiting saves for the user. One method swaps known English phrases
 * inside a reason for translated text and leaves the rest as it was; the other picks a message
 * from the service's present state.
 */
#include "StoreReasonText.h"

#include "I18NDriver.h"
#include "StoreService.h"

#include <QRegularExpression>

QString StoreReasonText::localized(const QString &reason)
{
    static const struct
    {
        const char *phrase;
        const char *key;
    } known[] = {
        {"database is locked", "Store_Reason_Locked"},
        {"database table is locked", "Store_Reason_Locked"},
        {"attempt to write a readonly database", "Store_Reason_Read_Only"},
        {"database or disk is full", "Store_Reason_Full"},
        {"disk I/O error", "Store_Reason_Disk_Error"},
        {StoreService::CheckPendingReason, "Store_Reason_Check_Pending"},
        {"database disk image is malformed", "Store_Reason_Malformed"},
        {"file is not a database", "Store_Reason_Not_Database"},
        {"unable to open database file", "Store_Reason_Cannot_Open"},
        {"the record store cannot be opened", "Store_Reason_Cannot_Open"},
        {"work on the record store did not end in time", "Store_Reason_Not_In_Time"},
        {"interrupted", "Store_Reason_Interrupted"},
        {"out of memory", "Store_Reason_No_Memory"},
        {"unknown error", "Store_Reason_Unknown"},
        {"SQL logic error", "Store_Reason_Refused"},
        {"constraint failed", "Store_Reason_Refused"},
    };
    QString out = reason;
    // The loop goes on after a match because a reason can hold several phrases. Later entries
    // search the text as already replaced, so their order can matter.
    for (const auto &k : known) {
        const QString phrase = QString::fromLatin1(k.phrase);
        if (out.contains(phrase, Qt::CaseInsensitive))
            out.replace(phrase, I18NDriver::defaultDriver().getString(QString::fromLatin1(k.key)), Qt::CaseInsensitive);
    }
    // SQLite's message and its code's name are often the same words: "X (X)" says X once.
    static const QRegularExpression twice(QStringLiteral("^(.+) \\((.+)\\)$"));
    // Compared after translation, which also evens out case: "Database is locked (database is
    // locked)" has both halves replaced by the same text and shrinks to one. Halves that still
    // differ are both kept.
    if (const QRegularExpressionMatch m = twice.match(out); m.hasMatch() && m.captured(1) == m.captured(2))
        out = m.captured(1);
    return out;
}

QString StoreReasonText::waitingSave()
{
    const StoreService &store = StoreService::instance();
    // The first condition that holds decides, so a renewal is named even while a later one is true
    // as well; with none true the general message remains.
    const char *key = store.renewing()              ? "Main_Save_Waiting_Renewal"
                      : store.keptSavesAhead()      ? "Main_Save_Waiting_Kept"
                      : store.checkHoldsStore()     ? "Main_Save_Waiting_Check"
                      : store.ownExportHoldsStore() ? "Main_Save_Waiting_Export"
                                                    : "Main_Save_Waiting";
    return I18NDriver::defaultDriver().getString(QString::fromLatin1(key));
}
