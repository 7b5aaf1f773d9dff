/*
 * Keeps only a weak pointer to the session's meter, so accessory() returns null once it is
 * destroyed.
 */
#include "AccessorySession.h"

#include "Accessory.h"

AccessorySession::AccessorySession(Accessory *accessory, const QString &protocolString, QObject *parent)
    : QObject(parent), m_accessory(accessory), m_protocolString(protocolString)
{
}

Accessory *AccessorySession::accessory() const
{
    return m_accessory.data();
}
