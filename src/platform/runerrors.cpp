/*
 * Throws the fixed run-time error texts as Error exceptions; the in/out error puts the given code
 * behind its text.
 */
#include "runerrors.h"

#include "platform/error.h"

namespace norvane::platform {

void raiseRangeError()
{
    throw Error(RangeErrorText);
}

void raiseIntOverflow()
{
    throw Error(IntOverflowText);
}

void raiseEndOfFile()
{
    throw Error(EndOfFileText);
}

void raiseInOutError(int errorCode)
{
    throw Error(QStringLiteral("E/A-Fehler %1").arg(errorCode));
}

} // namespace norvane::platform
