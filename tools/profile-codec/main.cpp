// profile-codec --profile FILE [--module M] encode CMD [--head] [--raw] NAME=VALUE...
// profile-codec --profile FILE [--module M] decode CMD HEX
//
// Encodes a command of a command profile into its hex text, or decodes received bytes
// (given as hex) into the reply's fields, printed as one JSON object. Values of fields
// marked "raw" are given as hex. Bad input ends the run with a message and status 2.
#include "ProfileNumbers.h"
#include "PropertyList.h"
#include "ZPRMobileConvertor.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cstdio>

namespace {

// Drives ZPRMobileConvertor from the command line, with one profile, one module and one command
// per run. main reads the property list, caches it in the convertor, selects the module and then
// the command, and gives up at the first step that fails. Decoding turns a hex reply into a field
// map and prints it as JSON; encoding gathers the NAME=VALUE arguments into a map and picks one of
// four convertor calls by --head and --raw. Refusals go through fail, whose 2 becomes the exit
// status, so stdout carries only results or help text.
int fail(const QString &message)
{
    std::fprintf(stderr, "profile-codec: %s\n", qPrintable(message));
    return 2;
}

void print(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
}

// Guards QByteArray::fromHex, which skips characters that are not hex digits instead of reporting
// them. "0aFF" passes and "abc" fails for its odd length. Empty text passes too: decode rules it
// out separately, while a raw field may be given as "NAME=" and becomes zero bytes.
bool isHex(const QString &text)
{
    if (text.size() % 2 != 0)
        return false;
    for (QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

// Fields marked "raw" anywhere in the command's groups: their values are bytes.
QSet<QString> rawFields(const QVariantMap &command)
{
    QSet<QString> names;
    // A missing "Config" or "Bits" turns into an empty list or map, so such a command simply
    // yields no names.
    for (const QVariant &g : command.value(QStringLiteral("Config")).toList()) {
        const QVariantMap bits = g.toMap().value(QStringLiteral("Bits")).toMap();
        for (auto it = bits.constBegin(); it != bits.constEnd(); ++it) {
            // The name alone is recorded, not its group, so a field marked in one group counts as
            // raw for the whole command.
            if (ProfileNumbers::flag(it->toMap().value(QStringLiteral("raw"))))
                names.insert(it.key());
        }
    }
    return names;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("profile-codec"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Encodes commands and decodes replies with a command profile."));
    parser.addHelpOption();
    const QCommandLineOption profileOption(QStringLiteral("profile"), QStringLiteral("The profile (.plist)."),
                                           QStringLiteral("FILE"));
    const QCommandLineOption moduleOption(QStringLiteral("module"),
                                          QStringLiteral("Module of the profile (default: its only module)."),
                                          QStringLiteral("M"));
    const QCommandLineOption headOption(QStringLiteral("head"), QStringLiteral("Put the command's header in front."));
    const QCommandLineOption rawOption(QStringLiteral("raw"),
                                       QStringLiteral("Raw encoder: raw fields and \"total_length\"."));
    parser.addOptions({profileOption, moduleOption, headOption, rawOption});
    parser.addPositionalArgument(QStringLiteral("encode|decode"), QStringLiteral("What to do."));
    parser.addPositionalArgument(QStringLiteral("CMD"), QStringLiteral("Command name."));
    parser.addPositionalArgument(QStringLiteral("NAME=VALUE...|HEX"), QStringLiteral("Values, or the reply."));
    // parse() is used instead of process(), which would print its own message and exit by itself;
    // this way option errors also end through fail with status 2.
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(parser.errorText());
    // parse() does not act on --help, so it is handled here, ahead of the checks for --profile and
    // the positional arguments, which lets --help work alone.
    if (parser.isSet(QStringLiteral("help"))) {
        print(parser.helpText().toUtf8());
        return 0;
    }
    // The codec's own warnings explain a refusal; keep them on stderr.
    const QStringList args = parser.positionalArguments();
    if (!parser.isSet(profileOption))
        return fail(QStringLiteral("--profile FILE is required"));
    if (args.size() < 2 || (args[0] != QLatin1String("encode") && args[0] != QLatin1String("decode")))
        return fail(QStringLiteral("expected: encode CMD [NAME=VALUE...] or decode CMD HEX"));

    const QString path = parser.value(profileOption);
    QString error;
    const std::optional<QVariant> root = PropertyList::readFile(path, &error);
    // The order matters: typeId() may be asked only once the optional is known to hold a value.
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return fail(QStringLiteral("%1 is no readable property-list dictionary %2").arg(path, error));
    const QVariantMap profile = root->toMap();
    QString module = parser.value(moduleOption);
    if (module.isEmpty()) {
        // The default applies only when there is exactly one module, which also guarantees that
        // firstKey() below has a key to return.
        if (profile.size() != 1)
            return fail(QStringLiteral("the profile has %1 modules; choose one with --module").arg(profile.size()));
        module = profile.firstKey();
    }

    ZPRMobileConvertor &conv = ZPRMobileConvertor::defaultConvertor();
    // Drops only the last suffix, so "meter.v2.plist" becomes "meter.v2". The same name must be
    // used for caching the profile and for loading its module.
    const QString name = QFileInfo(path).completeBaseName();
    conv.profiles().cacheProfile(name, profile);
    if (!conv.loadProfileModule(name, module))
        return fail(QStringLiteral("the profile has no module \"%1\"").arg(module));
    const QString command = args[1];
    // Loaded before either branch so that an unknown command gets a message of its own; encoding
    // also needs the description to find the raw fields.
    const std::optional<QVariantMap> description = conv.loadCommand(command);
    if (!description)
        return fail(QStringLiteral("module \"%1\" has no command \"%2\"").arg(module, command));

    if (args[0] == QLatin1String("decode")) {
        // Hex split by spaces arrives as several arguments and is refused by the count.
        if (args.size() != 3 || args[2].isEmpty() || !isHex(args[2]))
            return fail(QStringLiteral("decode wants one reply as unbroken hex"));
        const QVariantMap decoded = conv.convertRawReadDataCommand(QByteArray::fromHex(args[2].toLatin1()), command);
        QJsonObject json;
        for (auto it = decoded.constBegin(); it != decoded.constEnd(); ++it) {
            // Every value becomes a JSON string: bytes as hex, so 0x01 0xFF prints as "01ff", and
            // anything else through toString(), so a number appears in quotes.
            json.insert(it.key(), it->typeId() == QMetaType::QByteArray ? QString::fromLatin1(it->toByteArray().toHex())
                                                                        : it->toString());
        }
        print(QJsonDocument(json).toJson(QJsonDocument::Compact));
        return 0;
    }

    const QSet<QString> raw = rawFields(*description);
    QVariantMap values;
    // Starts at 2 because the first two arguments are the verb and the command.
    for (qsizetype i = 2; i < args.size(); ++i) {
        // Splits at the first "=", so "a=b=c" sets a to "b=c". A result of -1 means there is no
        // "=" and 0 means an empty name; both are refused. If a name is repeated, the last value
        // wins.
        const qsizetype eq = args[i].indexOf(QLatin1Char('='));
        if (eq <= 0)
            return fail(QStringLiteral("\"%1\" is no NAME=VALUE").arg(args[i]));
        const QString key = args[i].left(eq);
        const QString value = args[i].mid(eq + 1);
        // Both conditions are needed: without --raw, even a field marked raw is passed on as plain
        // text.
        if (parser.isSet(rawOption) && raw.contains(key)) {
            if (!isHex(value))
                return fail(QStringLiteral("the raw field %1 wants its bytes as hex").arg(key));
            values.insert(key, QByteArray::fromHex(value.toLatin1()));
        } else {
            values.insert(key, value);
        }
    }
    const bool head = parser.isSet(headOption);
    std::optional<QByteArray> out;
    if (parser.isSet(rawOption))
        out = head ? conv.convertWithRawCommandWithHead(values, command, true) : conv.convertWithRawCommand(values, command);
    else
        out = head ? conv.convertCommandWithHead(values, command, true) : conv.convertCommand(values, command);
    if (!out)
        return fail(QStringLiteral("the command \"%1\" does not encode with these values").arg(command));
    // The head forms already are hex text; the others are bytes.
    print(head ? *out : out->toHex());
    return 0;
}
