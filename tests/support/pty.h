#pragma once

#include <QByteArray>
#include <QString>

namespace norvane::test {

// A pseudo-terminal pair standing in for a serial line: the program opens the
// slave device as its port, the test plays the machine on the master. The
// slave starts in raw mode (no echo, no line editing) and the pair keeps a
// slave descriptor of its own open, so the master neither loses what it
// wrote nor reads EIO while the program has the port closed.
class Pty
{
public:
    Pty();
    ~Pty();
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    // The slave device, e.g. /dev/pts/3.
    QString slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }

    // Writes all of bytes to the master; false on an error or when the slave
    // side takes nothing for timeoutMs.
    bool write(const QByteArray &bytes, int timeoutMs = 5000);
    // What has arrived, waiting up to timeoutMs for the first byte; empty
    // when nothing came.
    QByteArray read(int timeoutMs);
    // Reads until count bytes have arrived or timeoutMs has passed.
    QByteArray readExactly(qsizetype count, int timeoutMs);
    // Reads until nothing has arrived for quietMs, or timeoutMs has passed.
    QByteArray readUntilQuiet(int quietMs, int timeoutMs);

    // Hangs the line up: the program's side sees the device go away.
    void closeMaster();

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};

} // namespace norvane::test
