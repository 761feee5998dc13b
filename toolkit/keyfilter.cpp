// Key filters and the code-page guard of one-line edits.
#include "toolkit/keyfilter.h"

#include "core/cp1251.h"
#include "toolkit/guard.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

namespace {

// The control character that Ctrl with this key types, 0 for none.
char controlCharacter(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return char(key - Qt::Key_A + 1);
    switch (key) {
    case Qt::Key_BracketLeft:
        return 27;
    case Qt::Key_Backslash:
        return 28;
    case Qt::Key_BracketRight:
        return 29;
    case Qt::Key_AsciiCircum:
        return 30;
    case Qt::Key_Underscore:
        return 31;
    case Qt::Key_Backspace:
        return 127;
    default:
        return 0;
    }
}

class KeyPressFilter final : public QObject {
public:
    KeyPressFilter(QObject* parent, QWidget* owner, Prompts& prompts, KeyPressHandler handler)
        : QObject(parent), m_owner(owner), m_prompts(prompts), m_handler(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            return key(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::InputMethod)
            return inputMethod(watched, static_cast<QInputMethodEvent*>(event));
        return false;
    }

private:
    // true when the handler kept a character (it sets it to 0 to drop it)
    bool pass(char& c) {
        runGuarded(m_prompts, m_owner->window(), [&] { m_handler(c); });
        return c != 0;
    }

    bool key(QKeyEvent* event) {
        char c = 0;
        const int k = event->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            c = 13;
            pass(c);
            return true;
        }
        const Qt::KeyboardModifiers mods = event->modifiers();
        const bool alt = mods & (Qt::AltModifier | Qt::MetaModifier);
        if (k == Qt::Key_Backspace && !(mods & Qt::ControlModifier)) {
            c = 8;
        } else if (k == Qt::Key_Escape || k == Qt::Key_Tab || k == Qt::Key_Backtab) {
            return false; // moves between controls or closes the dialog: no typed character
        } else if ((mods & Qt::ControlModifier) && !alt) {
            // Ctrl with a letter types a control character (Ctrl+V is 22, Ctrl+X 24, Ctrl+Z 26): a
            // filter that drops it also drops the paste, cut or undo the edit would do for the key.
            c = controlCharacter(k);
            if (c == 0)
                return false; // Ctrl with an arrow, Delete or Insert: no character
            // Ctrl+M is Enter.
            if (c == 13) {
                pass(c);
                return true;
            }
        } else {
            // Whatever modifier typed it (Alt, the logo key, Ctrl with Alt as AltGr), a character is
            // judged as the character it is. (The program's windows drop Alt's keys before this.)
            const QString text = event->text();
            if (text.isEmpty())
                return false; // arrows, Delete, Home: no character
            c = cp1251::fromUnicode(text.at(0).unicode());
        }
        return !pass(c);
    }

    bool inputMethod(QObject* watched, QInputMethodEvent* event) {
        const QString& commit = event->commitString();
        if (commit.isEmpty())
            return false;
        QString kept;
        for (QChar ch : commit) {
            char c = cp1251::fromUnicode(ch.unicode());
            if (pass(c))
                kept += cp1251::toUnicode(static_cast<unsigned char>(c));
        }
        if (kept == commit)
            return false;
        QInputMethodEvent replaced(event->preeditString(), event->attributes());
        replaced.setCommitString(kept, event->replacementStart(), event->replacementLength());
        watched->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, &replaced);
        watched->installEventFilter(this);
        return true;
    }

    QWidget* m_owner;
    Prompts& m_prompts;
    KeyPressHandler m_handler;
};

// Rewrites the text as it comes in, before the edit takes it: one keystroke or paste is one change,
// and whatever a change handler does with the selection stays.
class Cp1251Validator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override {
        const QString kept = cp1251::clamp(input);
        if (kept != input) {
            // A character outside the basic plane is two code units and becomes one '?'.
            position = int(cp1251::clamp(input.left(position)).size());
            input = kept;
        }
        return Acceptable;
    }
};

void guardLineEdit(QLineEdit* edit) {
    if (!edit->validator())
        edit->setValidator(new Cp1251Validator(edit));
}

} // namespace

void onKeyPress(QWidget* control, Prompts& prompts, KeyPressHandler handler) {
    auto* filter = new KeyPressFilter(control, control, prompts, std::move(handler));
    control->installEventFilter(filter);
    if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(filter);
}

void keepCp1251(QWidget* control) {
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        guardLineEdit(edit);
    else if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit())
        guardLineEdit(combo->lineEdit());
}
