// The handler guard.
#include "toolkit/guard.h"

#include "core/convert.h"
#include "toolkit/prompts.h"

#include <exception>

void runGuarded(Prompts& prompts, QWidget* parent, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const AppError& e) {
        prompts.error(parent, withFullStop(e.message()));
    } catch (const std::exception& e) {
        prompts.error(parent, withFullStop(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        // Nothing may leave a handler into the event loop, whatever was thrown.
        prompts.error(parent, withFullStop(QStringLiteral("Unknown failure")));
    }
}
