// TForm18, 'Запчасти ремонта': the parts one repair uses, chosen from the parts list with quantity
// and price; "OK" takes them from stock (or gives back what was taken off the list) in one step,
// and can put their cost into the editing dialog's cost price.
#pragma once

#include "parts/parts.h"
#include "toolkit/form.h"

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TForm18 final : public Form {
    Q_OBJECT
public:
    explicit TForm18(Program& program);

    QLabel* Label1;
    QTableWidget* Table1; // the parts the repair uses
    QLabel* Label2;
    QComboBox* ComboBox1; // Запчасть
    QLabel* Label3;
    QLineEdit* Edit1; // Количество
    QLabel* Label4;
    QLineEdit* Edit2;     // Цена
    QPushButton* Button1; // Добавить
    QPushButton* Button2; // Убрать
    QLabel* Label5;       // the sum
    QCheckBox* CheckBox1; // Стоимость запчастей — в себестоимость
    QPushButton* BitBtn1; // OK
    QPushButton* BitBtn2; // Отмена

    // Fills the window for receipt `receipt`; false (told) where the parts could not be read.
    bool load(const QString& receipt);
    const std::vector<parts::UsedPart>& used() const { return m_used; }
    // After "OK" with the box ticked: the cost to write into the cost price.
    std::optional<int64_t> costTaken() const { return m_costTaken; }

    void ComboBox1Change();
    void Button1Click();
    void Button2Click();
    void BitBtn1Click();

private:
    void showUsed();

    QString m_receipt;
    std::vector<parts::Part> m_parts;
    std::vector<parts::UsedPart> m_used;
    std::optional<int64_t> m_costTaken;
};
