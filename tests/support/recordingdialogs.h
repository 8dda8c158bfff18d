#pragma once

#include "platform/dialogs.h"

#include <QList>
#include <QString>

#include <utility>

namespace norvane::test {

// Installs itself as the dialog sink for its lifetime and records every box
// the program would have shown, as "kind: text" with kind one of message,
// error, question and exception. Questions take their answers from answers
// (default "&Nein" when it runs out).
class RecordingDialogs : public platform::DialogSink
{
public:
    RecordingDialogs();
    ~RecordingDialogs() override;

    void message(const QString &text) override;
    void errorBox(const QString &text) override;
    bool question(const QString &text) override;
    void exception(const QString &text) override;

    QStringList shown;
    QList<bool> answers;

    QStringList takeShown() { return std::exchange(shown, {}); }

private:
    platform::DialogSink *m_previous;
};

} // namespace norvane::test
