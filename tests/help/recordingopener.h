#pragma once

#include "help/desktopopener.h"

#include <QList>
#include <QUrl>

namespace norvane::test {

// Installs itself as the desktop opener for its lifetime and records every
// URL the program would have handed to the desktop; answers with result.
class RecordingOpener : public help::DesktopOpener
{
public:
    RecordingOpener() : m_previous(help::setDesktopOpener(this)) {}
    ~RecordingOpener() override { help::setDesktopOpener(m_previous); }
    RecordingOpener(const RecordingOpener &) = delete;
    RecordingOpener &operator=(const RecordingOpener &) = delete;

    bool open(const QUrl &url) override
    {
        opened << url;
        return result;
    }

    // The local files among the URLs, as paths.
    QStringList openedFiles() const
    {
        QStringList files;
        for (const QUrl &url : opened)
            files << (url.isLocalFile() ? url.toLocalFile() : url.toString());
        return files;
    }

    QList<QUrl> opened;
    bool result = true;

private:
    help::DesktopOpener *m_previous;
};

} // namespace norvane::test
