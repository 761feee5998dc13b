// AppError, the program's one failure type: every handler may raise it, the guard shows it.
#pragma once

#include <QString>

#include <stdexcept>

// A failure that no handler catches; the guard shows its message in the default error box.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};
