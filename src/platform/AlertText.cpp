#include "AlertText.h"

QString AlertText::command(const QString &text)
{
    return QChar(Begin) + text + QChar(End);
}

QString AlertText::plain(const QString &message)
{
    QString text = message;
    text.remove(QChar(Begin));
    text.remove(QChar(End));
    return text;
}

QString AlertText::html(const QString &message)
{
    QString out;
    out.reserve(message.size() + 64);
    qsizetype i = 0;
    while (i < message.size()) {
        const qsizetype begin = message.indexOf(QChar(Begin), i);
        const qsizetype end = begin < 0 ? -1 : message.indexOf(QChar(End), begin + 1);
        if (begin < 0 || end < 0) {
            out += plain(message.mid(i)).toHtmlEscaped();
            break;
        }
        out += message.mid(i, begin - i).toHtmlEscaped();
        out += QStringLiteral("<span style=\"white-space:pre\">")
             + message.mid(begin + 1, end - begin - 1).toHtmlEscaped() + QStringLiteral("</span>");
        i = end + 1;
    }
    out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return out;
}
