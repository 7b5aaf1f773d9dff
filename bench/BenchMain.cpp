// zova-bench: run with --benchmark_filter=... to pick a group. Chart benchmarks paint
// offscreen, so a GUI application object is created before any benchmark runs.
// "zova-bench --child NAME ARGS..." runs one benchmark's fresh-process task instead.
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

QByteArray runChild(const QString &name, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child"), name} + args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

int main(int argc, char **argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--child") {
        QCoreApplication app(argc, argv);
        const QStringList args = app.arguments().mid(3);
        const auto task = childTasks().find(QString::fromLocal8Bit(argv[2]));
        return task == childTasks().end() ? 2 : task->second(args);
    }
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("ZOVA_HOME"))
        qputenv("ZOVA_HOME", home.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
