// TForm8, the warranty card print prompt, 'Гарантийный талон'.
#pragma once

#include "toolkit/form.h"

#include <QString>

#include <optional>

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

    // Shows the prompt after "OK" in the editing dialog. `keptWarranty` is the warranty text of a
    // record handed back earlier whose warranty the edit kept: the card prints that text, not the
    // term the dialog shows (which may be left from another record).
    int showAfterEdit(const std::optional<QString>& keptWarranty);

    // Prints the card of grid row `row` on `printer` (already confirmed in a print dialog), with
    // `termText` as the warranty term and `workDone` as the work done; raises AppError on a failing
    // printer.
    void printCard(QPrinter& printer, int row, const QString& termText, const QString& workDone);
    // The card of grid row `row` in the print preview over the main window, with the term and the
    // work done the row keeps (what the card printed at the hand-back showed).
    void previewCard(int row);

private:
    QString m_printerName;
    std::optional<QString> m_keptWarranty;
};
