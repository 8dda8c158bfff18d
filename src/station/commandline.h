#pragma once

#include <QString>
#include <QStringList>

namespace norvane::station {

// What the command line asks for. Set once at start, never changed after.
struct CommandLineOptions
{
    bool CmdS = false;  // "/S": open the send window at once; its closing ends the program
    bool CmdE = false;  // "/E": the same for the receive window, when "/S" is not given
    QString CmdM;       // "/M=": the machine to load at start
    QString CmdD;       // "/D=": the file the send window offers
};

// The family's programs hand their switches over in one run of text, so the
// arguments are joined without separators before the switches are looked
// for. "&#&" stands for a blank. Each switch counts at its first occurrence
// only, wherever it stands, even inside the value of another switch; "/S" and
// then "/E" are removed from the text before the values of "/M=" and "/D="
// are taken, each up to the next "/". Case matters.
CommandLineOptions ParseCommandLine(const QStringList &arguments);

// A relative "/D=" file means a file in the folder the program was started
// in; the send window's file list changes the current folder later, so the
// name is made absolute against the start folder once, at start, with "/"
// for its "\". A name starting with "/" or "\" is absolute already and
// stays as it is.
QString AbsoluteSendFile(const QString &cmdD, const QString &startFolder);

} // namespace norvane::station
