/*
 * Stands in for the program's dialogs while it is the sink, logging each one as "kind: text" in
 * shown.
 */
#include "recordingdialogs.h"

namespace norvane::test {

RecordingDialogs::RecordingDialogs()
    : m_previous(platform::setDialogSink(this))
{
}

RecordingDialogs::~RecordingDialogs()
{
    platform::setDialogSink(m_previous);
}

void RecordingDialogs::message(const QString &text)
{
    shown << QStringLiteral("message: ") + text;
}

void RecordingDialogs::errorBox(const QString &text)
{
    shown << QStringLiteral("error: ") + text;
}

bool RecordingDialogs::question(const QString &text)
{
    shown << QStringLiteral("question: ") + text;
    // Answers are used in order, each once; when none are left the question gets false.
    return answers.isEmpty() ? false : answers.takeFirst();
}

void RecordingDialogs::exception(const QString &text)
{
    shown << QStringLiteral("exception: ") + text;
}

} // namespace norvane::test
