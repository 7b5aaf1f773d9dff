#pragma once

#include "ZOVAEngineerRecordModel.h"
#include "ReadingColumns.h"
#include "ZOVAHistoryDetailModel.h"
#include "ZOVAHistoryModel.h"

#include <QString>

#include <optional>
#include <vector>

class StoredTimeText;

// What the viewer shows: a free recording, or a project record (pushed by a project's
// detail screen). One viewer, two profiles.
struct ViewerSubject
{
    enum Profile { Recording, ProjectRecord };
    Profile profile = Recording;
    ZOVAHistoryModel recording;        // Recording
    ZOVAEngineerRecordModel record;    // ProjectRecord

    static ViewerSubject ofRecording(const ZOVAHistoryModel &m) { return {Recording, m, {}}; }
    static ViewerSubject ofRecord(const ZOVAEngineerRecordModel &m) { return {ProjectRecord, {}, m}; }
    // The screen title and the CSV's file and attachment base name.
    std::optional<QString> name() const
    {
        return profile == Recording ? recording.recordName : record.engineerRecordName;
    }
};

// The header texts of the viewer. Absent values keep the label's own text.
struct ViewerHeader
{
    bool englishLayout = false;
    bool chineseTimes = false;
    QString first;                  // mode (recording) or record name
    QString rate;
    std::optional<QString> size;
    std::optional<QString> span;
    std::optional<QString> gps;
    std::optional<QString> minText;
    std::optional<QString> maxText;
    QString chartText;              // above the chart (recording function)
    bool hasChart = false;
    float chartMax = 0;
    float chartMin = 0;
};

class ViewerRules
{
public:
    // The title key whose text decides layout and time presentation, and its two literals.
    static QString testKey(ViewerSubject::Profile profile);
    static QString englishLiteral(ViewerSubject::Profile profile);
    static QString chineseLiteral(ViewerSubject::Profile profile);
    // The two tests against the current localisation table.
    static bool englishLayout(ViewerSubject::Profile profile);
    static bool chineseTimes(ViewerSubject::Profile profile);

    static ViewerHeader header(const ViewerSubject &subject, const std::vector<ZOVAHistoryDetailModel> &readings,
                               bool englishLayout, bool chineseTimes, const StoredTimeText &times);
    static ViewerHeader headerOf(const ViewerSubject &subject, const ReadingColumns &readings, bool englishLayout,
                                 bool chineseTimes, const StoredTimeText &times);
    // First to last reading; the end names its day too when that is not the start's.
    static QString span(ViewerSubject::Profile profile, const QString &first, const QString &last, bool chineseTimes,
                        const StoredTimeText &times);
    // The table's time column.
    static QString tableTime(const std::optional<QString> &stored, bool chineseTimes, const StoredTimeText &times);
    // Every reading has the same unit (an absent unit before the first set one counts as
    // not set).
    static bool unitTheSame(const std::vector<ZOVAHistoryDetailModel> &readings);
    static bool unitTheSame(const ReadingColumns &readings);
};
