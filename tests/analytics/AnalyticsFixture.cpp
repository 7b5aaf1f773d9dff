/*
 * Replaces time and reachability with versions a test drives by hand, and installs them around
 * each case. Timers are entries shared between the environment's list and the handle given to the
 * caller; advance() steps the clock from one due entry to the next and fires it. Reachability
 * references sit in one process-wide list that report() walks. SetUp() plugs these fakes into the
 * analytics classes before resetting them and deleting the store files, and TearDown() resets
 * while the fakes are still in place, then unplugs them.
 */
#include "AnalyticsFixture.h"

#include "AppPaths.h"
#include "GAI.h"
#include "GAIReachabilityChecker.h"
#include "GAIStringUtil.h"
#include "GAIURLConnection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <algorithm>

namespace {

// The handle a caller owns. Destroying it cancels the timer by marking the shared entry dead; the
// entry itself stays in the environment's list until the next sweep in advance().
class FakeTimer : public GAITimer
{
public:
    explicit FakeTimer(std::shared_ptr<FakeEnvironment::Entry> entry) : m_entry(std::move(entry)) {}
    ~FakeTimer() override { m_entry->alive = false; }
    double interval() const override { return m_entry->interval; }

private:
    std::shared_ptr<FakeEnvironment::Entry> m_entry;
};

struct FakeRef {
    QString host;
    GAIReachabilityCallback callback = nullptr;
    void *info = nullptr;
    bool scheduled = false;
};

std::vector<FakeRef *> &refs()
{
    static std::vector<FakeRef *> all;
    return all;
}

} // namespace

QString FakeEnvironment::uuid()
{
    // The counter rises before use and is padded to 12 decimal digits, so the first id ends in
    // 000000000001 and ids repeat exactly from one run to the next.
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(++m_uuids, 12, 10, QLatin1Char('0'));
}

std::unique_ptr<GAITimer> FakeEnvironment::startTimer(double seconds, bool repeating, std::function<void()> fired)
{
    auto entry = std::make_shared<Entry>(Entry{m_now + seconds, seconds, repeating, std::move(fired)});
    m_timers.push_back(entry);
    return std::make_unique<FakeTimer>(entry);
}

void FakeEnvironment::advance(double seconds)
{
    const double target = m_now + seconds;
    for (;;) {
        std::erase_if(m_timers, [](const auto &e) { return !e->alive; });
        // min_element keeps the first of equals, so timers due at the same moment fire in the
        // order they were started.
        auto next = std::min_element(m_timers.begin(), m_timers.end(), [](const auto &a, const auto &b) { return a->due < b->due; });
        if (next == m_timers.end() || (*next)->due > target)
            break;
        // Holds its own reference: the callback may start timers, which can move the vector's
        // storage, or destroy its own handle.
        std::shared_ptr<Entry> entry = *next;
        m_now = entry->due;
        // Rescheduled before firing, so the callback sees a settled entry. With a repeating 4 s
        // timer, advance(10) fires at +4 and +8, leaves it due at +12 and stops the clock at +10.
        // A repeating interval must be above zero, or the loop never passes the target.
        if (entry->repeating)
            entry->due += entry->interval;
        else
            entry->alive = false;
        entry->fired();
        QCoreApplication::processEvents();
    }
    m_now = target;
    QCoreApplication::processEvents();
}

int FakeEnvironment::activeTimers() const
{
    return int(std::count_if(m_timers.begin(), m_timers.end(), [](const auto &e) { return e->alive; }));
}

namespace FakeReachability {

const GAIReachabilityApi &api()
{
    static const GAIReachabilityApi fake{
        [](const char *host) -> GAIReachabilityRef {
            auto *ref = new FakeRef{QString::fromUtf8(host)};
            refs().push_back(ref);
            return ref;
        },
        [](GAIReachabilityRef ref, GAIReachabilityCallback callback, void *info) {
            static_cast<FakeRef *>(ref)->callback = callback;
            static_cast<FakeRef *>(ref)->info = info;
            return true;
        },
        [](GAIReachabilityRef ref) { return static_cast<FakeRef *>(ref)->scheduled = true; },
        [](GAIReachabilityRef ref) {
            static_cast<FakeRef *>(ref)->scheduled = false;
            return true;
        },
        [](GAIReachabilityRef ref) {
            // Leaves the list before it is freed, so report() can tell from the list alone whether
            // a pointer in its copy is still valid.
            std::erase(refs(), static_cast<FakeRef *>(ref));
            delete static_cast<FakeRef *>(ref);
        },
    };
    return fake;
}

void report(quint32 flags)
{
    // Iterates over a copy because a callback may add or release references and so change the
    // list.
    const std::vector<FakeRef *> now = refs();
    for (FakeRef *ref : now) {
        // A receiver may release any reference, this one included.
        if (std::find(refs().begin(), refs().end(), ref) == refs().end() || !ref->scheduled || !ref->callback)
            continue;
        ref->callback(ref, flags, ref->info);
    }
    QCoreApplication::processEvents();
}

int scheduled()
{
    return int(std::count_if(refs().begin(), refs().end(), [](FakeRef *r) { return r->scheduled; }));
}

QStringList hosts()
{
    QStringList out;
    for (FakeRef *r : refs())
        out << r->host;
    return out;
}

} // namespace FakeReachability

void AnalyticsFixture::SetUp()
{
    GAIEnvironment::setCurrent(&env);
    GAIReachabilityChecker::setDefaultApi(&FakeReachability::api());
    GAIURLConnection::setNetworkAccessManager(&network);
    ASSERT_TRUE(collector.listen());
    qputenv("ZOVA_ANALYTICS_URL", collectUrl().toUtf8());
    // One process may run several cases: start each from an empty root and store.
    GAI::sharedInstance().reset();
    settle(0);
    // SQLite keeps its write-ahead log and shared memory beside the database; all three go, so
    // that no earlier log is left next to a new file.
    QFile::remove(GAI::dataStorePath());
    QFile::remove(GAI::dataStorePath() + QStringLiteral("-wal"));
    QFile::remove(GAI::dataStorePath() + QStringLiteral("-shm"));
}

void AnalyticsFixture::TearDown()
{
    GAI::sharedInstance().reset();
    settle(0);
    qunsetenv("ZOVA_ANALYTICS_URL");
    GAIReachabilityChecker::setDefaultApi(nullptr);
    GAIURLConnection::setNetworkAccessManager(nullptr);
    // The environment is a member of the fixture and dies after this, so the global pointer must
    // be cleared first.
    GAIEnvironment::setCurrent(nullptr);
    EXPECT_EQ(network.refused(), refusedOnPurpose);
}

void AnalyticsFixture::settle(int ms)
{
    QDeadlineTimer deadline(ms);
    do {
        // The body runs before the deadline is looked at, so settle(0) still handles one round of
        // events.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (!deadline.hasExpired());
}

bool waitUntil(const std::function<bool()> &condition, int ms)
{
    QDeadlineTimer deadline(ms);
    // The condition is tested before the deadline, so it gets one last look after the final round
    // of events, even with ms at 0. The limit is real time, not the fake clock.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

QList<QPair<QString, QString>> AnalyticsFixture::bodyPairs(const QByteArray &body)
{
    QList<QPair<QString, QString>> out;
    for (const QString &piece : QString::fromUtf8(body).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Splits at the first equals sign: "cd=a=b" gives cd with "a=b", and a piece without one
        // becomes a name with an empty value. A value that cannot be decoded is kept raw.
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        const QString value = eq < 0 ? QString() : piece.mid(eq + 1);
        out.append({eq < 0 ? piece : piece.left(eq), GAIStringUtil::percentDecode(value).value_or(value)});
    }
    return out;
}

QString AnalyticsFixture::valueOf(const QList<QPair<QString, QString>> &pairs, const QString &name)
{
    for (const auto &[key, value] : pairs)
        if (key == name)
            return value;
    return QStringLiteral("<absent>");
}
