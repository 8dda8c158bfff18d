#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace norvane::test {

// A temporary directory for one test's fixture files, removed afterwards.
class ScratchDir
{
public:
    ScratchDir();

    // The directory, ending with "/".
    QString path() const;
    QString path(const QString &relative) const { return path() + relative; }

    // Writes bytes to a file below the directory, creating its folders.
    QString write(const QString &relative, const QByteArray &bytes) const;
    QString mkdir(const QString &relative) const;

private:
    QTemporaryDir m_dir;
};

} // namespace norvane::test
