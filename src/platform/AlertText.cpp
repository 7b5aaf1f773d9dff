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

QString AlertText::unbroken(const QString &text)
{
    // Rich text keeps no-wrap only for whole paragraphs; inline, no-break spaces and word
    // joiners between all characters keep the line breaker out (it breaks after '/', '-'...).
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0)
            out += QChar(WordJoiner);
        out += text.at(i) == QLatin1Char(' ') ? QChar(NoBreakSpace) : text.at(i);
    }
    return out;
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
        out += unbroken(message.mid(begin + 1, end - begin - 1)).toHtmlEscaped();
        i = end + 1;
    }
    out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return out;
}
