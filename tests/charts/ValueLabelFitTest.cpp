// The value labels' size read from kept widths is the one measuring them afresh picks, for
// labels that fit, that need a pixel or more off, that can shrink no further, and for labels
// met before at other sizes (a zoom bringing some of the same labels back).
#include "ValueLabelFit.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

QFont sized(int pixels, bool bold = false)
{
    QFont f;
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

} // namespace

TEST(ValueLabelFit, KeptWidthsPickTheSizeAFreshFitPicks)
{
    const std::vector<QStringList> labelSets = {
        {},
        {QStringLiteral("0"), QStringLiteral("10"), QStringLiteral("20")},
        {QStringLiteral("-1.5"), QStringLiteral("0.0"), QStringLiteral("1.5"), QStringLiteral("3.0")},
        {QStringLiteral("-98765.43"), QStringLiteral("-1234.56")},
        {QStringLiteral("12345.678"), QStringLiteral("0.001")},
        {QStringLiteral("-98765.4321"), QStringLiteral("-123456789.5")},  // cannot shrink enough
        {QStringLiteral("1234.5"), QStringLiteral("-1234.56")},
        {QStringLiteral("0"), QStringLiteral("10"), QStringLiteral("20")},  // again, after others
    };
    const std::vector<QFont> fonts = {sized(12), sized(14, true), sized(9)};
    std::set<int> sizesSeen;
    for (const QFont &font : fonts) {
        // One fit for all the sets in turn, as a chart keeps it across its changes.
        ValueLabelFit kept;
        for (const QStringList &labels : labelSets) {
            SCOPED_TRACE(font.pixelSize());
            SCOPED_TRACE(labels.join(QLatin1Char(' ')).toStdString());
            const int fresh = ValueLabelFit::freshPixelSize(font, labels);
            EXPECT_EQ(kept.pixelSize(font, labels), fresh);
            EXPECT_EQ(kept.pixelSize(font, labels), fresh);  // the same labels again
            sizesSeen.insert(fresh);
            // Fresh: the base size when the widest fits, else the first smaller size it fits
            // at, never below the smallest.
            QFont at = font;
            at.setPixelSize(fresh);
            double widest = 0;
            for (const QString &l : labels)
                widest = std::max(widest, QFontMetricsF(at).horizontalAdvance(l));
            EXPECT_GE(fresh, ValueLabelFit::kSmallest);
            EXPECT_TRUE(widest <= ValueLabelFit::kRoom || fresh == ValueLabelFit::kSmallest);
        }
    }
    // The table reaches the outcomes that matter: fits as given, and at the floor.
    EXPECT_TRUE(sizesSeen.count(12));
    EXPECT_TRUE(sizesSeen.count(ValueLabelFit::kSmallest));
}
