// Новая квитанция
#pragma once

#include "app/form.h"

class QLabel;

class TForm2 final : public Form {
    Q_OBJECT
public:
    explicit TForm2(Program& program);
    QLabel* Label11;

    // The print prompt asks this when it is shown: the dialog closes once the prompt is dismissed.
    void closeAfterPrompt() { m_closeAfterPrompt = true; }

private:
    bool m_closeAfterPrompt = false;
};
