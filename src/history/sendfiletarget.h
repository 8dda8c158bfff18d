#pragma once

#include <QString>

namespace norvane::history {

// Where the history window hands an NC program for sending: the send
// window's file field and its file list.
class SendFileTarget
{
public:
    virtual ~SendFileTarget() = default;
    virtual void SetSendFile(const QString &path) = 0;
    virtual void SetSendFolder(const QString &folder) = 0;
};

} // namespace norvane::history
