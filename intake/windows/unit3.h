// TForm3, the editing dialog, 'Редактирование'.
#pragma once

#include "intake/evidence.h"
#include "toolkit/form.h"

#include <optional>
#include <string_view>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class StringGrid;

class TForm3 final : public Form {
    Q_OBJECT
public:
    explicit TForm3(Program& program);

    QLabel* Label1;
    QLineEdit* Edit1; // ClientName
    QLabel* Label2;
    QLineEdit* Edit2; // ClientPhone
    QLabel* Label3;
    QLineEdit* Edit3; // PhoneModel
    QLabel* Label4;
    QLineEdit* Edit4; // Fault
    QLabel* Label5;
    QLineEdit* Edit5; // EstimatedPrice
    QLabel* Label6;
    QLineEdit* Edit6; // Completeness
    QLabel* Label7;   // Готовность
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QPushButton* Button1;
    QLabel* Label8;
    QLineEdit* Edit7; // RepairCost
    QLabel* Label9;
    QLineEdit* Edit8; // PriceCharged
    QCheckBox* CheckBox1;
    QLabel* Label10;      // Гарантия:
    QLineEdit* Edit9;     // warranty term
    QComboBox* ComboBox1; // warranty unit
    QLabel* Label11;
    QLineEdit* Edit10; // WorkDone
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QLabel* Label12;      // mark of the record's IMEI when its check digit is wrong
    QLabel* Label13;      // under the cost: a text the report cannot read as a number
    QLabel* Label14;      // under the price taken, the same
    QPushButton* Button2; // the phone's condition at intake, in its own dialog
    QPushButton* Button3; // Запчасти...: the parts this repair uses

    void Button2Click();
    void Button3Click();

    void FormCreate();
    void Edit9KeyPress(char& key);
    void Button1Click();
    void BitBtn1Click();
    void BitBtn2Click();

    // Clears both readiness radio buttons (a radio group alone never lets both go).
    void clearReadiness();
    // Fills the controls from grid row `row`; the warranty term and unit are left as they are, and
    // noted as shown at opening.
    void loadRow(const StringGrid& grid, int row);
    // Shows the mark when `imei` (Windows-1251, the record's own) has a wrong check digit.
    void markImei(std::string_view imei);
    // The marks under the two amounts the report adds up follow what they hold.
    void markAmounts();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    // Notes the term and unit the dialog shows as it opens; "OK" tells from them whether the
    // warranty was changed in this opening.
    void noteWarrantyShown();
    bool warrantyChangedSinceOpening() const;

    // The record's condition as changed in this opening, and its keeping at "OK": the passcode
    // goes once the phone is handed back.
    std::optional<evidence::Condition> m_condition;
    QString m_receipt;
    void keepEvidence(bool handedBack);

    QString m_termShown;
    int m_unitShown = -1;
    QString m_unitTextShown;
};
