#pragma once

#include "GAIParameters.h"

#include <QStringList>

#include <optional>

class GAIModel;

// Turns a tracker's model into the parameter map of one hit, refusing hits that lack a
// parameter their type requires.
class GAIHitBuilder
{
public:
    GAIHitBuilder() = delete;
    // Empties the model's one-hit layer whatever the outcome.
    static std::optional<GAIParameters> hitWithType(const QString &hitType, GAIModel &model);
    static QStringList requiredParametersForHitType(const QString &hitType);
    // The missing model keys, or none.
    static std::optional<QStringList> check(const GAIParameters &parameters, const QStringList &required, const GAIModel &model);
};
