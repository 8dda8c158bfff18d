#pragma once

#include "platform/dialogs.h"

class QMessageBox;

namespace norvane::platform {

// The operator's dialogs as message boxes, modal and centred.
class MessageBoxes : public DialogSink
{
public:
    void message(const QString &text) override;
    void errorBox(const QString &text) override;
    bool question(const QString &text) override;
    void exception(const QString &text) override;

    // The boxes as they would be shown, for the tests that check their look.
    static void setUpMessage(QMessageBox &box, const QString &text);
    static void setUpErrorBox(QMessageBox &box, const QString &text);
    static void setUpQuestion(QMessageBox &box, const QString &text);
    static void setUpException(QMessageBox &box, const QString &text);
};

} // namespace norvane::platform
