#pragma once

#include <QString>

namespace norvane::platform {

// The run-time errors that end a handler and reach the operator through the
// default exception handler. They are plain norvane::Error exceptions; only
// their texts are fixed here, so that every place that raises one says the
// same.

// A value that does not fit the field or the setting it is meant for.
inline const QString RangeErrorText = QStringLiteral("Fehler bei Bereichsprüfung");
// A read that found fewer bytes than it needed.
inline const QString EndOfFileText = QStringLiteral("Versuch hinter dem Dateiende zu lesen");

// An integer operation whose result does not fit 32 bits.
inline const QString IntOverflowText = QStringLiteral("Integerüberlauf");

[[noreturn]] void raiseRangeError();
[[noreturn]] void raiseIntOverflow();
[[noreturn]] void raiseEndOfFile();
// "E/A-Fehler " + the system's error code.
[[noreturn]] void raiseInOutError(int errorCode);

} // namespace norvane::platform
