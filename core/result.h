// How code below the windows reports a failure: a function that can fail returns Result<T>, its
// value or why it failed (the text a message box shows, in the user's words). The windows turn a
// failure they do not handle themselves into an AppError for the guard (orRaise, toolkit/guard.h).
#pragma once

#include <QString>

#include <tl/expected.hpp>

template <typename T = void, typename E = QString>
using Result = tl::expected<T, E>;

// The failure of a Result: `return failure(why);`.
inline tl::unexpected<QString> failure(QString why) {
    return tl::unexpected<QString>(std::move(why));
}
