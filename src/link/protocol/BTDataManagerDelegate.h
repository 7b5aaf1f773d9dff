#pragma once

class BTDataManager;
struct ReadingRecord;

// Receiver of the frame finder's readings; the default body ignores them.
class BTDataManagerDelegate
{
public:
    virtual ~BTDataManagerDelegate() = default;
    virtual void dataManager(BTDataManager *manager, const ReadingRecord &record)
    {
        (void)manager;
        (void)record;
    }
};
