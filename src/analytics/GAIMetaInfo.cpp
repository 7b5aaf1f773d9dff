/*
 * Builds field descriptions, which can be made only through these two functions. createReadOnly is
 * create with a GAIReadOnlySetter, so both refuse an empty URL parameter in the same way.
 */
#include "GAIMetaInfo.h"

#include "GAILog.h"
#include "GAIReadOnlySetter.h"

std::shared_ptr<GAIMetaInfo> GAIMetaInfo::create(const QString &urlParameter, bool isTemporary,
                                                 const std::optional<QString> &assumedValue,
                                                 std::shared_ptr<GAIGetter> getter, std::shared_ptr<GAISetter> setter)
{
    // The caller gets null here and must check for it; GAIMetaModel::addField refuses such a
    // result.
    if (urlParameter.isEmpty()) {
        GAI_ERROR(QStringLiteral("Missing or empty URL parameter!"));
        return nullptr;
    }
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<GAIMetaInfo> info(new GAIMetaInfo);
    info->m_urlParameter = urlParameter;
    info->m_isTemporary = isTemporary;
    info->m_assumedValue = assumedValue;
    info->m_getter = std::move(getter);
    info->m_setter = std::move(setter);
    return info;
}

std::shared_ptr<GAIMetaInfo> GAIMetaInfo::createReadOnly(const QString &urlParameter, bool isTemporary,
                                                         const std::optional<QString> &assumedValue,
                                                         std::shared_ptr<GAIGetter> getter)
{
    return create(urlParameter, isTemporary, assumedValue, std::move(getter), std::make_shared<GAIReadOnlySetter>());
}
