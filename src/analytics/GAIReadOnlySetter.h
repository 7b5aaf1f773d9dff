#pragma once

#include "GAISetter.h"

// Refuses every write: read-only fields are set only through the model's raw setter.
class GAIReadOnlySetter : public GAISetter
{
public:
    bool setValue(const QVariant &value, const QString &key, GAIModel &model, bool isTemporary) override;
};
