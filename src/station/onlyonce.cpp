#include "onlyonce.h"

#include "platform/dialogs.h"

namespace norvane::station {

OnlyOnce::OnlyOnce()
    : InstanceMutex(QStringLiteral("Norvane"))
{
    // Only a lock that another process holds stops the start: when the lock
    // file cannot be made at all, refusing to start would help nobody.
    if (InstanceMutex.acquire() == platform::InstanceLock::Result::HeldElsewhere) {
        m_alreadyRunning = true;
        platform::showErrorBox(QStringLiteral("Norvane ist bereits gestartet!"));
    }
}

} // namespace norvane::station
