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
    };
    QString out = reason;
    for (const auto &k : known) {
        const QString phrase = QString::fromLatin1(k.phrase);
        if (out.contains(phrase, Qt::CaseInsensitive))
            out.replace(phrase, I18NDriver::defaultDriver().getString(QString::fromLatin1(k.key)), Qt::CaseInsensitive);
    }
    // SQLite's message and its code's name are often the same words: "X (X)" says X once.
    static const QRegularExpression twice(QStringLiteral("^(.+) \\((.+)\\)$"));
    if (const QRegularExpressionMatch m = twice.match(out); m.hasMatch() && m.captured(1) == m.captured(2))
        out = m.captured(1);
    return out;
}
