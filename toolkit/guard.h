// Every event handler runs under this guard: a failure nobody caught goes to the default error box,
// what the handler changed before it stays changed, and the program goes on.
#pragma once

#include "core/apperror.h"
#include "core/result.h"

#include <QObject>
#include <QWidget>

#include <functional>
#include <utility>

class Prompts;

// Runs `handler`; an AppError or any other exception is shown through `prompts`.
void runGuarded(Prompts& prompts, QWidget* parent, const std::function<void()>& handler);

// A failure the window does not handle itself goes to the guard: raises it as an AppError, and
// gives the value otherwise.
template <typename T>
T orRaise(Result<T> result) {
    if (!result)
        throw AppError(result.error());
    return std::move(*result);
}
inline void orRaise(const Result<void>& result) {
    if (!result)
        throw AppError(result.error());
}

// Connects a signal to a handler that runs guarded; `owner` is the window shown as the box's parent.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, QWidget* owner, Prompts& prompts,
                                       Handler handler) {
    return QObject::connect(sender, signal, owner, [owner, &prompts, handler = std::move(handler)](auto&&...) {
        runGuarded(prompts, owner, handler);
    });
}
