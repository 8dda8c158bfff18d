/*
 * Routes URL opening through one process-wide opener pointer, which setDesktopOpener swaps and
 * openOnDesktop consults first.
 */
#include "desktopopener.h"

#include <QDesktopServices>

#include <utility>

namespace norvane::help {

namespace {

DesktopOpener *g_opener = nullptr;

} // namespace

DesktopOpener *setDesktopOpener(DesktopOpener *opener)
{
    return std::exchange(g_opener, opener);
}

bool openOnDesktop(const QUrl &url)
{
    if (g_opener)
        return g_opener->open(url);
    return QDesktopServices::openUrl(url);
}

} // namespace norvane::help
