// TForm2, the intake dialog, 'Новая квитанция'.
#pragma once

#include "intake/evidence.h"
#include "intake/intake.h"
#include "toolkit/form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm2 final : public Form {
    Q_OBJECT
public:
    explicit TForm2(Program& program);

    QLabel* Label10; // receipt number line
    QLabel* Label9;  // date line
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLineEdit* Edit2;
    QGroupBox* GroupBox2;
    QLabel* Label3;
    QComboBox* ComboBox1;
    QLineEdit* Edit3;
    QLabel* Label4;
    QLineEdit* Edit4;
    QLabel* Label5;
    QLineEdit* Edit5;
    QLabel* Label6;
    QLineEdit* Edit6;
    QGroupBox* GroupBox3;
    QLabel* Label7;
    QComboBox* ComboBox2;
    QLineEdit* Edit7;
    QLabel* Label8;
    QLineEdit* Edit8;
    QLabel* Label11; // currency name
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QLabel* Label12;      // the client's earlier receipts, by the phone number
    QLabel* Label13;      // mark of an IMEI whose check digit is wrong
    QLabel* Label14;      // notice that the price is a whole number, once a comma or a point is typed there
    QPushButton* Button1; // the phone's condition and passcode, in a dialog of their own

    // The condition the intake is to keep with the new record, empty at every opening.
    const evidence::Condition& condition() const { return m_condition; }
    void Button1Click();

    void FormCreate();
    void ComboBox1Change();
    void ComboBox2Change();
    void Edit1KeyPress(char& key);
    void Edit2KeyPress(char& key);
    void Edit3KeyPress(char& key);
    void Edit4KeyPress(char& key);
    void Edit5KeyPress(char& key);
    void Edit6KeyPress(char& key);
    void Edit7KeyPress(char& key);
    void Edit8KeyPress(char& key);
    void ComboBox1KeyPress(char& key);
    void ComboBox2KeyPress(char& key);
    void BitBtn1Click();
    void BitBtn2Click();

    // The line of earlier receipts with the number in "Контактный телефон", hidden when there are none.
    void showEarlierRepairs();
    // The IMEI mark follows the IMEI field.
    void markImei();
    // In a register kept in "base.dat", moves the receipt counter on to the next number no record
    // holds, when a record holds it already, says so, and shows the number the receipt gets.
    void takeFreeNumber();

    // What the dialog holds now, as the checks and the new row read it.
    intake::Intake input() const;

    // The print prompt asks this when it is shown: the dialog closes once the prompt is dismissed.
    void closeAfterPrompt() { m_closeAfterPrompt = true; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void connectHandlers();
    // Enter in a required edit: on to `next` when it holds text, otherwise its message.
    void enterRequired(char key, QLineEdit* edit, intake::Check check, QWidget* next);
    QWidget* fieldOf(intake::Check check) const;

    // The new record's condition and the act after the receipt, once the record is saved.
    void keepEvidence(int row);

    evidence::Condition m_condition;
    bool m_closeAfterPrompt = false;
    bool m_phoneLookedUp = false; // the line shows the number as it is typed now
};
