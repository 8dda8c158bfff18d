#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

namespace norvane::bench {

// The lines of an NC program as the benchmarks send them, each ending in
// "\n" whatever the file used; empty when the file cannot be read.
inline QList<QByteArray> programLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        line += '\n';
    }
    return lines;
}

// Writes a program of at least size bytes to path: the lines of all NC
// programs in samplesDir, in name order, again and again. Returns the size
// written, -1 when a file cannot be read or written.
inline qint64 writeRepeatedProgram(const QString &samplesDir, const QString &path, qint64 size)
{
    QByteArray round;
    const QDir dir(samplesDir);
    for (const QString &name : dir.entryList({QStringLiteral("*.ngc")}, QDir::Files, QDir::Name)) {
        for (const QByteArray &line : programLines(dir.filePath(name)))
            round += line;
    }
    QFile file(path);
    if (round.isEmpty() || !file.open(QIODevice::WriteOnly))
        return -1;
    // Whole rounds in chunks of some megabytes: few writes, little memory.
    QByteArray chunk;
    while (chunk.size() < (4 << 20))
        chunk += round;
    qint64 written = 0;
    while (written < size) {
        const QByteArray &piece = size - written >= chunk.size() ? chunk : round;
        if (file.write(piece) != piece.size())
            return -1;
        written += piece.size();
    }
    return file.flush() ? written : -1;
}

} // namespace norvane::bench
