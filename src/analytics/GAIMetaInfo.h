#pragma once

#include "GAIGetter.h"
#include "GAISetter.h"

#include <QString>

#include <memory>
#include <optional>

// The description of one hit field: its URL parameter, whether every value of it goes
// with the next hit only, the value the collector assumes when it is missing, and the
// optional getter and setter that take over reads and writes.
class GAIMetaInfo
{
public:
    // None (and an ERROR line) for a missing URL parameter.
    static std::shared_ptr<GAIMetaInfo> create(const QString &urlParameter, bool isTemporary,
                                               const std::optional<QString> &assumedValue,
                                               std::shared_ptr<GAIGetter> getter, std::shared_ptr<GAISetter> setter);
    // The read-only form: its setter is a GAIReadOnlySetter.
    static std::shared_ptr<GAIMetaInfo> createReadOnly(const QString &urlParameter, bool isTemporary,
                                                       const std::optional<QString> &assumedValue,
                                                       std::shared_ptr<GAIGetter> getter);

    QString urlParameter() const { return m_urlParameter; }
    bool isTemporary() const { return m_isTemporary; }
    std::optional<QString> assumedValue() const { return m_assumedValue; }
    GAIGetter *getter() const { return m_getter.get(); }
    GAISetter *setter() const { return m_setter.get(); }

private:
    GAIMetaInfo() = default;
    QString m_urlParameter;
    bool m_isTemporary = false;
    std::optional<QString> m_assumedValue;
    std::shared_ptr<GAIGetter> m_getter;
    std::shared_ptr<GAISetter> m_setter;
};
