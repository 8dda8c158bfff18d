/*
 * Wraps a QTemporaryDir whose path, with a trailing slash, is the base for every relative name.
 * write and mkdir create any missing folders first. A directory or file that cannot be created or
 * written ends the run through qFatal.
 */
#include "scratchdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace norvane::test {

ScratchDir::ScratchDir()
{
    if (!m_dir.isValid())
        qFatal("cannot create a temporary directory: %s", qPrintable(m_dir.errorString()));
}

QString ScratchDir::path() const
{
    return m_dir.path() + QLatin1Char('/');
}

QString ScratchDir::write(const QString &relative, const QByteArray &bytes) const
{
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file));
    return file;
}

QString ScratchDir::mkdir(const QString &relative) const
{
    const QString dir = path(relative);
    QDir().mkpath(dir);
    return dir;
}

} // namespace norvane::test
