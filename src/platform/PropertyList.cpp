/*
 * Converts between XML property list text and QVariant trees, in memory or on disk. Reading goes
 * through parse(), which gives the bytes to a new Reader; there value() calls dict() and array(),
 * which call value() again for their contents. The first failure is kept and discards the whole
 * result. Writing goes through serialize(), where writeValue() recurses over the tree, and
 * writeFile() replaces the target only once the full text exists. The dictionary helpers turn a
 * failure into a logged warning and an empty map.
 */
#include "PropertyList.h"

#include "Logging.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// A parser for a single run(). On success value() and text() go from a start element to its
// matching end element, so nextElement() can carry on with the next sibling.
class Reader
{
public:
    explicit Reader(const QByteArray &xml) : m_xml(xml) {}

    std::optional<QVariant> run(QString *error)
    {
        std::optional<QVariant> root;
        // Find <plist>, then exactly one value inside it.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement()) {
                if (m_xml.name() != QLatin1String("plist")) {
                    fail(QStringLiteral("root element is <%1>, not <plist>").arg(m_xml.name()));
                    break;
                }
                if (!nextElement()) {
                    fail(QStringLiteral("empty <plist>"));
                    break;
                }
                root = value();
                if (!root)
                    break;
                // Only the closing </plist> may follow.
                if (nextElement()) {
                    fail(QStringLiteral("more than one root value"));
                    root.reset();
                }
                break;
            }
        }
        if (!root && m_error.isEmpty())
            fail(m_xml.hasError() ? m_xml.errorString() : QStringLiteral("no <plist> element"));
        // When the XML is cut short or malformed, nextElement() returns false just as it does at
        // an end tag, so dict() or array() may have returned a partly filled container. Checking
        // the stream here keeps that partial value from being returned.
        if (m_xml.hasError() && m_error.isEmpty())
            fail(m_xml.errorString());
        if (!m_error.isEmpty()) {
            if (error)
                *error = m_error;
            return std::nullopt;
        }
        return root;
    }

private:
    // Advances to the next start element inside the current element; false at its end.
    bool nextElement()
    {
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement())
                return true;
            if (m_xml.isEndElement())
                return false;
            // Indentation between elements is let through, other text is an error. The false
            // returned for it looks like a normal end, so dict(), array() and run() check m_error
            // before returning a result.
            if (m_xml.isCharacters() && !m_xml.isWhitespace()) {
                fail(QStringLiteral("stray text \"%1\"").arg(m_xml.text()));
                return false;
            }
        }
        return false;
    }

    // Keeps only the first message, since callers further up may add a vaguer one. With stray text
    // after a key, nextElement() records the text and the "has no value" message from dict() is
    // dropped.
    void fail(const QString &why)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("line %1: %2").arg(m_xml.lineNumber()).arg(why);
    }

    // Reads the current element's text and consumes its end tag. A child element is an error,
    // while an empty element gives an empty string, not nullopt.
    std::optional<QString> text()
    {
        const QString t = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError()) {
            fail(m_xml.errorString());
            return std::nullopt;
        }
        return t;
    }

    // Reads the value whose start element is current, up to and including its end element.
    std::optional<QVariant> value()
    {
        const QString tag = m_xml.name().toString();
        if (tag == QLatin1String("dict") || tag == QLatin1String("array")) {
            // Each level is a call: a hostile file must not run the stack out.
            if (m_depth >= kMaxDepth) {
                // The test comes before the increment: the 256th nested container sees a depth of
                // 255 and is read, the 257th sees 256 and fails.
                fail(QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth));
                return std::nullopt;
            }
            ++m_depth;
            auto v = tag == QLatin1String("dict") ? dict() : array();
            --m_depth;
            return v;
        }
        if (tag == QLatin1String("true") || tag == QLatin1String("false")) {
            const bool v = tag == QLatin1String("true");
            // The value comes from the tag, but the element must still be read to its end tag.
            if (!text())
                return std::nullopt;
            return QVariant(v);
        }
        const auto t = text();
        if (!t)
            return std::nullopt;
        if (tag == QLatin1String("string"))
            return QVariant(*t);
        if (tag == QLatin1String("integer")) {
            bool ok = false;
            // " 42 " gives 42, while "4.5" or a number beyond the signed 64-bit range leaves ok
            // false and fails the read.
            const qlonglong v = QLocale::c().toLongLong(t->trimmed(), &ok);
            if (!ok) {
                fail(QStringLiteral("bad integer \"%1\"").arg(*t));
                return std::nullopt;
            }
            return QVariant(v);
        }
        if (tag == QLatin1String("real")) {
            bool ok = false;
            const double v = QLocale::c().toDouble(t->trimmed(), &ok);
            if (!ok) {
                fail(QStringLiteral("bad real \"%1\"").arg(*t));
                return std::nullopt;
            }
            return QVariant(v);
        }
        if (tag == QLatin1String("date")) {
            QDateTime d = QDateTime::fromString(t->trimmed(), Qt::ISODate);
            if (!d.isValid()) {
                fail(QStringLiteral("bad date \"%1\"").arg(*t));
                return std::nullopt;
            }
            // A time with an offset is converted: 12:00:00+02:00 becomes 10:00:00 UTC.
            return QVariant(d.toUTC());
        }
        if (tag == QLatin1String("data")) {
            QByteArray raw = t->toLatin1();
            // Encoded data is often wrapped and indented, and the strict decoding below rejects
            // whitespace. "aGVs" and "bG8=" on two lines join to "aGVsbG8=", which decodes to
            // "hello".
            raw.replace(' ', QByteArray()).replace('\n', QByteArray()).replace('\t', QByteArray()).replace('\r', QByteArray());
            const auto decoded = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) {
                fail(QStringLiteral("bad base64 data"));
                return std::nullopt;
            }
            return QVariant(*decoded);
        }
        fail(QStringLiteral("unknown element <%1>").arg(tag));
        return std::nullopt;
    }

    // Reads keys and values in strict alternation up to the end tag. A repeated key overwrites the
    // earlier value, and the map sorts by key, so document order is not kept.
    std::optional<QVariant> dict()
    {
        QVariantMap map;
        while (nextElement()) {
            if (m_xml.name() != QLatin1String("key")) {
                fail(QStringLiteral("<%1> where a <key> belongs").arg(m_xml.name()));
                return std::nullopt;
            }
            const auto key = text();
            if (!key)
                return std::nullopt;
            if (!nextElement()) {
                fail(QStringLiteral("key \"%1\" has no value").arg(*key));
                return std::nullopt;
            }
            auto v = value();
            if (!v)
                return std::nullopt;
            map.insert(*key, *v);
        }
        if (!m_error.isEmpty())
            return std::nullopt;
        return QVariant(map);
    }

    std::optional<QVariant> array()
    {
        QVariantList list;
        while (nextElement()) {
            auto v = value();
            if (!v)
                return std::nullopt;
            list.append(*v);
        }
        // The loop also ends on stray text, which only m_error reveals.
        if (!m_error.isEmpty())
            return std::nullopt;
        return QVariant(list);
    }

    static constexpr int kMaxDepth = 256;
    QXmlStreamReader m_xml;
    QString m_error;
    int m_depth = 0;
};

// Writes one value and, by recursion, what it contains. False means that some value has no
// property list form, a null QVariant included; the output then stops midway with elements still
// open, so the caller must discard it.
bool writeValue(QXmlStreamWriter &w, const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = v.toMap();
        w.writeStartElement(QStringLiteral("dict"));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            w.writeTextElement(QStringLiteral("key"), it.key());
            if (!writeValue(w, it.value()))
                return false;
        }
        w.writeEndElement();
        return true;
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = v.toHash();
        // A QHash iterates in an order that can change between runs; the map sorts the keys, so
        // equal content gives the same text.
        QVariantMap sorted;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            sorted.insert(it.key(), it.value());
        return writeValue(w, sorted);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = v.toList();
        w.writeStartElement(QStringLiteral("array"));
        for (const QVariant &item : list) {
            if (!writeValue(w, item))
                return false;
        }
        w.writeEndElement();
        return true;
    }
    case QMetaType::QString:
        w.writeTextElement(QStringLiteral("string"), v.toString());
        return true;
    case QMetaType::Bool:
        w.writeEmptyElement(v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        w.writeTextElement(QStringLiteral("integer"), QString::number(v.toLongLong()));
        return true;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        w.writeTextElement(QStringLiteral("integer"), QString::number(v.toULongLong()));
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits are enough to get the identical double back: 0.1 is written as
        // 0.10000000000000001.
        w.writeTextElement(QStringLiteral("real"), QString::number(v.toDouble(), 'g', 17));
        return true;
    case QMetaType::QDateTime:
        // The Z in the format is literal text, so the conversion to UTC must come first. Fractions
        // of a second are dropped: 12:00:00.750 at +02:00 is written as 10:00:00Z.
        w.writeTextElement(QStringLiteral("date"),
                           v.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")));
        return true;
    case QMetaType::QByteArray:
        w.writeTextElement(QStringLiteral("data"), QString::fromLatin1(v.toByteArray().toBase64()));
        return true;
    default:
        qCWarning(lcPlatform) << "property list: cannot store a value of type" << v.typeName();
        return false;
    }
}

} // namespace

std::optional<QVariant> PropertyList::parse(const QByteArray &xml, QString *error)
{
    Reader reader(xml);
    return reader.run(error);
}

std::optional<QVariant> PropertyList::readFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return parse(file.readAll(), error);
}

QVariantMap PropertyList::dictionaryFromData(const QByteArray &xml)
{
    QString error;
    const auto root = parse(xml, &error);
    if (!root) {
        qCWarning(lcPlatform) << "property list unreadable:" << error;
        return {};
    }
    if (root->typeId() != QMetaType::QVariantMap) {
        qCWarning(lcPlatform) << "property list root is no dictionary";
        return {};
    }
    return root->toMap();
}

QVariantMap PropertyList::dictionaryFromFile(const QString &path)
{
    // Tested first so that a missing file is logged as such; one that vanishes after this still
    // fails in readFile().
    if (!QFile::exists(path)) {
        qCWarning(lcPlatform) << "property list missing:" << path;
        return {};
    }
    QString error;
    const auto root = readFile(path, &error);
    if (!root) {
        qCWarning(lcPlatform) << "property list unreadable:" << path << error;
        return {};
    }
    if (root->typeId() != QMetaType::QVariantMap) {
        qCWarning(lcPlatform) << "property list root is no dictionary:" << path;
        return {};
    }
    return root->toMap();
}

QByteArray PropertyList::serialize(const QVariant &root)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(-1); // tabs, as property lists usually are
    w.writeStartDocument();
    w.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    w.writeStartElement(QStringLiteral("plist"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    // The partial text in out is dropped. A successful result is never empty, as it has at least
    // the XML header, so writeFile() can take empty as failure.
    if (!writeValue(w, root))
        return {};
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool PropertyList::writeFile(const QVariant &root, const QString &path)
{
    // Serializing before the file is opened means an unsupported value leaves the disk untouched.
    const QByteArray bytes = serialize(root);
    if (bytes.isEmpty())
        return false;
    // QSaveFile collects the data in a temporary file and puts it in the target's place in
    // commit(); on the early returns the old file stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcPlatform) << "cannot write property list" << path << file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        qCWarning(lcPlatform) << "short write of property list" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcPlatform) << "cannot commit property list" << path << file.errorString();
        return false;
    }
    return true;
}

QStringList PropertyList::stringList(const QVariantMap &dict, const QString &key)
{
    const QVariant v = dict.value(key);
    if (v.typeId() != QMetaType::QVariantList && v.typeId() != QMetaType::QStringList)
        return {};
    QStringList out;
    for (const QVariant &item : v.toList()) {
        // Items of other types are skipped, not converted: "a", 3, "b" gives "a", "b".
        if (item.typeId() == QMetaType::QString)
            out.append(item.toString());
    }
    return out;
}
