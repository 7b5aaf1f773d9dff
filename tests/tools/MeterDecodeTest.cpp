// meter-decode and meter-sim as a developer runs them: bad input is reported and skipped,
// never fatal to the lines around it, and never echoed raw to the terminal.
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

struct ToolRun
{
    // Stays -1 when the tool never started, ran out of time or crashed, so no test here can take
    // such a run for a status of 0, 1 or 2.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a tool to its end with `input` as its whole standard input. QProcess buffers both outputs
// meanwhile, so they are read in one go once the tool has finished.
ToolRun run(const QString &program, const QStringList &arguments, const QByteArray &input = QByteArray())
{
    QProcess process;
    process.start(program, arguments);
    ToolRun result;
    if (!process.waitForStarted(10000))
        return result;
    process.write(input);
    // Signals end of input; a tool that reads until then would otherwise sit waiting until the 30
    // seconds are over.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        // The second wait lets the killed process end before its QProcess is destroyed. Whatever
        // it printed is dropped: the result keeps -1 and empty outputs.
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// The default type matches the model goodLines() asks the simulator for. An empty list passed
// explicitly leaves the option out altogether.
ToolRun decode(const QByteArray &input, const QStringList &arguments = {QStringLiteral("--devicetype"), QStringLiteral("7370")})
{
    return run(QStringLiteral(METER_DECODE_BINARY), arguments, input);
}

// Two good chunks from the simulator, one hex line each.
QList<QByteArray> goodLines()
{
    const ToolRun sim = run(QStringLiteral(METER_SIM_BINARY),
                        {QStringLiteral("--model"), QStringLiteral("7370"), QStringLiteral("--hex"),
                         QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--seed"), QStringLiteral("4")});
    // Without trimmed() the final newline would add an empty last element, and the caller's check
    // for two lines would fail.
    return sim.out.trimmed().split('\n');
}

// True for plain ASCII from 0x20 to 0x7e and newlines; a tab, a carriage return or a byte from
// 0x7f up makes it false.
bool printable(const QByteArray &text)
{
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\n') || u >= 0x7f)
            return false;
    }
    return true;
}

TEST(MeterDecodeTest, ABadLineIsReportedAndSkippedAndTheRunEndsWithStatusOne)
{
    const QList<QByteArray> good = goodLines();
    ASSERT_EQ(good.size(), 2);
    struct Case
    {
        const char *name;
        QByteArray bad;
        QByteArray shownAs; // what the report must contain
    };
    QByteArray binary;
    // A newline would cut the bad line in two and shift the counts, so 0x0a is replaced by a
    // second escape byte.
    for (int i = 0; i < 256; ++i)
        binary += char(i == '\n' ? 0x1b : i);
    // The doubled backslashes expect the escape spelt out as four visible characters, not the byte
    // itself.
    const QList<Case> cases = {
        {"not hex", "zz", "line 2 is not hex, skipped: zz"},
        {"odd length", "abc", "line 2 is not hex, skipped: abc"},
        {"binary with escape sequences", "\x1b[2J\x1b]0;owned\x07" + QByteArray(100, 'q'), "\\x1b[2J\\x1b]0;owned\\x07"},
        {"every byte", binary, "\\x00\\x01\\x02"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = decode(good.at(0) + '\n' + c.bad + '\n' + good.at(1) + '\n');
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_EQ(r.out.count('\n'), 2) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.shownAs)) << r.err.toStdString();
        EXPECT_TRUE(printable(r.err)) << r.err.toStdString();
        // At most 40 characters of the line, each shown as at most four.
        const QByteArray report = r.err.split('\n').value(0);
        // 9 is the length of "skipped: ", which leaves just the echoed part. Forty bytes shown
        // like \x1b take 160 characters, and three more are allowed.
        const QByteArray shown = report.mid(report.indexOf("skipped: ") + 9);
        EXPECT_LE(shown.size(), 40 * 4 + 3);
    }

    // All good: status 0, one reading per chunk.
    const ToolRun clean = decode(good.at(0) + "\n\n" + good.at(1) + '\n');
    // The blank line between the chunks is passed over in silence: no report, no reading and no
    // effect on the status.
    EXPECT_EQ(clean.exitCode, 0);
    EXPECT_EQ(clean.out.count('\n'), 2);
    EXPECT_TRUE(clean.err.isEmpty()) << clean.err.toStdString();
}

// Status 2 sets a refused command line apart from the 1 of a bad input line. The expected list
// also pins the order and the separators of the known types.
TEST(MeterDecodeTest, AMissingOrUnknownDeviceTypeIsAUsageErrorNamingTheKnownOnes)
{
    const QList<QStringList> cases = {
        {},
        {QStringLiteral("--devicetype"), QStringLiteral("0")},
        {QStringLiteral("--devicetype"), QStringLiteral("7371")},
        {QStringLiteral("--devicetype"), QStringLiteral("abc")},
    };
    for (const QStringList &arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        // The input is a good chunk, so the arguments alone can be the reason for the refusal.
        const ToolRun r = decode(goodLines().value(0) + '\n', arguments);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains("7370, 7380, 7140, 7260, 715, 7390, 6052, 1000")) << r.err.toStdString();
    }
}

// What the app would show and store: a reading that is no finite number is over range on
// both counts, never "nan" shown and 0 stored.
TEST(MeterDecodeTest, PrintsTheShownTextAndTheStoredValue)
{
    // A0 type 80 records of a 7380: VDC, reading at 4, limit 6 at 8, unit "V", one decimal code.
    auto record = [](const char *readingHex) {
        // Floats are little-endian: 0000c040 is 0x40c00000, or 6. The 18 '0' digits are nine zero
        // bytes, which makes a record of 27 bytes: 4 + 4 + 4 + 4 + 1 + 9 + 1.
        return QByteArray("a0800200") + readingHex + "0000c040" + "56202020" + "01" + QByteArray(18, '0') + "a1";
    };
    struct Case
    {
        const char *what;
        const char *reading;
        QByteArray shown;
        QByteArray stored;
    };
    // The opening quote in the expected text keeps "OL" from matching "-OL". The last reading,
    // 0x40e00000, is 7: finite, but above the limit of 6.
    const Case cases[] = {
        {"1.5", "0000c03f", "\"DataValue\":\"1.5000\"", "\"StoredValue\":1.5"},
        {"NaN", "0000c07f", "\"DataValue\":\"OL\"", "\"StoredValue\":100000"},
        {"+inf", "0000807f", "\"DataValue\":\"OL\"", "\"StoredValue\":100000"},
        {"-inf", "000080ff", "\"DataValue\":\"-OL\"", "\"StoredValue\":-100000"},
        {"7 over its limit", "0000e040", "\"DataValue\":\"OL\"", "\"StoredValue\":100000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun r = decode(record(c.reading) + '\n', {QStringLiteral("--devicetype"), QStringLiteral("7380")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        ASSERT_EQ(r.out.count('\n'), 1) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.shown)) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.stored)) << r.out.toStdString();
    }
}

// Records the app drops give no line, and stderr says why, once per kind; the readings
// around them still come.
TEST(MeterDecodeTest, DroppedRecordsGiveNoLineAndAreTold)
{
    auto record = [](const char *readingHex, const char *unitHex, const char *codeHex) {
        return QByteArray("a0800200") + readingHex + "0000c040" + unitHex + codeHex + QByteArray(18, '0') + "a1";
    };
    const QByteArray good = record("0000c03f", "56202020", "01");
    struct Case
    {
        const char *what;
        QByteArray record;
        QByteArray told;
    };
    // The first unit is V, escape, [ and 2. Its reading is infinite, yet the record must be
    // dropped for its unit rather than printed as over range.
    const Case cases[] = {
        {"damaged unit, over range", record("0000807f", "561b5b32", "01"), "control character in its unit, dropped"},
        {"decimals code 0", record("0000c03f", "56202020", "00"), "decimals code no display has, dropped"},
        {"decimals code 255", record("0000c03f", "56202020", "ff"), "decimals code no display has, dropped"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The dropped record comes once on a line of its own and once directly before a good
        // record in the same chunk, so dropping it must not swallow what follows. Unlike a line
        // that is not hex, it leaves the status at 0.
        const ToolRun r = decode(good + '\n' + c.record + '\n' + c.record + good + '\n',
                                 {QStringLiteral("--devicetype"), QStringLiteral("7380")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.count('\n'), 2) << r.out.toStdString();
        EXPECT_EQ(r.err.count(c.told), 2) << r.err.toStdString(); // each dropped record
        // Matters most for the damaged unit, whose escape byte must not reach the terminal through
        // the report.
        EXPECT_TRUE(printable(r.err)) << r.err.toStdString();
    }
}

// 65535 is the highest port. Cut to 16 bits, 65536 would become 0 and 70000 would become 4464, so
// both must be refused before any such narrowing.
TEST(MeterSimTest, RefusesPortsOutsideTheRange)
{
    for (const char *port : {"65536", "70000", "-1", "http"}) {
        SCOPED_TRACE(port);
        const ToolRun r = run(QStringLiteral(METER_SIM_BINARY),
                          {QStringLiteral("--model"), QStringLiteral("7370"), QStringLiteral("--tcp"),
                           QString::fromLatin1(port)});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains("bad --tcp")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

} // namespace
