// norvane-bench: measures the station against the simulated machine and
// prints one table of figures, baselines and goals. bench/run builds it in
// Release and runs it. A missed goal is marked in the table; the exit code
// only says whether the benchmarks could run.

#include "benchcontext.h"
#include "benchtable.h"
#include "floorbench.h"
#include "memorybench.h"
#include "profilebench.h"
#include "receivebench.h"
#include "sendbench.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace norvane::bench;

int main(int argc, char *argv[])
{
    // QCoreApplication has to exist before the parser's process() reads the arguments, and before
    // the QProcess runs that the rows start.
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Norvane benchmarks against the simulated machine."));
    parser.addHelpOption();
    // By default the NC programs come from the directory compiled in as NORVANE_NC_SAMPLES.
    const QCommandLineOption samples(QStringLiteral("samples"), QStringLiteral("Directory of the NC programs."),
                                     QStringLiteral("dir"), QStringLiteral(NORVANE_NC_SAMPLES));
    // The option may be given several times. values() then returns every text given.
    const QCommandLineOption only(QStringLiteral("only"),
                                  QStringLiteral("Run the rows whose name contains text; given again, any of them."),
                                  QStringLiteral("text"));
    // A gigabyte takes some 45 minutes at the simulated machine's fastest line.
    const QCommandLineOption memorySize(QStringLiteral("memory-size"),
                                        QStringLiteral("Megabytes the memory rows send (100)."), QStringLiteral("MB"),
                                        QStringLiteral("100"));
    parser.addOptions({samples, only, memorySize});
    // On --help or an unknown option, process() prints and ends the program here.
    parser.process(app);

    // The directory is removed when workDir goes out of scope at the end of main. It holds
    // norvane.ini, the link device and the rows' scratch files.
    QTemporaryDir workDir;
    if (!workDir.isValid()) {
        std::fprintf(stderr, "norvane-bench: no temporary directory\n");
        return 1;
    }
    // The initialiser order follows the fields of Context. link names a path inside workDir that
    // does not exist yet; each run of the simulated machine creates it there.
    Context context{QStringLiteral(NORVANE_SIMMACHINE),
                    QStringLiteral(NORVANE_PLAINWRITE),
                    QStringLiteral(NORVANE_FLOORWRITE),
                    QStringLiteral(NORVANE_SENDPROBE),
                    parser.value(samples),
                    workDir.path(),
                    workDir.filePath(QStringLiteral("ttyBENCH"))};
    // The real port finds its device as the program does: COM1 in the
    // program directory's norvane.ini.
    QFile ini(workDir.filePath(QStringLiteral("norvane.ini")));
    // Any failure here stops the whole run, because no row could find its port without this file.
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[ports]\nCOM1=" + context.link.toLocal8Bit() + "\n") < 0) {
        std::fprintf(stderr, "norvane-bench: cannot write %s\n", qPrintable(ini.fileName()));
        return 1;
    }
    ini.close();
    // The variable is set only after the ini is complete. Processes started later inherit it and
    // read that ini.
    qputenv("NORVANE_DIR", workDir.path().toLocal8Bit());

    // Building the rows measures nothing yet. A memory size that does not parse gives 0 and is
    // raised to 1, so "abc" and "-5" both send 1 MB.
    const QList<Row> rows = sendRows(context) + floorRows(context) + receiveRows(context) + profileRows(context)
        + memoryRows(context, std::max(1, parser.value(memorySize).toInt()));

    const QStringList wanted = parser.values(only);
    QList<Result> results;
    for (const Row &row : rows) {
        // Matching is by case-sensitive substring. An empty list keeps every row.
        if (!wanted.isEmpty()
            && std::none_of(wanted.cbegin(), wanted.cend(), [&row](const QString &text) { return row.name.contains(text); }))
            continue;
        // Progress goes to stderr, so stdout carries only the table and its legend.
        std::fprintf(stderr, "norvane-bench: %s ...\n", qPrintable(row.name));
        // The Result holds a pointer into rows, which lives until main returns, so it is still
        // valid in formatTable.
        results.append({&row, row.measure()});
    }
    std::printf("\n%s", qPrintable(formatTable(results)));
    std::printf("\nAgainst tools/simmachine on a pty. Baselines: line time and fastest line,\n"
                "bench-plainwrite, the same lines with write() on the raw pty, unpaced; the send\n"
                "window, bench-floorwrite, the floor: the same bytes from one thread that keeps the\n"
                "port's lead on the modelled wire and holds on XOFF; waiting, the same window idle\n"
                "with its port open; receiving, read() of the same bytes from the same kind of pty;\n"
                "profiles, open/read/close of the same file, QDir::entryList of the same folder,\n"
                "the same start with one profile; memory, the same window idle with its port open.\n"
                "Ratio: bytes (loads, fills, starts) per second, Norvane over the baseline; for\n"
                "processor time and characters after XOFF, the baseline over Norvane.\n");
    // Missed goals, failed rows and rows without figures still exit with 0.
    return 0;
}
