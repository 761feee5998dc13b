// TForm14, the barcode and label settings, 'Штрихкод и этикетки', and the printing of device labels.
#pragma once

#include "toolkit/form.h"

#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

class TForm14 final : public Form {
    Q_OBJECT
public:
    explicit TForm14(Program& program);
    ~TForm14() override;

    QCheckBox* CheckBox1; // the receipt number as a barcode on the receipt and the card (the shop's)
    QGroupBox* GroupBox1; // this desk's label
    QLabel* Label1;
    QComboBox* ComboBox1; // its size
    QLabel* Label2;
    QComboBox* ComboBox2; // its printer; the first item: the one chosen in the print dialog
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();

    // Prints the device labels of grid rows `rows` (those with a receipt number) on this desk's
    // label printer, through the print dialog opened over `parent`; false when nothing was printed.
    bool printLabels(QWidget* parent, const std::vector<int>& rows);

protected:
    void showEvent(QShowEvent* event) override;
};
