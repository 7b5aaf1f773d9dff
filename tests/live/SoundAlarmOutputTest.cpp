/*
 * Checks that the alarm sound is bundled as a small wave file, that playing it several times in a
 * row returns normally, and that the report on audio devices agrees with what Qt finds on the
 * machine.
 */
#include "SoundAlarmOutput.h"

#include "LogCapture.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <QFile>

#include <gtest/gtest.h>

TEST(SoundAlarmOutputTest, TheBundleCarriesAPlayableWaveSound)
{
    const QUrl url = SoundAlarmOutput::soundUrl();
    ASSERT_FALSE(url.isEmpty());
    EXPECT_EQ(url.scheme(), "qrc");
    // QFile opens resources by a path that starts with a colon, not by a qrc URL, so qrc:/a.wav is
    // read as :/a.wav.
    QFile file(QLatin1Char(':') + url.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(44);
    EXPECT_TRUE(head.startsWith("RIFF"));
    EXPECT_EQ(head.mid(8, 4), "WAVE");
    // Short: an alarm repeats with every reading.
    EXPECT_LT(file.size(), 200 * 1024);
}

TEST(SoundAlarmOutputTest, PlayingRepeatedlyNeverFails)
{
    SoundAlarmOutput output;
    for (int i = 0; i < 3; ++i)
        output.play();
    SUCCEED();
}

TEST(SoundAlarmOutputTest, NoAudioOutputIsLoggedOnce)
{
    // Told once a process: a repeat of this case in the same process hears nothing more.
    static bool firstRun = true;
    LogCapture log;
    const bool any = !QMediaDevices::audioOutputs().isEmpty();
    EXPECT_EQ(SoundAlarmOutput::reportAudioOutputs(), any);
    EXPECT_EQ(SoundAlarmOutput::reportAudioOutputs(), any);
    // One line is expected over both calls together, and only when there is no device and this is
    // the first run; otherwise the count is 0.
    EXPECT_EQ(log.count(QStringLiteral("no audio output")), any || !firstRun ? 0 : 1)
        << log.lines().join(u'\n').toStdString();
    firstRun = false;
}
