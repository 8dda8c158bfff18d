#pragma once

#include <QString>

namespace norvane::platform {

// Started where no window can open (a terminal without a desktop, a service,
// a remote login without a forwarded display), Qt ends the process with
// abort() and a core dump. The program says so in one German line on
// standard error instead and ends with exit code 1.

// The line when Qt would go to X11 or Wayland and neither DISPLAY nor
// WAYLAND_DISPLAY is set; empty when it may start. The platform is Qt's
// default unless QT_QPA_PLATFORM or -platform names one.
QString MissingDisplayText(int argc, char **argv);

// While it lives, a fatal end of Qt's start (a display that is named but
// cannot be reached) is that line after Qt's own report, and exit code 1.
class DisplayStartGuard
{
public:
    DisplayStartGuard();
    ~DisplayStartGuard();
    DisplayStartGuard(const DisplayStartGuard &) = delete;
    DisplayStartGuard &operator=(const DisplayStartGuard &) = delete;
};

} // namespace norvane::platform
