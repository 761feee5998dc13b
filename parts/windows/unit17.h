// TForm17, 'Запчасти': the parts in stock, receiving goods and writing them off, what is below its
// minimum, one part's movements, and the list's exports.
#pragma once

#include "parts/parts.h"
#include "toolkit/form.h"

#include <vector>

class CellStore;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TForm17 final : public Form {
    Q_OBJECT
public:
    explicit TForm17(Program& program);

    QLabel* Label1;
    QTableWidget* Table1; // the parts
    QCheckBox* CheckBox1; // Только ниже минимума
    QLabel* Label2;
    QLineEdit* Edit1; // Наименование
    QLabel* Label3;
    QLineEdit* Edit2; // Артикул
    QLabel* Label4;
    QLineEdit* Edit3; // Цена
    QLabel* Label5;
    QLineEdit* Edit4;     // Минимум
    QPushButton* Button1; // Новая запчасть
    QPushButton* Button2; // Изменить
    QLabel* Label6;
    QLineEdit* Edit5; // Количество
    QLabel* Label7;
    QLineEdit* Edit6;     // Примечание
    QPushButton* Button3; // Приход
    QPushButton* Button4; // Списание
    QLabel* Label8;
    QTableWidget* Table2; // the chosen part's movements
    QPushButton* Button5; // Экспорт в таблицу...
    QPushButton* Button6; // Экспорт в Excel (.xlsx)...
    QPushButton* BitBtn1; // Закрыть

    // Reads the parts anew and shows them (the chosen part kept where it is still listed).
    void fill();
    const std::vector<parts::Part>& shown() const { return m_shown; }
    // The part the list is on, if any.
    const parts::Part* chosen() const;

    void Table1Select();
    void CheckBox1Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();

private:
    void showMovements();
    // The part as the edits hold it; false (told) where a number does not read.
    bool readPart(parts::Part& part);
    void moveChosen(parts::Kind kind);
    // The shown list as cells for the exports (row 0 the headers), Windows-1251 like the register's.
    CellStore listCells() const;

    std::vector<parts::Part> m_all;
    std::vector<parts::Part> m_shown;
};
