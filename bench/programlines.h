#pragma once

#include <QByteArray>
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

} // namespace norvane::bench
