/*
 * Turns an exception's name and stack lines into a short text, and captures the current stack as
 * such lines. currentCallStackSymbols writes frames in the shape symbolFromStackFrame splits on
 * whitespace, so the two must change together. exceptionDescription joins the symbols found until
 * the length limit is reached.
 */
#include "GAIExceptionParser.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>

// With name "E", one usable frame "foo" and maxLength 5, the text grows to 12 characters and is
// cut to "E\nTra". If no frame yields a symbol, the name stands alone without the "Trace:" line.
QString GAIExceptionParser::exceptionDescription(const GAIExceptionInfo &exception, quint32 maxLength)
{
    QString result = exception.name;
    const QStringList &lines = exception.callStackSymbols;
    bool first = true;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const std::optional<QString> symbol = symbolFromStackFrame(lines[i]);
        if (!symbol)
            continue;
        if (first)
            result += QStringLiteral("\nTrace:");
        first = false;
        result += QLatin1Char('\n') + *symbol;
        if (maxLength != 0 && quint32(result.size()) >= maxLength)
            break;
    }
    if (maxLength != 0 && quint32(result.size()) > maxLength)
        result.truncate(maxLength);
    return result;
}

// "3 app 0x1f main + 12" gives "main", as the fifth piece is the plus sign. "3 app 0x1f -[Foo bar]
// + 12" gives "-[Foo bar]", a name that spans two pieces. Lines with fewer than four pieces give
// none.
std::optional<QString> GAIExceptionParser::symbolFromStackFrame(const QString &line)
{
    const QStringList pieces = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (pieces.size() < 4)
        return std::nullopt;
    if (pieces[3] == QLatin1String("+[NSException"))
        return std::nullopt;
    if (pieces.size() < 5 || pieces[4] == QLatin1String("+"))
        return pieces[3];
    return pieces[3] + QLatin1Char(' ') + pieces[4];
}

QStringList GAIExceptionParser::currentCallStackSymbols()
{
    void *frames[64];
    const int count = backtrace(frames, 64);
    char **symbols = backtrace_symbols(frames, count);
    QStringList out;
    // glibc gives "image(symbol+0xoff) [0xaddr]"; reshape to "index image address symbol + offset".
    static const QRegularExpression form(QStringLiteral("^(.*)\\((.*?)(?:\\+(0x[0-9a-fA-F]+))?\\)\\s*\\[(0x[0-9a-fA-F]+)\\]$"));
    for (int i = 0; i < count; ++i) {
        const QString raw = symbols ? QString::fromLocal8Bit(symbols[i]) : QString();
        const QRegularExpressionMatch m = form.match(raw);
        QString image = m.hasMatch() ? QFileInfo(m.captured(1)).fileName() : QStringLiteral("?");
        QString symbol = m.hasMatch() ? m.captured(2) : QString();
        if (!symbol.isEmpty()) {
            int status = 0;
            // Plain C names do not demangle: the status is then non-zero and the raw name stays.
            char *demangled = abi::__cxa_demangle(symbol.toLocal8Bit().constData(), nullptr, nullptr, &status);
            if (status == 0 && demangled) {
                symbol = QString::fromLocal8Bit(demangled);
                // The argument list would split the frame into more pieces than a symbol.
                if (const qsizetype paren = symbol.indexOf(QLatin1Char('(')); paren > 0)
                    symbol.truncate(paren);
            }
            std::free(demangled);
        }
        // Without an exported name the image and offset still place the frame.
        if (symbol.isEmpty() && m.hasMatch() && !m.captured(3).isEmpty())
            symbol = image + QLatin1Char('+') + m.captured(3);
        if (symbol.isEmpty())
            symbol = QStringLiteral("???");
        // A space inside a name would shift the pieces the parser counts, so "operator new"
        // becomes "operatornew".
        symbol.remove(QLatin1Char(' '));
        image.remove(QLatin1Char(' '));
        // The offset changes from hexadecimal to decimal: 0x1f is written as 31.
        out << QStringLiteral("%1 %2 %3 %4 + %5")
                   .arg(i)
                   .arg(image.isEmpty() ? QStringLiteral("?") : image,
                        m.hasMatch() ? m.captured(4) : QStringLiteral("0x0"), symbol,
                        m.hasMatch() && !m.captured(3).isEmpty() ? QString::number(m.captured(3).toULongLong(nullptr, 16)) : QStringLiteral("0"));
    }
    // The strings live in the same block as the pointer array, so one free releases them all.
    std::free(symbols);
    return out;
}
