#pragma once

// Optional receiver of the link driver's reports (the driver also posts notifications).
class BTDriverDelegate
{
public:
    virtual ~BTDriverDelegate() = default;
    // true: a suitable meter arrived; false: the link was torn down after a disconnection.
    virtual void accessoryWasConnected(bool connected) { (void)connected; }
    virtual void connectionWasSetup(bool connected) { (void)connected; }
    virtual void connectionWasLost() {}
};
