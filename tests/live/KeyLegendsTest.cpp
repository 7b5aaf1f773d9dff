// The meter keys' second legends ("PEAK" under Hz/%, "Δ" under REL) read at 4.5:1 against the
// key's face where they lie, up and pressed, at both pixel densities.
#include "LiveSupport.h"
#include "VisibleTexts.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

TEST(KeyLegendsTest, SecondLegendsReadAgainstTheirKeys)
{
    for (const char *key : {"Home_Meter_Button_Peak", "Home_Meter_Button_Peak_Down", "home_meter_button_rel",
                            "home_meter_button_rel_down"}) {
        for (const char *density : {"", "@2x"}) {
            SCOPED_TRACE(std::string(key) + density);
            QImage picture(QStringLiteral(":/images/%1%2.png").arg(QString::fromLatin1(key), QString::fromLatin1(density)));
            ASSERT_FALSE(picture.isNull());
            picture = picture.convertToFormat(QImage::Format_ARGB32);
            const double s = picture.width() / 74.0;
            // The second legend's band, under the first legend; the face beside it is its ground.
            const int top = int(29 * s), bottom = int(41 * s), left = int(18 * s), right = int(56 * s);
            double strongest = 1;
            for (int y = top; y <= bottom; ++y) {
                const QColor ground = picture.pixelColor(int(12 * s), y);
                for (int x = left; x <= right; ++x)
                    strongest = std::max(strongest, VisibleTexts::contrast(picture.pixelColor(x, y), ground));
            }
            EXPECT_GE(strongest, 4.5);
        }
    }
}
