// TForm5, the receipt print prompt, 'Печать'.
#pragma once

#include "printing/layouts.h"
#include "toolkit/form.h"

#include <QColor>
#include <QFont>

#include <functional>

class QLabel;
class QPrinter;
class QPushButton;

class TForm5 final : public Form {
    Q_OBJECT
public:
    explicit TForm5(Program& program);
    ~TForm5() override;

    QLabel* Image1;
    QLabel* Label1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3; // "Этикетка": the device label of the record
    // Hidden samples whose fonts the receipt is printed in.
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;

    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();

    // Prints the receipt of grid row `row` on `printer` (already confirmed in a print dialog), with
    // the completeness `parts` decoded from that row beforehand. Used by the prompt and by the main
    // window's reprint; raises AppError on a failing printer.
    void printReceipt(QPrinter& printer, int row, const printing::Completeness& parts);
    printing::Completeness completenessOf(int row) const;
    // Shows a print dialog over `parent` for `printer`, opened on the printer chosen last; true
    // when confirmed.
    bool choosePrinter(QWidget* parent, QPrinter& printer);
    // Runs `print`; a failure on the way (the printer's, say) is told with the receipt's own message
    // over `parent` rather than the default error box. False when it failed or printed nothing.
    bool printOrTell(QWidget* parent, const std::function<bool()>& print);
    // The main window's reprint of grid row `row`: asked over the main window, marks the row printed.
    void reprintReceipt(int row);
    // The receipt of grid row `row` in the print preview over the main window; printed from there,
    // the row is marked printed as by the reprint.
    void previewReceipt(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_printerName;
};
