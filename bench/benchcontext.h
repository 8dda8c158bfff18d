#pragma once

#include <QString>

namespace norvane::bench {

// Where a benchmark finds its tools and data. The program directory
// (NORVANE_DIR) is workDir, whose norvane.ini maps COM1 to link, where each
// run of the simulated machine puts its device.
struct Context
{
    QString simmachine;
    QString plainwrite;
    QString floorwrite;
    QString sendprobe;
    QString samples;
    QString workDir;
    QString link;
};

} // namespace norvane::bench
