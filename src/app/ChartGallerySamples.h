#pragma once

#include "MultiLineSeries.h"

#include <QStringList>

#include <vector>

class ZOVADBManager;

// What the chart gallery shows: the newest recordings (or, without any, the newest project
// records) of the record store with their readings, or a generated series when the store
// holds none. Colours and marker pictures for each series.
struct ChartGallerySamples
{
    static constexpr int kMaxSeries = 5;

    MultiLineSeries lines;
    QStringList colors;
    QStringList images;
    QStringList titles;
    bool generated = false;
    double max = 0;
    double min = 0;

    // Reads the store on the calling thread (the gallery calls it on the store's worker).
    static ChartGallerySamples fromStore(ZOVADBManager &db);
    static ChartGallerySamples fromLines(const MultiLineSeries &lines, const QStringList &titles);
    // A few seconds of a wandering voltage, one reading per second.
    static std::vector<ZOVAHistoryDetailModel> generatedSeries(int count, double phase);

    // The first non-empty series (the statistics line chart shows one).
    const std::vector<ZOVAHistoryDetailModel> &firstSeries() const;
};
