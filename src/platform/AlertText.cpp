#include "AlertText.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <algorithm>

QString AlertText::command(const QString &text)
{
    // A unit longer than a line could not be typed from the alert anyway, and a huge one
    // (a megabyte-long device path) would hold the window up while it is laid out.
    return QChar(Begin) + elided(text) + QChar(End);
}

QString AlertText::path(const QString &text)
{
    return QChar(Begin) + elided(text, MaxPathLength) + QChar(End);
}

QString AlertText::elided(const QString &text, qsizetype max)
{
    if (text.size() <= max)
        return text;
    if (max < 3)
        return QString(QChar(Ellipsis));
    const qsizetype head = (max - 1) / 2;
    const qsizetype tail = max - 1 - head;
    qsizetype headEnd = head;
    qsizetype tailStart = text.size() - tail;
    // Never split a surrogate pair.
    if (text.at(headEnd - 1).isHighSurrogate())
        --headEnd;
    if (text.at(tailStart).isLowSurrogate())
        ++tailStart;
    return text.left(headEnd) + QChar(Ellipsis) + text.mid(tailStart);
}

QString AlertText::elidedName(const QString &name, qsizetype max)
{
    if (name.size() <= max || max < 3)
        return elided(name, max);
    const auto separator = [](QChar c) { return c == u'-' || c == u'_' || c == u'.' || c == u' '; };
    const qsizetype head = (max - 1) / 2;
    const qsizetype tail = max - 1 - head;
    // The head ends after a separator, the tail starts at one, each within its half and not
    // shorter than half of it; without one there, the name is cut where it falls.
    qsizetype headEnd = head;
    for (qsizetype i = head; i > head / 2; --i) {
        if (separator(name.at(i - 1))) {
            headEnd = i;
            break;
        }
    }
    qsizetype tailStart = name.size() - tail;
    for (qsizetype i = tailStart; i < name.size() - tail / 2; ++i) {
        if (separator(name.at(i))) {
            tailStart = i;
            break;
        }
    }
    if (name.at(headEnd - 1).isHighSurrogate())
        --headEnd;
    if (name.at(tailStart).isLowSurrogate())
        ++tailStart;
    return name.left(headEnd) + QChar(Ellipsis) + name.mid(tailStart);
}

QString AlertText::shortened(const QString &message, qsizetype maxLength, qsizetype maxLines)
{
    // Elide every marked unit first; an unpaired mark leaves the rest as it is.
    QString text;
    qsizetype i = 0;
    while (i < message.size()) {
        const qsizetype begin = message.indexOf(QChar(Begin), i);
        const qsizetype end = begin < 0 ? -1 : message.indexOf(QChar(End), begin + 1);
        if (begin < 0 || end < 0) {
            text += QStringView(message).sliced(i);
            break;
        }
        text += QStringView(message).sliced(i, begin - i);
        text += path(message.mid(begin + 1, end - begin - 1));
        i = end + 1;
    }
    qsizetype cut = text.size();
    qsizetype lines = 1;
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (text.at(k) == u'\n' && ++lines > maxLines) {
            cut = k;
            break;
        }
    }
    cut = std::min(cut, maxLength);
    if (cut >= text.size())
        return text;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    QString out = text.left(cut);
    // A unit cut open is closed again, so its end does not run into what follows.
    if (out.lastIndexOf(QChar(Begin)) > out.lastIndexOf(QChar(End)))
        out += QChar(End);
    return out + QChar(Ellipsis);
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

QString AlertText::breakableAnywhere(const QString &text)
{
    QString out;
    out.reserve(text.size() * 2);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    for (qsizetype to = characters.toNextBoundary(); to > 0; to = characters.toNextBoundary()) {
        if (from > 0 && !text.at(from - 1).isSpace() && !text.at(from).isSpace())
            out += QChar(ZeroWidthSpace);
        out += QStringView(text).sliced(from, to - from);
        from = to;
    }
    return out;
}

namespace {
// A stretch longer than this that the line breaker would keep whole (a path's long part, a
// hash) may break after any of its characters: it must neither widen the alert past its
// window nor be cut at the alert's edge. Shorter ones are left alone, so a line never
// starts with a closing mark or splits a word such as "JPEG".
constexpr qsizetype LongestUnbrokenRun = 16;

QString breakable(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    qsizetype from = 0;
    for (qsizetype to = lines.toNextBoundary(); to > 0; to = lines.toNextBoundary()) {
        const QString stretch = text.mid(from, to - from);
        out += QStringView(stretch).trimmed().size() > LongestUnbrokenRun ? AlertText::breakableAnywhere(stretch) : stretch;
        from = to;
    }
    return out;
}
} // namespace

bool AlertText::isPath(const QString &unit)
{
    if (unit.startsWith(u'/') || unit.startsWith(u'\\') || unit.startsWith(QLatin1String("~/")))
        return true;
    // A drive's path, with either separator.
    return unit.size() > 2 && unit.at(0).isLetter() && unit.at(1) == u':' && (unit.at(2) == u'/' || unit.at(2) == u'\\');
}

namespace {
// A name too wide for a line ("sample.sqlite.refused-20261213-203407") breaks after its own
// separators, never inside "20261213"; only a piece that alone is wider breaks anywhere.
QString brokenName(const QString &name, const AlertText::UnitFits &fits)
{
    QStringList pieces;
    qsizetype from = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if ((c == u'-' || c == u'_' || c == u'.' || c == u' ') && i + 1 < name.size()) {
            pieces << name.mid(from, i + 1 - from);
            from = i + 1;
        }
    }
    pieces << name.mid(from);
    QString out;
    for (const QString &piece : std::as_const(pieces)) {
        if (!out.isEmpty())
            out += QChar(AlertText::ZeroWidthSpace);
        out += fits(piece) ? AlertText::unbroken(piece) : AlertText::breakableAnywhere(piece);
    }
    return out;
}
} // namespace

QString AlertText::brokenUnit(const QString &unit, const UnitFits &fits)
{
    // A command is read word by word, so it breaks only between its words; a path between
    // its folders. Only a part that cannot fit a line by itself breaks inside.
    const bool path = isPath(unit);
    QStringList parts;
    qsizetype from = 0;
    for (qsizetype i = 0; i < unit.size(); ++i) {
        const QChar c = unit.at(i);
        if (path ? (c == u'/' || c == u'\\') : c == u' ') {
            parts << unit.mid(from, i + 1 - from);
            from = i + 1;
        }
    }
    if (from < unit.size())
        parts << unit.mid(from);
    QString out;
    for (const QString &part : parts) {
        // A command's blank stays a plain space at the end of its word: the break is there.
        const QString word = path ? part : part.chopped(part.endsWith(u' ') ? 1 : 0);
        if (!out.isEmpty() && path)
            out += QChar(ZeroWidthSpace);
        out += fits(word) ? unbroken(word) : brokenName(word, fits);
        if (word.size() < part.size())
            out += QLatin1Char(' ');
    }
    return out;
}

QString AlertText::html(const QString &message, const UnitFits &fits)
{
    QString out;
    out.reserve(message.size() + 64);
    qsizetype i = 0;
    while (i < message.size()) {
        const qsizetype begin = message.indexOf(QChar(Begin), i);
        const qsizetype end = begin < 0 ? -1 : message.indexOf(QChar(End), begin + 1);
        if (begin < 0 || end < 0) {
            out += breakable(plain(message.mid(i))).toHtmlEscaped();
            break;
        }
        out += breakable(message.mid(i, begin - i)).toHtmlEscaped();
        const QString unit = message.mid(begin + 1, end - begin - 1);
        out += (!fits || fits(unit) ? unbroken(unit) : brokenUnit(unit, fits)).toHtmlEscaped();
        i = end + 1;
    }
    out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return out;
}

QString AlertText::sentences(const QStringList &parts)
{
    QString out;
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        // Full-width marks carry their own space (a unit's closing mark is not looked at).
        const QString closed = plain(out);
        const char16_t last = closed.isEmpty() ? 0 : closed.back().unicode();
        const bool fullWidth = (last >= 0x3000 && last <= 0x303f) || (last >= 0xff00 && last <= 0xffef);
        if (!out.isEmpty() && !fullWidth && !out.back().isSpace())
            out += QLatin1Char(' ');
        out += part;
    }
    return out;
}

QString AlertText::savedFiles(const QString &title, const QStringList &paths)
{
    QStringList lines{title};
    QString folder;
    for (const QString &saved : paths) {
        const QFileInfo file(saved);
        const QString in = QDir::toNativeSeparators(file.absolutePath() + QLatin1Char('/'));
        if (!folder.isEmpty() && in != folder)
            lines << path(folder);
        folder = in;
        lines << path(file.fileName());
    }
    if (!folder.isEmpty())
        lines << path(folder);
    return lines.join(QLatin1Char('\n'));
}
