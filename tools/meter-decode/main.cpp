// meter-decode --devicetype N: reads one chunk of contiguous hex per line from stdin, runs
// every chunk through one frame finder (the lines are one byte stream, as on the serial
// line: a frame may be split over lines, or several share one) and prints each reading as
// one JSON object per line:
// the reading's keys as the app gets them ("DataValue" is what the live screen shows) and
// "StoredValue", the number a recording stores for it (an overload or a reading that is no
// finite number as +/-100000). What the app drops gives no line; why is told on stderr as
// the app logs it (a dropped A0 record once per kind).
// Blank lines are skipped. A line that is not hex is reported on stderr with its number
// and skipped; decoding goes on, and the exit status is 1 when any line was bad (2 for a
// usage error).
#include "BTDataManager.h"
#include "DeviceType.h"
#include "ReadingNumber.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

// The model codes the frame finder tells apart; 1000 is every other meter.
constexpr std::array<int, 8> knownDeviceTypes = {7370, 7380, 7140, 7260, 715, 7390, 6052, 1000};
constexpr qsizetype shownCharacters = 40;

bool isHexChunk(const QByteArray &line)
{
    if (line.size() % 2 != 0)
        return false;
    for (char c : line) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

// At most shownCharacters of the line, printable ASCII as it is and every other byte as
// \xNN, so that binary input cannot play tricks on the terminal.
QByteArray shown(const QByteArray &line)
{
    QByteArray out;
    for (qsizetype i = 0; i < line.size() && i < shownCharacters; ++i) {
        const unsigned char c = static_cast<unsigned char>(line.at(i));
        if (c >= 0x20 && c < 0x7f && c != '\\')
            out += char(c);
        else
            out += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0');
    }
    if (line.size() > shownCharacters)
        out += "...";
    return out;
}

QString knownList()
{
    QStringList names;
    for (int type : knownDeviceTypes)
        names << QString::number(type);
    return names.join(QStringLiteral(", "));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("meter-decode"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Decodes meter chunks (one hex line each) into JSON readings."));
    parser.addHelpOption();
    const QCommandLineOption typeOption(QStringLiteral("devicetype"),
                                        QStringLiteral("Meter model code, one of %1.").arg(knownList()),
                                        QStringLiteral("N"));
    parser.addOption(typeOption);
    parser.process(app);

    if (!parser.isSet(typeOption)) {
        std::fprintf(stderr, "meter-decode: --devicetype is needed, one of %s\n", qPrintable(knownList()));
        return 2;
    }
    bool ok = false;
    const int deviceType = parser.value(typeOption).trimmed().toInt(&ok);
    if (!ok || std::find(knownDeviceTypes.begin(), knownDeviceTypes.end(), deviceType) == knownDeviceTypes.end()) {
        std::fprintf(stderr, "meter-decode: unknown --devicetype \"%s\"; known: %s\n",
                     shown(parser.value(typeOption).toUtf8()).constData(), qPrintable(knownList()));
        return 2;
    }
    devicetype = deviceType;
    // The frame finder warns about the first dropped record of each kind and tells the rest
    // at debug level: here every one is told.
    QLoggingCategory::setFilterRules(QStringLiteral("zova.frames.debug=true"));

    BTDataManager manager;
    manager.addListener([](const ReadingRecord &record) {
        QJsonObject object = record.toJson();
        object.insert(QStringLiteral("StoredValue"), double(ReadingNumber::value(record.dataValue)));
        const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        std::fputc('\n', stdout);
    });

    std::string raw;
    qint64 lineNumber = 0;
    qint64 badLines = 0;
    while (std::getline(std::cin, raw)) {
        ++lineNumber;
        const QByteArray line = QByteArray::fromStdString(raw).trimmed();
        if (line.isEmpty())
            continue;
        if (!isHexChunk(line)) {
            ++badLines;
            std::fflush(stdout);
            std::fprintf(stderr, "meter-decode: line %lld is not hex, skipped: %s\n",
                         static_cast<long long>(lineNumber), shown(line).constData());
            continue;
        }
        manager.parseData(QByteArray::fromHex(line));
    }
    std::fflush(stdout);
    if (badLines > 0) {
        std::fprintf(stderr, "meter-decode: %lld of %lld lines were not hex\n", static_cast<long long>(badLines),
                     static_cast<long long>(lineNumber));
        return 1;
    }
    return 0;
}
