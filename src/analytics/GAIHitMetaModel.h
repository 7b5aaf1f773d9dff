#pragma once

#include "GAIMetaModel.h"

// The one meta model of the process, filled from the field table; every tracker's model
// uses it.
class GAIHitMetaModel : public GAIMetaModel
{
public:
    static GAIHitMetaModel &sharedInstance();

private:
    GAIHitMetaModel();
};
