#pragma once

class Accessory;

// Told when a connected meter goes away (unplugged, out of range, device gone).
class AccessoryDelegate
{
public:
    virtual ~AccessoryDelegate() = default;
    virtual void accessoryDidDisconnect(Accessory *accessory) = 0;
};
