// TForm15, the phone's condition at intake, 'Состояние телефона': the shop's marks to tick, a note,
// and the passcode or unlock pattern, shown masked.
#pragma once

#include "intake/evidence.h"
#include "toolkit/form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TForm15 final : public Form {
    Q_OBJECT
public:
    explicit TForm15(Program& program);

    QLabel* Label1;
    QListWidget* ListBox1; // the marks, each a check box
    QLabel* Label2;
    QLineEdit* Edit1; // note
    QLabel* Label3;
    QLineEdit* Edit2; // passcode or pattern, masked
    QCheckBox* CheckBox1;
    QLabel* Label4; // how a pattern is written
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    // Shows `condition` over the shop's `marks` (a mark the record has that the list lost since is
    // shown too), the passcode masked.
    void load(const evidence::Condition& condition, const QStringList& marks);
    // What the dialog holds now.
    evidence::Condition condition() const;
    // Opens the dialog on `condition`; true, with `condition` taken from it, when "ОК" closed it.
    bool edit(evidence::Condition& condition, const QStringList& marks);

    void CheckBox1Click();
    void BitBtn1Click();
    void BitBtn2Click();
};
