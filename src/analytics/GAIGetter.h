#pragma once

#include <QString>

#include <optional>

class GAIModel;

// A field that decides itself what a read through the model gives.
class GAIGetter
{
public:
    virtual ~GAIGetter() = default;
    virtual std::optional<QString> getForKey(const QString &key, const GAIModel &model, const std::optional<QString> &value) const = 0;
};
