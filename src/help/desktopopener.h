#pragma once

#include <QUrl>

namespace norvane::help {

// Hands a document, a folder or an address to the desktop, which opens it
// with the user's default application, the way the Windows shell did. The
// program installs none and gets QDesktopServices; tests install one that
// records what would have been opened.
class DesktopOpener
{
public:
    virtual ~DesktopOpener() = default;
    // False when the desktop could not hand the URL on.
    virtual bool open(const QUrl &url) = 0;
};

// Installs the opener that openOnDesktop uses and returns the one it
// replaces; nullptr goes back to QDesktopServices.
DesktopOpener *setDesktopOpener(DesktopOpener *opener);

bool openOnDesktop(const QUrl &url);

} // namespace norvane::help
