// TForm8, the warranty card print prompt, 'Гарантийный талон'.
#pragma once

#include "toolkit/form.h"


class QLabel;
class QPrinter;
class QPushButton;

class TForm8 final : public Form {
    Q_OBJECT
public:
    explicit TForm8(Program& program);
    ~TForm8() override;

    QLabel* Image1;
    QLabel* Label1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    // Hidden samples whose fonts the card is printed in.
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;

    void BitBtn1Click();
    void BitBtn2Click();

    // Prints the card of grid row `row` on `printer` (already confirmed in a print dialog), with
    // `termText` as the warranty term and `workDone` as the work done; raises AppError on a failing
    // printer.
    void printCard(QPrinter& printer, int row, const QString& termText, const QString& workDone);
    // The card of grid row `row` in the print preview over the main window, with the term and the
    // work done the row keeps (what the card printed at the hand-back showed).
    void previewCard(int row);

private:
    QString m_printerName;
};
