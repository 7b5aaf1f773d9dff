#include "HistoryTestSupport.h"
#include "WidgetTestSupport.h"

namespace {

using HistoryTest::HistoryFixture;

class CsvExportFlowTest : public HistoryFixture
{
};

// The project export and the viewers share this composer: a mail that could only be saved
// keeps the composer up, naming the file, and is never confirmed as sent.
TEST_F(CsvExportFlowTest, AMailSavedToTheOutboxIsNamedUntilThePersonClosesTheNotice)
{
    const QString csv = AppPaths::documentsFile(QStringLiteral("Pump.csv"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a,b\n");
    file.close();
    QWidget screen;
    CsvExportFlow::openMail(&screen, {{}, csv, QStringLiteral("Pump.csv")}, "Success_Title", "Main_Msg_Mail_Send");
    ASSERT_TRUE(composer);
    expectToldWhereTheMailWasSaved(sendToOutboxAndClose(composer));
    EXPECT_TRUE(alerts.empty());
}

} // namespace
