// Dialog window base.
#include "app/form.h"

#include "app/program.h"
#include "toolkit/prompts.h"

// Holds the Program by reference, so the Program must outlive the window; modal runs and guarded
// handlers both go through that Program's one Prompts.
Form::Form(Program& program, const QString& name, const QString& caption) : m_program(program) {
    setObjectName(name);
    setWindowTitle(caption);
    setAccessibleName(caption);
}

Prompts& Form::prompts() const {
    return m_program.prompts();
}

int Form::showModal() {
    return prompts().exec(this);
}

void Form::guarded(const std::function<void()>& handler) {
    runGuarded(prompts(), this, handler);
}
