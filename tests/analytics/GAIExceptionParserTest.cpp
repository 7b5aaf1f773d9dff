// Exception descriptions and the terminate-handler chain.
#include "GAIExceptionParser.h"
#include "GAIUncaughtExceptionHandler.h"

#include <gtest/gtest.h>

#include <exception>

namespace {

// Frames are read as index, library, address, symbol and offset, separated by any run of blanks or
// tabs. The symbol may itself contain spaces and is returned whole, without the offset. A line
// with too few fields gives no symbol, and neither does the frame that raises an NSException.
TEST(GAIExceptionParser, FramesGiveTheirSymbols)
{
    const struct {
        QString line;
        std::optional<QString> symbol;
    } cases[] = {
        {"3   zova   0x0000000100001234 main + 52", QString("main")},
        {"4   zova   0x0000000100001234 -[ZOVAMeter(Link) connect:] + 12", QString("-[ZOVAMeter(Link) connect:]")},
        {"2   Foundation  0x1 +[NSException raise:format:] + 9", std::nullopt},
        {"1 a b", std::nullopt},
        {"  7\tlib.so\t0x2  GAI::dispatch  +  3  ", QString("GAI::dispatch")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GAIExceptionParser::symbolFromStackFrame(c.line), c.symbol) << c.line.toStdString();
}

TEST(GAIExceptionParser, DescriptionIsTheNameAndATrimmedTrace)
{
    const QStringList stack = {"0 lib 0x0 raise + 1", "1 lib 0x0 throwIt + 1", "2 zova 0x0 readFrame + 4",
                               "3 zova 0x0 +[NSException raise:format:] + 2", "4 zova 0x0 main + 8"};
    // The first two frames and the NSException frame are left out, which leaves readFrame and
    // main. A limit of 0 means no limit.
    EXPECT_EQ(GAIExceptionParser::exceptionDescription({"std::out_of_range", stack}, 0),
              "std::out_of_range\nTrace:\nreadFrame\nmain");
    // With no frame left to show, the "Trace:" heading goes too.
    EXPECT_EQ(GAIExceptionParser::exceptionDescription({"E", stack.mid(0, 2)}, 0), "E");
    QStringList longStack = stack.mid(0, 2);
    // Forty names of at least 24 characters far exceed 150, so the cut must land exactly on the
    // limit.
    for (int i = 0; i < 40; ++i)
        longStack << QString("%1 zova 0x0 aRatherLongFunctionName%1 + 1").arg(i + 2);
    const QString cut = GAIExceptionParser::exceptionDescription({"E", longStack}, 150);
    EXPECT_EQ(cut.size(), 150);
    EXPECT_GT(GAIExceptionParser::exceptionDescription({"E", longStack}, 0).size(), 150);
    EXPECT_GE(GAIExceptionParser::currentCallStackSymbols().size(), 3);
}

// Serves as a recognizable address; the test compares it and does not call it.
void otherHandler()
{
    std::abort();
}

TEST(GAIUncaughtExceptionHandler, InstallingChainsAndUninstallingRestores)
{
    std::set_terminate(otherHandler);
    GAIInstallUncaughtExceptionHandler();
    // The second install must not record the handler as its own predecessor, or uninstalling could
    // not bring otherHandler back.
    GAIInstallUncaughtExceptionHandler();
    EXPECT_EQ(std::get_terminate(), &GAIUncaughtExceptionHandler);
    GAIUninstallUncaughtExceptionHandler();
    EXPECT_EQ(std::get_terminate(), &otherHandler);
    // Someone else's handler is left alone.
    GAIInstallUncaughtExceptionHandler();
    // Replaces the handler after installation, so uninstalling finds a stranger in place and must
    // not touch it.
    std::set_terminate(otherHandler);
    GAIUninstallUncaughtExceptionHandler();
    EXPECT_EQ(std::get_terminate(), &otherHandler);
}

} // namespace
