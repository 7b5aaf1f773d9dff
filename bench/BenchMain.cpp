// zova-bench: run with --benchmark_filter=... to pick a group. Chart benchmarks paint
// offscreen, so a GUI application object is created before any benchmark runs.
// "zova-bench --child NAME ARGS..." runs one benchmark's fresh-process task instead.
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

// Blocks until the child ends, with no time limit. Its stderr passes straight through and only its
// stdout is returned, so an empty result can also mean a task that printed nothing.
QByteArray runChild(const QString &name, const QStringList &args, const QStringList &environment)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Splits at the first '=' only: "A=b=c" sets A to "b=c". An entry replaces an inherited
    // variable of the same name.
    for (const QString &entry : environment)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child"), name} + args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "zova-bench: the child task %s ended with %s %d\n", qPrintable(name),
                     p.exitStatus() == QProcess::NormalExit ? "status" : "signal", p.exitCode());
        return {};
    }
    return p.readAllStandardOutput();
}

int main(int argc, char **argv)
{
    // Handled before the defaults below, so a child keeps the ZOVA_HOME and platform inherited
    // from its parent.
    if (argc >= 3 && std::string(argv[1]) == "--child") {
        const auto task = childTasks().find(QString::fromLocal8Bit(argv[2]));
        if (task == childTasks().end())
            return 2;
        std::unique_ptr<QCoreApplication> app(task->second.gui ? new QApplication(argc, argv)
                                                               : new QCoreApplication(argc, argv));
        // Drops the program, "--child" and the name: "--child raw-step DB 7" hands the task {DB,
        // 7}.
        return task->second.task(app->arguments().mid(3));
    }
    // Declared before the application, so the folder is removed only after the application is
    // destroyed.
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("ZOVA_HOME"))
        qputenv("ZOVA_HOME", home.path().toLocal8Bit());
    // Must precede QApplication, which picks its platform plugin while being constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Qt and then Initialize have taken their own options out of argv, so whatever remains is
    // unknown.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
