// TForm10, the general settings dialog, 'Общее настройки'.
#pragma once

#include "toolkit/colorswatch.h"
#include "toolkit/form.h"

#include <cstdint>

// Declares the general settings dialog: a currency field, a switch for filling table rows and four
// colour swatches. The click handlers of the swatches share one private routine, and the two
// bottom buttons accept or reject the dialog.
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm10 final : public Form {
    Q_OBJECT
public:
    explicit TForm10(Program& program);

    QLabel* Label1;
    QLineEdit* Edit1;
    QCheckBox* CheckBox1;
    QGroupBox* GroupBox1;
    QLabel* Label2;
    ColorSwatch* Memo1;
    QLabel* Label3;
    ColorSwatch* Memo2;
    QLabel* Label4;
    ColorSwatch* Memo3;
    QLabel* Label5;
    ColorSwatch* Memo4;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    void CheckBox1Click();
    void Memo1Change();
    void Memo2Click();
    void Memo3Click();
    void Memo4Click();
    void BitBtn1Click();
    void BitBtn2Click();

private:
    // Changes only the given swatch; BitBtn1Click() hands the colours on.
    void chooseColor(ColorSwatch* swatch);
};
