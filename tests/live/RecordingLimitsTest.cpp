// The recording settings as sampling reads them: every value the settings screen offers is
// used as it is; anything else a hand-edited file holds is brought into range and named.
#include "AlertText.h"
#include "Bundle.h"
#include "I18NDriver.h"
#include "RecordingLimits.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <map>
#include <string_view>

namespace {

RecordingLimits read(const std::map<QString, QString> &settings)
{
    return RecordingLimits([&settings](const QString &key) -> std::optional<QString> {
        const auto it = settings.find(key);
        return it == settings.end() ? std::nullopt : std::optional<QString>(it->second);
    });
}

TEST(RecordingLimitsTest, EveryValueOfTheSettingsWheelsIsUsedAsItIs)
{
    const QVariantMap params =
        Bundle::dictionaryForResource(QStringLiteral("Setting.plist")).value(QStringLiteral("SettingParams")).toMap();
    const QStringList rates = params.value(QStringLiteral("SampleRate")).toStringList();
    const QStringList sizes = params.value(QStringLiteral("SampleSize")).toStringList();
    ASSERT_FALSE(rates.isEmpty());
    ASSERT_FALSE(sizes.isEmpty());
    for (const QString &rate : rates) {
        SCOPED_TRACE(rate.toStdString());
        const RecordingLimits l = read({{"sample_rate", rate}, {"RECORDING_TIMER_MODE", "TIMER"}, {"recording_time", "3599"}});
        EXPECT_TRUE(l.outOfRange().isEmpty()) << l.outOfRange().join(' ').toStdString();
        EXPECT_EQ(l.sampleRateText(), rate);
    }
    for (const QString &size : sizes) {
        SCOPED_TRACE(size.toStdString());
        const RecordingLimits l = read({{"sample_size", size}, {"RECORDING_TIMER_MODE", "OFF"}});
        EXPECT_TRUE(l.outOfRange().isEmpty());
        EXPECT_EQ(l.limit(), size.toInt());
    }
}

TEST(RecordingLimitsTest, OtherValuesAreBroughtIntoRangeAndNamed)
{
    struct Case
    {
        std::map<QString, QString> settings;
        float rate;
        int limit;
        QStringList named;
    };
    const Case cases[] = {
        {{}, 1.0f, 5, {}},   // absent: the settings screen's defaults, nothing to tell
        {{{"sample_rate", "3000000"}}, 3600.0f, 5, {"sample_rate"}},
        {{{"sample_rate", "-2"}}, 1.0f, 5, {"sample_rate"}},
        {{{"sample_rate", "0/0"}}, 1.0f, 5, {"sample_rate"}},
        {{{"sample_size", "0"}}, 1.0f, 1, {"sample_size"}},
        {{{"sample_size", "2147483648"}}, 1.0f, 1000000, {"sample_size"}},
        {{{"sample_size", "7.9"}}, 1.0f, 7, {"sample_size"}},
        {{{"RECORDING_TIMER_MODE", "TIMER"}, {"recording_time", "-1"}, {"sample_size", "x"}}, 1.0f, 1, {"recording_time"}},
        // A timer without a number runs the default minute, told when the file says something else.
        {{{"RECORDING_TIMER_MODE", "TIMER"}, {"recording_time", "nan"}}, 1.0f, 61, {"recording_time"}},
        {{{"RECORDING_TIMER_MODE", "TIMER"}, {"recording_time", "nan"}, {"sample_rate", "2"}}, 2.0f, 31, {"recording_time"}},
        {{{"RECORDING_TIMER_MODE", "TIMER"}}, 1.0f, 61, {}},
        {{{"RECORDING_TIMER_MODE", "OFF"}, {"recording_time", "nan"}}, 1.0f, 5, {}},
        {{{"RECORDING_TIMER_MODE", "TIMER"}, {"recording_time", "1e9"}}, 1.0f, 86401, {"recording_time"}},
        {{{"RECORDING_TIMER_MODE", "TIMER"}, {"recording_time", "999999"}, {"sample_rate", "1/100"}}, 0.1f, 864001,
         {"sample_rate", "recording_time"}},
        // Too large for a double: the nearest bound, named, never 0.
        {{{"sample_size", "1e400"}}, 1.0f, 1000000, {"sample_size"}},
        {{{"sample_size", QString(400, '9')}}, 1.0f, 1000000, {"sample_size"}},
        {{{"sample_size", "-1e400"}}, 1.0f, 1, {"sample_size"}},
        {{{"sample_size", "1e-400"}}, 1.0f, 1, {"sample_size"}},
        {{{"RECORDING_TIMER_MODE", "TIMER"}, {"recording_time", "1e400"}}, 1.0f, 86401, {"recording_time"}},
        {{{"RECORDING_TIMER_MODE", "TIMER"}, {"recording_time", "-1e400"}}, 1.0f, 1, {"recording_time"}},
        {{{"sample_rate", "1e400"}}, 3600.0f, 5, {"sample_rate"}},
        {{{"sample_rate", "1e400/2"}}, 3600.0f, 5, {"sample_rate"}},
        {{{"sample_rate", "1/0"}}, 1.0f, 5, {"sample_rate"}},   // no number at all
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.named.join(' ').toStdString() + " " + std::to_string(c.limit));
        const RecordingLimits l = read(c.settings);
        EXPECT_FLOAT_EQ(l.sampleRate(), c.rate);
        EXPECT_EQ(l.limit(), c.limit);
        EXPECT_EQ(l.outOfRange(), c.named);
    }
}

// Each setting against the kinds of value a hand-edited file holds: the value used, and the
// alert naming the setting, what the file says and the value used instead, in both
// languages. A value that is no number is the default, and told like any other.
TEST(RecordingLimitsTest, TheAlertNamesEachReplacedSettingWithTheValueUsed)
{
    struct Case
    {
        const char *key, *written;
        double used;
        const char *usedText;   // as the alert shows it, before the unit
    };
    const Case cases[] = {
        {"sample_rate", "1e400", 3600, "3600"},
        {"sample_rate", "nan", 1, "1"},
        {"sample_rate", "abc", 1, "1"},
        {"sample_rate", "-5", 1, "1"},
        {"sample_rate", "1/2", 0.5, nullptr},
        {"sample_size", "1e400", 1000000, "1000000"},
        {"sample_size", "nan", 5, "5"},
        {"sample_size", "abc", 5, "5"},
        {"sample_size", "-5", 1, "1"},
        {"sample_size", "50", 50, nullptr},
        {"recording_time", "1e400", 86400, "86400"},
        // No number is the timer's default time, never 0 (a recording of one reading).
        {"recording_time", "nan", 60, "60"},
        {"recording_time", "abc", 60, "60"},
        {"recording_time", "", 60, "60"},
        {"recording_time", "-5", 0, "0"},
        {"recording_time", "90", 90, nullptr},
    };
    for (const char *language : {"en", "zh-Hans"}) {
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.key + "=" + c.written);
            const QString key = QString::fromLatin1(c.key);
            // The duration mode, where the time counts; the size counts outside it.
            const QString mode = key == QLatin1String("sample_size") ? QStringLiteral("OFF") : QStringLiteral("TIMER");
            const RecordingLimits l = read({{key, QString::fromLatin1(c.written)}, {"RECORDING_TIMER_MODE", mode}});
            const double used = key == QLatin1String("sample_rate")   ? double(l.sampleRate())
                                : key == QLatin1String("sample_size") ? double(l.sampleSize())
                                                                      : double(l.recordingTime());
            EXPECT_FLOAT_EQ(used, c.used);
            const QString message = AlertText::plain(l.outOfRangeMessage());
            if (!c.usedText) {
                EXPECT_TRUE(l.replacements().isEmpty());
                EXPECT_TRUE(message.isEmpty()) << message.toStdString();
                continue;
            }
            ASSERT_EQ(l.outOfRange(), QStringList{key});
            const bool one = std::string_view(c.usedText) == "1";
            const QString unit = I18NDriver::defaultDriver().getString(
                key != QLatin1String("sample_size") ? QStringLiteral("Record_Setting_Seconds")
                : one                               ? QStringLiteral("Record_Setting_One_Reading")
                                                    : QStringLiteral("Record_Setting_Readings"));
            const QString line = I18NDriver::defaultDriver()
                                     .getString(QStringLiteral("Record_Setting_Used"))
                                     .arg(key, unit.arg(QString::fromLatin1(c.usedText)), QString::fromLatin1(c.written));
            EXPECT_TRUE(message.split(u'\n').contains(line)) << message.toStdString() << "\nwanted: " << line.toStdString();
        }
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

// One reading is one reading, not "1 readings"; more are plural.
TEST(RecordingLimitsTest, TheAlertCountsReadingsInTheRightNumber)
{
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
    struct Case
    {
        const char *written, *line;
    };
    const Case cases[] = {
        {"-5", "sample_size: 1 reading (the file says -5)"},
        {"1e400", "sample_size: 1000000 readings (the file says 1e400)"},
    };
    for (const Case &c : cases) {
        const RecordingLimits l = read({{"sample_size", c.written}, {"RECORDING_TIMER_MODE", "OFF"}});
        EXPECT_TRUE(AlertText::plain(l.outOfRangeMessage()).split(u'\n').contains(QString::fromLatin1(c.line)))
            << AlertText::plain(l.outOfRangeMessage()).toStdString();
    }
}

} // namespace
