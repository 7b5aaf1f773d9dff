// Hostile files from the cloud folder, refused within a bounded memory:
//   zova-bench --benchmark_filter=Cloud
// Counters: peak_MB (resident memory added while the file is handled; the target is a few
// MB whatever the file's size), refused (1 when the file was turned away).
//   Cloud_ZipUnpack/1024 a 1 MB archive whose one entry inflates to 1 GiB of zeros: refused
//   Cloud_ZipUnpack/200  a 200 MiB entry within the bounds: unpacked in pieces
//   Cloud_Backup/256     a 256 MiB backup (a database header, then holes): copied in pieces,
//                        then refused by its check
//   Cloud_Backup/1025    a 1025 MiB backup: past the 1 GiB bound, refused unread
#include "AppPaths.h"
#include "BenchSupport.h"
#include "UbiquityContainer.h"
#include "iCloudSynchronizer.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <minizip/zip.h>

#include <fstream>

namespace {

// Resets the peak, runs `f`, and answers the resident memory it added at its peak.
template <typename F>
double peakAddedMB(F &&f)
{
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKB("VmRSS");
    f();
    return double(statusKB("VmHWM") - before) / 1024.0;
}

// An archive of one entry of `mb` MiB of zeros (about 1 MB per GiB packed).
QString zerosArchive(const QTemporaryDir &dir, int mb)
{
    const QString archive = dir.filePath("zeros.zip");
    zipFile zf = zipOpen64(QFile::encodeName(archive).constData(), APPEND_STATUS_CREATE);
    zip_fileinfo info{};
    zipOpenNewFileInZip64(zf, "zeros.bin", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 1);
    const QByteArray zeros(1 << 20, '\0');
    for (int i = 0; i < mb; ++i)
        zipWriteInFileInZip(zf, zeros.constData(), unsigned(zeros.size()));
    zipCloseFileInZip(zf);
    zipClose(zf, nullptr);
    return archive;
}

// Arg 1024: a 1 GiB entry under the default bounds, refused. Arg 200: an entry within
// them, inflated in pieces into place (the memory it takes is the point).
void Cloud_ZipUnpack(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString archive = zerosArchive(dir, int(state.range(0)));
    iCloudSynchronizer &engine = iCloudSynchronizer::synchronizer();
    double peak = 0;
    bool unpacked = false;
    for (auto _ : state) {
        peak = std::max(peak, peakAddedMB([&] { unpacked = engine.unPackageZipFile(archive); }));
        QFile::remove(AppPaths::documents() + "/zeros.bin");
    }
    state.counters["peak_MB"] = peak;
    state.counters["refused"] = unpacked ? 0 : 1;
    state.counters["archive_MB"] = double(QFileInfo(archive).size()) / (1 << 20);
}
BENCHMARK(Cloud_ZipUnpack)->Arg(1024)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

void Cloud_Backup(benchmark::State &state)
{
    QTemporaryDir cloud;
    {
        QFile file(cloud.filePath("sample.sqlite"));
        file.open(QIODevice::WriteOnly);
        QByteArray header("SQLite format 3\0", 16);
        header.append(QByteArray(4096 - 16, '\0'));
        file.write(header);
        file.resize(qint64(state.range(0)) << 20);
    }
    iCloudSynchronizer &engine = iCloudSynchronizer::synchronizer();
    engine.setContainer(std::make_shared<UbiquityContainer>(cloud.path()));
    double peak = 0;
    bool refused = true;
    for (auto _ : state) {
        peak = std::max(peak, peakAddedMB([&] { refused = !engine.synchronizeDataFromiCloud() && refused; }));
    }
    engine.setContainer(nullptr);
    state.counters["peak_MB"] = peak;
    state.counters["refused"] = refused ? 1 : 0;
}
BENCHMARK(Cloud_Backup)->Arg(256)->Arg(1025)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
