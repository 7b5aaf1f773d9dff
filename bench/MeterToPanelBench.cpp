// What a person waits for between the meter and the live panel, through the whole app (the
// application delegate, its window and the live screen) with the meter on a pseudo-terminal.
//   MeterToPanel/<family>: one frame's bytes written to the meter's pty until the panel has
//     painted its digits (time per frame; worst_ms, the slowest frame of a run).
//   MeterRelink: the meter's device goes away and comes back after 50 to 1050 ms, as a plug
//     pulled and put back: from its return to the link set up again (link_ms) and to the
//     digits of the meter's first frame painted (time; worst_ms). The device list is polled
//     once a second, so a return waits for the next poll: about half a second, at most one.
// Each reports the median and spread of five runs.
//   zova-bench --benchmark_filter='MeterToPanel|MeterRelink'
#include "BenchSupport.h"
#include "LiveAppHarness.h"

#include "AccessoryManager.h"
#include "Accessory.h"
#include "Alert.h"
#include "AppDelegate.h"
#include "BTDataManager.h"
#include "DeviceType.h"
#include "FitLabel.h"
#include "MainViewController.h"
#include "MeterSimulator.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PtyPair.h"
#include "ZOVAMainGraphView.h"
#include "ZOVAMainView.h"
#include "ZPRMobileManager.h"
#include "ZovaResources.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int TimeoutMs = 5000;

// One frame of the meter and the digits it puts on the panel.
struct Frame
{
    QByteArray bytes;
    QString digits;
};

// Frames of the simulated meter, each showing other digits than the one before it (the last
// included, so the list can be sent round and round): a panel that shows the same digits
// again does not paint.
std::vector<Frame> meterFrames(int model, size_t count)
{
    devicetype = model; // the decoder reads the meter's model from here
    MeterSimulator meter(model);
    BTDataManager decoder;
    QString decoded;
    decoder.addListener([&decoded](const ReadingRecord &r) { decoded = r.dataValue.value_or(QString()); });
    std::vector<Frame> frames;
    for (int tries = 0; frames.size() < count && tries < 100 * int(count); ++tries) {
        const QByteArray bytes = meter.nextChunk();
        decoded.clear();
        decoder.parseData(bytes);
        if (meter.lastReading().overload || decoded.isEmpty() || (!frames.empty() && frames.back().digits == decoded))
            continue;
        frames.push_back({bytes, decoded});
    }
    while (frames.size() > 1 && frames.front().digits == frames.back().digits)
        frames.pop_back();
    return frames;
}

// Runs the event loop until `done` holds or `timeoutMs` have passed; answers done().
bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Sees the digits label paint the digits it waits for; wait() returns once that paint (and the
// window's update it belongs to) is done.
class DigitsPainted : public QObject
{
public:
    explicit DigitsPainted(QLabel *label) : m_label(label) { label->installEventFilter(this); }
    ~DigitsPainted() override
    {
        if (m_label)
            m_label->removeEventFilter(this);
    }

    void expect(const QString &digits)
    {
        m_expected = digits;
        m_painted = false;
    }

    bool wait(int timeoutMs)
    {
        if (m_painted)
            return true;
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(timeoutMs);
        m_loop = &loop;
        loop.exec();
        m_loop = nullptr;
        return m_painted;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_label && event->type() == QEvent::Paint && !m_painted && m_label->text() == m_expected) {
            m_painted = true;
            if (m_loop)
                m_loop->quit(); // takes effect once this paint and its window update are done
        }
        return false;
    }

private:
    QPointer<QLabel> m_label;
    QString m_expected;
    bool m_painted = false;
    QEventLoop *m_loop = nullptr;
};

void MeterToPanel(benchmark::State &state, int model, const char *name)
{
    PtyPair::releaseRetired(); // the ptys of earlier runs, whose app has let go of them
    const std::vector<Frame> frames = meterFrames(model, 64);
    PtyPair pty;
    if (frames.size() < 2 || !pty.isValid()) {
        state.SkipWithError("no meter frames or no pseudo-terminal");
        return;
    }
    LiveApp app(pty.slavePath(), QString::fromLatin1(name));
    if (!app.digits()) {
        state.SkipWithError("the live screen is not built");
        return;
    }
    DigitsPainted digits(app.digits());
    size_t next = 0;
    // Seconds from the frame's write to its digits painted; none past the timeout.
    const auto sendOne = [&]() -> std::optional<double> {
        const Frame &frame = frames[next++ % frames.size()];
        digits.expect(frame.digits);
        QElapsedTimer clock;
        clock.start();
        if (!pty.write(frame.bytes) || !digits.wait(TimeoutMs))
            return std::nullopt;
        return double(clock.nsecsElapsed()) / 1e9;
    };
    // Not timed: the link's first readings set the panel up.
    for (int i = 0; i < 3; ++i) {
        if (!sendOne()) {
            state.SkipWithError("the meter's first readings did not reach the panel");
            return;
        }
    }
    double worst = 0;
    for (auto _ : state) {
        const std::optional<double> seconds = sendOne();
        if (!seconds) {
            state.SkipWithError("a reading did not reach the panel within 5 s");
            break;
        }
        state.SetIterationTime(*seconds);
        worst = std::max(worst, *seconds);
    }
    state.counters["worst_ms"] = worst * 1e3;
}

// 200 frames a run, each timed from its write to its paint.
void framesOfARun(benchmark::internal::Benchmark *b)
{
    b->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond)->Apply(medianOfRepeats);
}
BENCHMARK_CAPTURE(MeterToPanel, Model7140, 7140, "VK-7140B")->Apply(framesOfARun);
BENCHMARK_CAPTURE(MeterToPanel, Model7260, 7260, "VK-7260BT")->Apply(framesOfARun);
BENCHMARK_CAPTURE(MeterToPanel, Model7370, 7370, "VK-7370")->Apply(framesOfARun);
BENCHMARK_CAPTURE(MeterToPanel, A0_7380, 7380, "VK-7380")->Apply(framesOfARun);
BENCHMARK_CAPTURE(MeterToPanel, A0_715, 715, "VK-715")->Apply(framesOfARun);

// Each relink logs the loss and the return as warnings; the benchmark's own lines are what
// matters while it runs.
struct QuietLinkWarnings
{
    QuietLinkWarnings() { QLoggingCategory::setFilterRules(QStringLiteral("zova.*.warning=false")); }
    ~QuietLinkWarnings() { QLoggingCategory::setFilterRules(QString()); }
};

void MeterRelink(benchmark::State &state)
{
    PtyPair::releaseRetired();
    const std::vector<Frame> frames = meterFrames(7370, 64);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("meter0"));
    auto pty = std::make_unique<PtyPair>();
    if (frames.size() < 2 || !pty->isValid() || !QFile::link(pty->slavePath(), path)) {
        state.SkipWithError("no meter frames or no pseudo-terminal");
        return;
    }
    const QuietLinkWarnings quiet;
    LiveApp app(path, QStringLiteral("VK-7370"));
    if (!app.digits()) {
        state.SkipWithError("the live screen is not built");
        return;
    }
    DigitsPainted digits(app.digits());
    size_t next = 0;
    const Frame *pending = nullptr;   // sent by the meter once the link is set up
    QElapsedTimer back;               // since the device came back
    qint64 linkedNs = -1;
    bool lost = false;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // A streaming meter sends as soon as its line is open; here it sends one frame at that moment.
    const ObserverToken up(center.addObserver(QString(Notifications::BluetoothConnected), [&](const std::any &) {
        linkedNs = back.isValid() ? back.nsecsElapsed() : -1;
        if (pending)
            pty->write(pending->bytes);
        pending = nullptr;
    }));
    const ObserverToken down(
        center.addObserver(QString(Notifications::BluetoothDisconnected), [&lost](const std::any &) { lost = true; }));
    const auto expectNext = [&] {
        pending = &frames[next++ % frames.size()];
        digits.expect(pending->digits);
    };

    // Linked at start: the first frame is shown before anything is timed.
    expectNext();
    pty->write(pending->bytes);
    pending = nullptr;
    if (!digits.wait(TimeoutMs)) {
        state.SkipWithError("the meter's first reading did not reach the panel");
        return;
    }

    static QRandomGenerator away(43); // one sequence over the runs, so each run meets other poll phases
    double linkMsSum = 0, worst = 0;
    bool ok = true;
    const char *failure = "";
    for (auto _ : state) {
        lost = false;
        pty->closeMaster();
        if (!runUntil([&lost] { return lost; }, TimeoutMs)) {
            ok = false;
            failure = "the link did not see the meter go";
            break;
        }
        QFile::remove(path);
        pty.reset();
        runUntil([] { return false; }, 50 + int(away.bounded(1000)));

        pty = std::make_unique<PtyPair>();
        expectNext();
        linkedNs = -1;
        back.start();
        ok = QFile::link(pty->slavePath(), path) && digits.wait(AccessoryManager::pollIntervalMs + TimeoutMs);
        const double seconds = double(back.nsecsElapsed()) / 1e9;
        if (!ok || linkedNs < 0) {
            ok = false;
            failure = "the meter came back but its reading did not reach the panel";
            break;
        }
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        linkMsSum += double(linkedNs) / 1e6;
    }
    if (!ok)
        state.SkipWithError(failure);
    state.counters["link_ms"] = linkMsSum / double(std::max<int64_t>(1, state.iterations()));
    state.counters["worst_ms"] = worst * 1e3;
}
BENCHMARK(MeterRelink)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond)->Apply(medianOfRepeats);

} // namespace
