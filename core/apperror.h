// AppError: a failure for the handler guard to show in the default error box. The windows raise it
// (orRaise turns a Result's failure into it), and so does a text that is no whole number where one
// is converted (strToInt), which ends the handler there, wherever it is.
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
