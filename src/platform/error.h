#pragma once

#include <QString>

#include <stdexcept>

namespace norvane {

// An unexpected failure that goes to the operator through the default
// exception handler: a value out of range, a file that cannot be read,
// a program that cannot be started. The text is what the operator sees.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &text)
        : std::runtime_error(text.toStdString()), m_text(text)
    {
    }

    const QString &text() const noexcept { return m_text; }

private:
    QString m_text;
};

} // namespace norvane
