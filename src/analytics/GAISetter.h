#pragma once

#include <QString>
#include <QVariant>

class GAIModel;

// A field that decides itself what a write through the model does.
class GAISetter
{
public:
    virtual ~GAISetter() = default;
    // True when the value was taken.
    virtual bool setValue(const QVariant &value, const QString &key, GAIModel &model, bool isTemporary) = 0;
};
