#pragma once

#include "platform/instancelock.h"

namespace norvane::station {

// The single-instance guard. Set up before anything else of the program and
// held until the very end: a second start tells the operator and ends.
class OnlyOnce
{
public:
    OnlyOnce();

    // True when another instance runs; the operator has been told by then.
    bool AlreadyRunning() const { return m_alreadyRunning; }

private:
    platform::InstanceLock InstanceMutex;
    bool m_alreadyRunning = false;
};

} // namespace norvane::station
