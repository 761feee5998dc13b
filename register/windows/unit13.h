// История записи: a record's changes, newest first, and the deleted records, from where one is
// brought back. Read-only; the journal beside the register is read each time the window is filled.
#pragma once

#include "register/history.h"
#include "toolkit/form.h"

#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

class TForm13 final : public Form {
    Q_OBJECT
public:
    explicit TForm13(Program& program);

    QLabel* Label1;
    QTableWidget* Table1;
    QPushButton* Button1; // Восстановить
    QPushButton* Button2; // История записи...
    QPushButton* BitBtn1; // Закрыть

    // Fills the window with one receipt's lines, or with the deleted records; shown by the caller.
    void fillRecord(QString receipt);
    void fillDeleted();
    bool showsDeleted() const { return m_showsDeleted; }
    const QString& receipt() const { return m_receipt; }

    void Button1Click();
    void Button2Click();

private:
    void setCaption(const QString& text);
    // The deleted record the window is on: the selected one, or the record whose history it shows.
    const reg::DeletedRecord* chosenDeleted() const;

    bool m_showsDeleted = false;
    QString m_receipt;
    std::vector<reg::DeletedRecord> m_deleted;
};
