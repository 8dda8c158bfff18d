#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>

namespace norvane::test {

// Catches the lines that the code under test writes to standard error (Qt
// warnings) for its lifetime, so that a test can say which lines came, one
// by one; other messages go where they went before.
class WarningLog
{
public:
    WarningLog() : m_outer(std::exchange(s_current, this)), m_previous(qInstallMessageHandler(&handle)) {}
    ~WarningLog()
    {
        qInstallMessageHandler(m_previous);
        s_current = m_outer;
    }
    WarningLog(const WarningLog &) = delete;
    WarningLog &operator=(const WarningLog &) = delete;

    QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtWarningMsg)
            s_current->lines << text;
        else if (s_current->m_previous)
            s_current->m_previous(type, context, text);
    }

    inline static WarningLog *s_current = nullptr;
    WarningLog *m_outer;
    QtMessageHandler m_previous;
};

} // namespace norvane::test
