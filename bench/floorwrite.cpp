// bench-floorwrite: the floor of the send benchmarks, the least a paced
// writer can cost on this machine. One thread, ppoll and write: it hands the
// bytes to the device no faster than the port does (SerialPace: at most the
// lead ahead of the modelled wire, in pieces of at least a piece), and holds
// while the device's last XON or XOFF was an XOFF, as the port does. What it
// leaves out is all that a station does besides: lines, windows, lamps,
// events between threads.
//
//   bench-floorwrite DEVICE FILE BAUD
//
// Sends the bytes of FILE unchanged, 8N1 at BAUD on a raw device. The send
// ends when the last character has left the modelled wire. Then it prints on
// stdout its processor time over the send's time, and its processor time in
// seconds, both from its first write on.

#include "platform/serialpace.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {

using norvane::platform::SerialPace;
using Clock = SerialPace::Clock;

constexpr char XON = 17;
constexpr char XOFF = 19;

int fail(const char *what)
{
    std::fprintf(stderr, "bench-floorwrite: %s: %s\n", what, std::strerror(errno));
    return 1;
}

double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool readFile(const char *path, std::string *bytes)
{
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return false;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes->append(buffer, n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

speed_t speedCode(long baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    case 4000000: return B4000000;
    }
    return B0;
}

timespec until(Clock::time_point at)
{
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::max(Clock::duration::zero(), at - Clock::now()));
    return {time_t(wait.count() / 1000000000), long(wait.count() % 1000000000)};
}

// Reads what the device sent; the last XON or XOFF in it decides.
bool takeInput(int fd, bool *xoff)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            for (ssize_t i = n; i-- > 0;) {
                if (buffer[i] == XON || buffer[i] == XOFF) {
                    *xoff = buffer[i] == XOFF;
                    break;
                }
            }
            continue;
        }
        return n == 0 || errno == EAGAIN || errno == EINTR;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench-floorwrite DEVICE FILE BAUD\n");
        return 2;
    }
    const long baud = std::atol(argv[3]);
    if (speedCode(baud) == B0) {
        std::fprintf(stderr, "bench-floorwrite: no such baud rate: %s\n", argv[3]);
        return 2;
    }
    std::string bytes;
    if (!readFile(argv[2], &bytes))
        return fail(argv[2]);
    const int fd = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return fail(argv[1]);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    cfsetispeed(&t, speedCode(baud));
    cfsetospeed(&t, speedCode(baud));
    if (tcsetattr(fd, TCSANOW, &t) != 0)
        return fail("tcsetattr");

    SerialPace pace(quint32(baud), SerialPace::frameBits(8, false, 1));
    const double cpuAtStart = processSeconds();
    const auto started = Clock::now();
    std::size_t done = 0;
    bool xoff = false;
    bool full = false;
    while (done < bytes.size()) {
        const Clock::time_point now = Clock::now();
        Clock::time_point wakeAt = Clock::time_point::max();
        if (!xoff && !full) {
            const qsizetype rest = qsizetype(bytes.size() - done);
            const qsizetype least = std::min(pace.piece(), rest);
            const qsizetype room = pace.room(now);
            if (room >= least) {
                const ssize_t n = write(fd, bytes.data() + done, std::size_t(std::min(room, rest)));
                if (n > 0) {
                    pace.handed(now, n);
                    done += std::size_t(n);
                    continue;
                }
                if (n == 0 || errno == EAGAIN)
                    full = true;
                else if (errno != EINTR)
                    return fail("write");
                continue;
            }
            wakeAt = pace.roomFor(least);
        }
        pollfd p{fd, short(POLLIN | (full ? POLLOUT : 0)), 0};
        const timespec timeout = until(wakeAt);
        const int ready = ppoll(&p, 1, wakeAt == Clock::time_point::max() ? nullptr : &timeout, nullptr);
        if (ready < 0 && errno != EINTR)
            return fail("ppoll");
        if (p.revents & POLLOUT)
            full = false;
        if ((p.revents & POLLIN) && !takeInput(fd, &xoff))
            return fail("read");
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            errno = EIO;
            return fail(argv[1]);
        }
    }
    // The send is over when its last character has left the line.
    const timespec tail = until(pace.drained());
    nanosleep(&tail, nullptr);
    const double cpu = processSeconds() - cpuAtStart;
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    close(fd);
    std::printf("%.6f %.6f\n", wall > 0 ? cpu / wall : 0.0, cpu);
    return 0;
}
