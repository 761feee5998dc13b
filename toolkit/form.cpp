// Dialog window base.
#include "toolkit/form.h"

#include "toolkit/accesskeys.h"
#include "toolkit/prompts.h"

#include <QEvent>

Form::Form(Program& program, Prompts& prompts, const QString& name, const QString& caption)
    : m_program(program), m_prompts(prompts) {
    setObjectName(name);
    setWindowTitle(caption);
    setAccessibleName(caption);
    altTypesNothing();
}

void Form::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowTitleChange)
        setAccessibleName(windowTitle());
    QDialog::changeEvent(event);
}

int Form::showModal() {
    return prompts().exec(this);
}

void Form::guarded(const std::function<void()>& handler) {
    // An exception from `handler` becomes an error box with this window as parent.
    runGuarded(prompts(), this, handler);
}
