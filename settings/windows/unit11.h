// Сервер базы: where the shared register lives and how its connection is encrypted, checking the
// connection, moving the local register there, and a copy of the server's register as a "base.dat".
#pragma once

#include "toolkit/form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace srv {
struct ConnectionSettings;
}

class TForm11 final : public Form {
    Q_OBJECT
public:
    explicit TForm11(Program& program);

    QLabel* Label1;
    QLineEdit* Edit1; // host
    QLabel* Label2;
    QLineEdit* Edit2; // port
    QLabel* Label3;
    QLineEdit* Edit3; // database
    QLabel* Label4;
    QLineEdit* Edit4; // user
    QLabel* Label6;
    QComboBox* ComboBox1; // TLS: the sslmode, "" for libpq's default
    QLabel* Label7;
    QLineEdit* Edit5; // the root certificate file
    QLabel* Label5;
    QPushButton* Button1; // Проверить
    QPushButton* Button2; // move the local register
    QPushButton* Button3; // copy as base.dat
    QPushButton* BitBtn1; // Сохранить
    QPushButton* BitBtn2; // Отмена

    // Fills the fields from the data folder's settings file (defaults without one).
    void FormShow();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void BitBtn1Click();
    void BitBtn2Click();

private:
    // The fields as settings; false after telling the user what is wrong with them.
    bool readFields(srv::ConnectionSettings& settings);
};
