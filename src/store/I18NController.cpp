/*
 * Turns keys into localised texts by parsing a locale's strings file and keeping the result in
 * memory. getLocalizedString() asks table() for the locale's entries, which loads them on the
 * first request; parseStrings() leaves the work to StringsParser, which walks the text once and
 * picks up again after a malformed entry. A missing file or key is no failure for the caller, who
 * gets the key itself back.
 */
#include "I18NController.h"

#include "Bundle.h"
#include "Logging.h"

#include <QFile>
#include <QStringList>

I18NController &I18NController::shareController()
{
    static I18NController controller;
    return controller;
}

QString I18NController::tablePath(const QString &localeIdentifier)
{
    const QString id = localeIdentifier.isEmpty() ? QStringLiteral("en") : localeIdentifier;
    return Bundle::resourcePath() + QStringLiteral("/%1.lproj/localization.strings").arg(id);
}

QHash<QString, QString> I18NController::table(const QString &localeIdentifier)
{
    // Replaced before the lookup, so that an empty identifier and "en" share one kept table.
    const QString id = localeIdentifier.isEmpty() ? QStringLiteral("en") : localeIdentifier;
    // Held while the file is read and parsed too, so two threads asking for the same new table do
    // not both load it.
    std::lock_guard lock(m_mutex);
    auto it = m_tables.find(id);
    if (it == m_tables.end()) {
        QHash<QString, QString> entries;
        QFile file(tablePath(id));
        if (file.open(QIODevice::ReadOnly)) {
            QStringList errors;
            entries = parseStrings(QString::fromUtf8(file.readAll()), &errors);
            for (const QString &e : errors)
                qCWarning(lcSettings) << "localisation table" << id << e;
        } else {
            qCWarning(lcSettings) << "no localisation table for" << id;
        }
        // Kept even when the file could not be opened: the warning then comes once, and a file
        // that appears later is not noticed.
        it = m_tables.insert(id, entries);
    }
    return it.value();
}

QString I18NController::getLocalizedString(const QString &key, const QString &comment, const QString &localeIdentifier)
{
    Q_UNUSED(comment);
    const QHash<QString, QString> entries = table(localeIdentifier);
    const auto it = entries.constFind(key);
    return it == entries.constEnd() ? key : it.value();
}

namespace {

class StringsParser
{
public:
    explicit StringsParser(const QString &text) : m_text(text) {}

    QHash<QString, QString> run(QStringList *errors)
    {
        QHash<QString, QString> out;
        while (true) {
            skipBlanksAndComments();
            if (atEnd())
                break;
            // Noted before the entry is read, so an error names the line where the entry begins
            // even if it spans several.
            const int line = m_line;
            bool ok = true;
            const QString key = quoted(ok);
            skipBlanksAndComments();
            ok = ok && expect(QLatin1Char('='));
            skipBlanksAndComments();
            const QString value = ok ? quoted(ok) : QString();
            skipBlanksAndComments();
            ok = ok && expect(QLatin1Char(';'));
            if (ok) {
                // A key that occurs twice ends up with its last text.
                out.insert(key, value);
            } else {
                if (errors)
                    errors->append(QStringLiteral("line %1: malformed entry").arg(line));
                // In `"a" "b"; "c" = "d";` only the first entry is lost. Where the semicolon
                // itself is missing, as in `"a" = "b" "c" = "d";`, the skip runs to the next one
                // and "c" is lost as well.
                skipPast(QLatin1Char(';'));
            }
        }
        return out;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek(int ahead = 0) const
    {
        // A null character stands for anything past the end, so callers can look ahead without
        // checking the length.
        return m_pos + ahead < m_text.size() ? m_text.at(m_pos + ahead) : QChar();
    }
    QChar take()
    {
        const QChar c = m_text.at(m_pos++);
        if (c == QLatin1Char('\n'))
            ++m_line;
        return c;
    }

    void skipBlanksAndComments()
    {
        while (!atEnd()) {
            // U+FEFF is the byte order mark, which isSpace() does not count as a space.
            if (peek().isSpace() || peek() == QChar(0xFEFF)) {
                take();
            } else if (peek() == QLatin1Char('/') && peek(1) == QLatin1Char('*')) {
                take();
                take();
                // A comment that is never closed swallows the rest of the text.
                while (!atEnd() && !(peek() == QLatin1Char('*') && peek(1) == QLatin1Char('/')))
                    take();
                if (!atEnd()) {
                    take();
                    take();
                }
            } else if (peek() == QLatin1Char('/') && peek(1) == QLatin1Char('/')) {
                while (!atEnd() && peek() != QLatin1Char('\n'))
                    take();
            } else {
                break;
            }
        }
    }

    bool expect(QChar c)
    {
        if (atEnd() || peek() != c)
            return false;
        take();
        return true;
    }

    void skipPast(QChar c)
    {
        while (!atEnd() && take() != c) {
        }
    }

    // Reads a quoted string and decodes its escapes. `ok` is only ever cleared here, so the caller
    // has to start it as true.
    QString quoted(bool &ok)
    {
        QString out;
        if (!expect(QLatin1Char('"'))) {
            ok = false;
            return out;
        }
        while (!atEnd()) {
            const QChar c = take();
            if (c == QLatin1Char('"'))
                return out;
            if (c != QLatin1Char('\\')) {
                out.append(c);
                continue;
            }
            if (atEnd())
                break;
            const QChar e = take();
            switch (e.unicode()) {
            case 'n': out.append(QLatin1Char('\n')); break;
            case 't': out.append(QLatin1Char('\t')); break;
            case 'r': out.append(QLatin1Char('\r')); break;
            case 'u':
            case 'U': {
                bool hexOk = false;
                const uint code = m_text.mid(m_pos, 4).toUInt(&hexOk, 16);
                // mid() returns fewer than four characters near the end, and these could still
                // parse as a number, hence the length check.
                if (!hexOk || m_pos + 4 > m_text.size()) {
                    ok = false;
                    return out;
                }
                m_pos += 4;
                out.append(QChar(char16_t(code)));
                break;
            }
            // Covers \" and \\, which stand for the character itself; an unknown escape such as \q
            // likewise gives q.
            default: out.append(e); break;
            }
        }
        ok = false; // unterminated
        return out;
    }

    // A reference, not a copy: the text must outlive the parser.
    const QString &m_text;
    qsizetype m_pos = 0;
    int m_line = 1;
};

} // namespace

QHash<QString, QString> I18NController::parseStrings(const QString &text, QStringList *errors)
{
    return StringsParser(text).run(errors);
}
