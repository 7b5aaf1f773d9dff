#pragma once

#include "ZOVAHistoryDetailController.h"

// The project record's viewer, as a project's detail screen pushes it: the shared viewer
// in its project-record profile (name header, rate always, extremes only with one unit,
// the project record CSV). readingsLoaded() tells the detail screen to keep what was read.
class ZOVAEngineerDetailDataController : public ZOVAHistoryDetailController
{
    Q_OBJECT
public:
    // Readings already on the record, or `kept` from an earlier opening, are used as they
    // are; otherwise they are loaded.
    explicit ZOVAEngineerDetailDataController(const ZOVAEngineerRecordModel &record,
                                              std::shared_ptr<const ReadingColumns> kept = {},
                                              QWidget *parent = nullptr);
};
