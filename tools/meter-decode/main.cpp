// meter-decode --devicetype N: reads one chunk of contiguous hex per line from stdin, runs
// every chunk through one frame finder and prints each reading as one JSON object per line.
// Blank lines are skipped; a line that is not hex ends the run with status 2.
#include "BTDataManager.h"
#include "DeviceType.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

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
                                        QStringLiteral("Meter model code (7370, 7380, 715, ...)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    parser.addOption(typeOption);
    parser.process(app);

    bool ok = false;
    const int deviceType = parser.value(typeOption).toInt(&ok);
    if (!ok) {
        std::fprintf(stderr, "meter-decode: --devicetype needs a number, not \"%s\"\n",
                     qPrintable(parser.value(typeOption)));
        return 2;
    }
    devicetype = deviceType;

    BTDataManager manager;
    manager.addListener([](const ReadingRecord &record) {
        const QByteArray json = QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact);
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        std::fputc('\n', stdout);
    });

    std::string raw;
    qint64 lineNumber = 0;
    while (std::getline(std::cin, raw)) {
        ++lineNumber;
        const QByteArray line = QByteArray::fromStdString(raw).trimmed();
        if (line.isEmpty())
            continue;
        if (!isHexChunk(line)) {
            std::fflush(stdout);
            std::fprintf(stderr, "meter-decode: line %lld is not hex: %s\n",
                         static_cast<long long>(lineNumber), line.left(80).constData());
            return 2;
        }
        manager.parseData(QByteArray::fromHex(line));
    }
    std::fflush(stdout);
    return 0;
}
