// bench-plainwrite: the baseline of the line-time and throughput benchmarks.
// Writes a program line by line with blocking write() calls to a serial
// device set raw, as the plainest station would, unpaced. Closing a pty's
// slave leaves what it still holds readable for the machine.
//
//   bench-plainwrite DEVICE FILE
//
// At the end it prints on stdout its processor time over its run time, and
// its processor time in seconds.

#include <chrono>
#include <sys/resource.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

int fail(const char *what)
{
    std::fprintf(stderr, "bench-plainwrite: %s: %s\n", what, std::strerror(errno));
    return 1;
}

bool writeAll(int fd, const std::string &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR)
            return false;
        done += std::size_t(std::max<ssize_t>(n, 0));
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench-plainwrite DEVICE FILE\n");
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    FILE *file = std::fopen(argv[2], "rb");
    if (!file)
        return fail(argv[2]);
    const int fd = open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0)
        return fail(argv[1]);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    if (tcsetattr(fd, TCSANOW, &t) != 0)
        return fail("tcsetattr");

    // The lines as the bench cuts them: each ends in "\n", a CR before it goes.
    std::string line;
    int c = 0;
    while ((c = std::fgetc(file)) != EOF) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!writeAll(fd, line + '\n'))
            return fail("write");
        line.clear();
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (!line.empty() && !writeAll(fd, line + '\n'))
        return fail("write");
    std::fclose(file);
    close(fd);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%.6f %.6f\n", wall > 0 ? cpu / wall : 0.0, cpu);
    return 0;
}
