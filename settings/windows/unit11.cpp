// Сервер базы
#include "settings/windows/unit11.h"

#include "app/program.h"
#include "server/printsettings.h"
#include "server/serverstore.h"
#include "toolkit/accessibles.h"
#include "toolkit/busycursor.h"
#include "toolkit/controls.h"
#include "toolkit/guard.h"
#include "toolkit/prompts.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Edits the server connection settings and runs the jobs that depend on them: a connection check,
// the move of the local register to the server and a copy back into a file. FormShow fills the
// fields from the settings file, and the handlers that use the fields start with readFields, so
// they work on what is typed now, saved or not. The settings file is written by BitBtn1Click and,
// after a successful move, by Button2Click. The constructor builds the controls and connects the
// buttons but leaves the values to FormShow.
TForm11::TForm11(Program& program)
    : Form(program, program.prompts(), QStringLiteral("Form11"), QStringLiteral("Сервер базы")) {
    setFont(designedFont());
    setFixedSize(470, 360);
    // The field rows step by 30 pixels (16, 46, 76 up to 166), with each label 3 pixels below the
    // top of its field; a new row means moving the note and the buttons and raising the fixed
    // height.
    Label1 = makeLabel(this, "Label1", QStringLiteral("Сервер"), {16, 19});
    Edit1 = makeEdit(this, "Edit1", QStringLiteral("Сервер"), {150, 16, 300, 21});
    Label2 = makeLabel(this, "Label2", QStringLiteral("Порт"), {16, 49});
    Edit2 = makeEdit(this, "Edit2", QStringLiteral("Порт"), {150, 46, 65, 21});
    Label3 = makeLabel(this, "Label3", QStringLiteral("База данных"), {16, 79});
    Edit3 = makeEdit(this, "Edit3", QStringLiteral("База данных"), {150, 76, 300, 21});
    Label4 = makeLabel(this, "Label4", QStringLiteral("Пользователь"), {16, 109});
    Edit4 = makeEdit(this, "Edit4", QStringLiteral("Пользователь"), {150, 106, 300, 21});
    Label6 = makeLabel(this, "Label6", QStringLiteral("Шифрование (TLS)"), {16, 139});
    ComboBox1 = named(new QComboBox(this), "ComboBox1", QStringLiteral("Шифрование (TLS)"));
    ComboBox1->setGeometry(150, 136, 300, 21);
    readAsList(ComboBox1);
    // The item's data, not its text, is what gets stored. Empty data leaves sslmode unset, and
    // libpq then uses prefer.
    ComboBox1->addItem(QStringLiteral("по умолчанию (prefer)"), QString());
    // The text shows the name with its meaning, the data holds the bare name, which FormShow
    // searches for and readFields returns.
    for (const srv::SslMode& m : srv::kSslModes)
        ComboBox1->addItem(QStringLiteral("%1 — %2").arg(QLatin1String(m.name), QString::fromUtf8(m.meaning)),
                           QLatin1String(m.name));
    Label7 = makeLabel(this, "Label7", QStringLiteral("Корневой сертификат"), {16, 169});
    Edit5 = makeEdit(this, "Edit5", QStringLiteral("Корневой сертификат"), {150, 166, 300, 21});
    const QString note = QStringLiteral("Пароль здесь не хранится: его берут из файла паролей PostgreSQL\n"
                                        "(~/.pgpass) или сервер узнаёт пользователя сам. Через сеть выберите\n"
                                        "verify-full и файл корневого сертификата мастерской.");
    Label5 = makeLabel(this, "Label5", note, {16, 196});
    Button1 = makeButton(this, "Button1", QStringLiteral("Проверить"), {16, 250, 120, 25});
    Button2 = makeButton(this, "Button2", QStringLiteral("Перенести base.dat на сервер"), {146, 250, 308, 25});
    Button3 = makeButton(this, "Button3", QStringLiteral("Сохранить копию как base.dat..."), {146, 282, 308, 25});
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Сохранить"), {250, 322, 100, 27});
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("Отмена"), {356, 322, 100, 27});
    on(Button1, &QPushButton::clicked, [this] { Button1Click(); });
    on(Button2, &QPushButton::clicked, [this] { Button2Click(); });
    on(Button3, &QPushButton::clicked, [this] { Button3Click(); });
    on(BitBtn1, &QPushButton::clicked, [this] { BitBtn1Click(); });
    on(BitBtn2, &QPushButton::clicked, [this] { BitBtn2Click(); });
}

// Any failed read of the settings file ends in the defaults, without a message to the user.
void TForm11::FormShow() {
    const auto stored = srv::readConnectionSettings(program().dataPath(QLatin1String(srv::kSettingsFileName)));
    const srv::ConnectionSettings s = stored ? *stored : srv::ConnectionSettings{};
    Edit1->setText(s.host);
    Edit2->setText(QString::number(s.port));
    Edit3->setText(s.database);
    Edit4->setText(s.user);
    // A mode the list does not know is shown as it stands in the file, and kept.
    int mode = ComboBox1->findData(s.sslMode);
    // The appended item carries the mode as its data too, so readFields returns it unchanged and a
    // second FormShow finds it instead of adding it twice.
    if (mode < 0) {
        ComboBox1->addItem(s.sslMode, s.sslMode);
        mode = ComboBox1->count() - 1;
    }
    ComboBox1->setCurrentIndex(mode);
    Edit5->setText(s.sslRootCert);
}

// Stops at the first wrong field, focusing it before the message so that the user can correct it
// at once. On false the settings are only partly filled, and the callers drop them. Host, user and
// certificate may be empty; the port and the database may not.
bool TForm11::readFields(srv::ConnectionSettings& s) {
    s.host = Edit1->text().trimmed();
    bool ok = false;
    s.port = Edit2->text().trimmed().toInt(&ok);
    // "abc" fails in toInt, while "70000" converts and is stopped by the range.
    if (!ok || s.port < 1 || s.port > 65535) {
        Edit2->setFocus();
        prompts().message(this, QStringLiteral("Порт — число от 1 до 65535."));
        return false;
    }
    s.database = Edit3->text().trimmed();
    if (s.database.isEmpty()) {
        Edit3->setFocus();
        prompts().message(this, QStringLiteral("Укажите базу данных."));
        return false;
    }
    s.user = Edit4->text().trimmed();
    s.sslMode = ComboBox1->currentData().toString();
    s.sslRootCert = Edit5->text().trimmed();
    return true;
}

// Tests the typed values without saving them, so settings can be tried before they replace the
// stored ones.
void TForm11::Button1Click() {
    srv::ConnectionSettings s;
    if (!readFields(s))
        return;
    QString answer;
    {
        const BusyCursor busy; // an unreachable server answers only at the connection's time-out
        answer = srv::ServerStore::check(s);
    }
    // The busy cursor's scope has ended by now, so it does not cover the time the message is open.
    prompts().message(this, answer);
}

// The order matters: the settings file is written only after the records have moved, so a refused
// or failed move leaves the program on the connection it had. A failure to move the barcode
// setting is reported but does not stop the settings from being saved.
void TForm11::Button2Click() {
    srv::ConnectionSettings s;
    if (!readFields(s))
        return;
    if (!prompts().confirm(this, QStringLiteral("Перенести все записи из base.dat в базу «%1» на сервере? "
                                                "Перенос делается только в пустую базу.")
                                     .arg(s.database)))
        return;
    program().requireFolder(); // "server.ini" is written at the end
    Result<int> moved = 0;
    {
        const BusyCursor busy; // seconds at a million records
        moved = srv::ServerStore::moveIn(s, program().dataPath(QStringLiteral("base.dat")));
    }
    if (!moved) {
        prompts().message(this, moved.error());
        return;
    }
    // The shop's barcode setting goes with its records; one that could not is told, the move stands.
    if (const Result<void> codes = srv::movePrintSettingsIn(s, QFileInfo(program().dataPath("base.dat")).path());
        !codes)
        prompts().message(this, codes.error());
    // Writes the same settings the move used, so the next start opens the database that has just
    // been filled.
    orRaise(srv::writeConnectionSettings(program().dataPath(QLatin1String(srv::kSettingsFileName)), s));
    prompts().message(this, QStringLiteral("Перенесено записей: %1. Настройки сервера сохранены; после "
                                           "перезапуска программа работает с базой на сервере.")
                                .arg(*moved));
}

// Reads from the server in the fields, which need not be the saved one, and leaves the settings
// file alone.
void TForm11::Button3Click() {
    srv::ConnectionSettings s;
    if (!readFields(s))
        return;
    const std::optional<QString> chosen = prompts().saveFile(this, QStringLiteral("Сохранить копию как base.dat"),
                                                             program().dataPath(QStringLiteral("base.dat")),
                                                             QStringLiteral("База (*.dat)"));
    // A cancelled dialog and an empty name both end here, before the server is contacted.
    if (!chosen || chosen->isEmpty())
        return;
    QString done;
    Result<void> codes;
    {
        const BusyCursor busy;
        done = srv::ServerStore::copyOut(s, *chosen);
        // The print settings go by folder, not by file: for a copy chosen as /tmp/shop/base.dat
        // they are given /tmp/shop.
        codes = srv::copyPrintSettingsOut(s, QFileInfo(*chosen).path());
    }
    // copyOut describes its outcome as text, so that text is shown as it comes; the print settings
    // have a separate result and add a second message only when they fail.
    prompts().message(this, done);
    if (!codes)
        prompts().message(this, codes.error());
}

// Saves without contacting the server, so settings can be stored while it is down. A wrong field
// returns early and keeps the dialog open; accept() comes last, after the write.
void TForm11::BitBtn1Click() {
    srv::ConnectionSettings s;
    if (!readFields(s))
        return;
    program().requireFolder();
    orRaise(srv::writeConnectionSettings(program().dataPath(QLatin1String(srv::kSettingsFileName)), s));
    prompts().message(this, QStringLiteral("Настройки сервера сохранены. Программа работает с базой на "
                                           "сервере после перезапуска."));
    accept();
}

// Drops the typed values, but does not undo what Button2Click has already moved and written.
void TForm11::BitBtn2Click() {
    reject();
}
