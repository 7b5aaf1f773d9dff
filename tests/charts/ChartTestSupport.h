/*
 * Builds made-up readings, paints charts off screen and keeps pictures for the chart tests. Lists
 * come from readings, which hands each index on to reading so that names stay distinct. A test
 * lays out its chart, calls paint, and only then taps, since painting registers the points.
 * Pictures go through saveArtifact into the folder that artifactDir settles.
 */
#pragma once

#include "ChartView.h"
#include "ZOVAHistoryDetailModel.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>

#include <vector>

namespace charttest {

inline ZOVAHistoryDetailModel reading(float value, const QString &unit = QStringLiteral("V"), int n = 0)
{
    ZOVAHistoryDetailModel m;
    m.value = value;
    m.valueUnit = unit;
    // The name counts from one: index 2 gives Rec_3, which tests look for in the pop-up.
    m.valueName = QStringLiteral("Rec_%1").arg(n + 1);
    m.valueExtra = QString::asprintf("%.4f", double(value));
    m.valueType = QStringLiteral("VDC");
    m.recordTime = QStringLiteral("2015-03-07 14:05:09");
    return m;
}

inline std::vector<ZOVAHistoryDetailModel> readings(const std::vector<float> &values, const QString &unit = QStringLiteral("V"))
{
    std::vector<ZOVAHistoryDetailModel> list;
    for (size_t i = 0; i < values.size(); ++i)
        list.push_back(reading(values[i], unit, int(i)));
    return list;
}

inline QString artifactDir()
{
    // The environment variable wins; unset or empty, it leaves the folder compiled into the tests.
    QString dir = qEnvironmentVariable("ZOVA_TEST_ARTIFACTS");
    if (dir.isEmpty())
        dir = QStringLiteral(ZOVA_CHARTS_ARTIFACTS);
    QDir().mkpath(dir);
    return dir;
}

inline bool saveArtifact(const QImage &img, const QString &name)
{
    return img.save(artifactDir() + QLatin1Char('/') + name);
}

// Colour distance per channel, ignoring alpha.
inline int colourDistance(QRgb a, QColor b)
{
    // The largest channel gap counts, not the sum: gaps of 10, 40 and 5 give 40.
    return std::max({std::abs(qRed(a) - b.red()), std::abs(qGreen(a) - b.green()), std::abs(qBlue(a) - b.blue())});
}

// Draws the chart once off screen, so that taps find the points it registered.
inline void paint(ChartView &chart)
{
    QImage img(chart.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    chart.renderTo(p);
}

// The English texts of the pop-up's labels; other keys stand as they are.
inline QString english(const QString &key)
{
    if (key == QLatin1String("DATA_DETAIL_NAME"))
        return QStringLiteral("Name");
    if (key == QLatin1String("DATA_DETAIL_VALUE"))
        return QStringLiteral("Value");
    if (key == QLatin1String("DATA_DETAIL_FUN"))
        return QStringLiteral("Fun");
    return key;
}

} // namespace charttest
