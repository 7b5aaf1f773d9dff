// zova-baseline-meter DEVICE WINDOWS SECONDS: the least a program can do with the meter the
// app's CPU benchmark reads: the same Qt, the same serial port and frame decoder, each reading
// shown as a label's text and on a 100-point trend line, and nothing else. After the first
// reading and a settling time it prints "cpu" and its share of one core over each window.
#include "BTDataManager.h"
#include "DeviceType.h"
#include "ProcessCpu.h"
#include "ReadingNumber.h"
#include "TrendLine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSerialPort>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

using processcpu::cpuSeconds;
using processcpu::runFor;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: zova-baseline-meter DEVICE WINDOWS SECONDS [DEVICETYPE]\n");
        return 2;
    }
    devicetype = args.size() > 3 ? args[3].toInt() : 7370;

    QWidget window;
    window.resize(390, 600);
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(&window);
    QFont big = label->font();
    big.setPixelSize(65);
    label->setFont(big);
    auto *trend = new TrendLine(&window);
    layout->addWidget(label);
    layout->addWidget(trend, 1);
    window.show();

    qint64 readings = 0;
    BTDataManager decoder;
    decoder.addListener([&](const ReadingRecord &record) {
        ++readings;
        label->setText(record.dataValue.value_or(QString()) + QLatin1Char(' ') + record.dataUnit.value_or(QString()));
        trend->add(double(ReadingNumber::value(record.dataValue)));
    });
    QSerialPort port(args[0]);
    port.setBaudRate(QSerialPort::Baud9600);
    port.setFlowControl(QSerialPort::NoFlowControl);
    if (!port.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "zova-baseline-meter: %s: %s\n", qPrintable(args[0]), qPrintable(port.errorString()));
        return 3;
    }
    QObject::connect(&port, &QSerialPort::readyRead, &port, [&] { decoder.parseData(port.readAll()); });

    QElapsedTimer waited;
    waited.start();
    while (readings == 0 && waited.elapsed() < 10000)
        runFor(50);
    if (readings == 0)
        return 4;
    runFor(3000); // as the app's benchmark settles

    const int count = args[1].toInt(), seconds = args[2].toInt();
    std::printf("cpu");
    for (int i = 0; i < count; ++i) {
        QElapsedTimer wall;
        wall.start();
        const double before = cpuSeconds();
        runFor(seconds * 1000);
        std::printf(" %g", 100.0 * (cpuSeconds() - before) / (double(wall.nsecsElapsed()) / 1e9));
    }
    std::printf("\nreadings %lld\n", static_cast<long long>(readings));
    return 0;
}
