#pragma once

#include <QString>
#include <QStringList>

namespace norvane::platform {

// The program launcher: starts ExeName with ExeParams as a new process and
// does not wait for it. The parameters reach the program exactly as given,
// one argument each; no shell sees them.
class TAppExec
{
public:
    // The launcher's command line (the program, then each parameter after one
    // blank) holds at most this many characters.
    static constexpr qsizetype MaxCommandLine = 511;

    QString ExeName;
    QStringList ExeParams;

    QString CommandLine() const;

    // Throws Error with an English text: when the command line is too long
    // (nothing is started), or when the program cannot be started (the text
    // chosen by the system error code). A bare ExeName is looked for in the
    // program directory first, then along PATH; "\" in ExeName counts as "/".
    void Execute() const;
};

} // namespace norvane::platform
