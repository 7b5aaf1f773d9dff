/*
 * Logs the refused key and returns false, leaving the model as it was.
 */
#include "GAIReadOnlySetter.h"

#include "GAILog.h"

bool GAIReadOnlySetter::setValue(const QVariant &, const QString &key, GAIModel &, bool)
{
    GAI_ERROR(QStringLiteral("Trying to set key %1, but this field is read-only.").arg(key));
    return false;
}
