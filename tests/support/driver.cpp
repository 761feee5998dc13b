// A hand on the real program for its tests: a Qt generic plugin (the kind an input device's driver
// is), which the program loads itself when QT_PLUGIN_PATH names this plugin's folder and
// QT_QPA_GENERIC_PLUGINS says "orlaktdriver". It does what ORLAKT_DRIVE lists, comma-separated, one
// step each time the main window is back on top:
//   intake      "Новая квитанция": fills in a phone and presses "ОК"
//   intake=PATH   the same, and prints what it offers to print after the receipt's prompt into PATH
//   csv=PATH    "Экспорт в таблицу...", saving to PATH
//   xlsx=PATH   "Экспорт в Excel (.xlsx)...", saving to PATH
//   receipt=PATH  "Печать" (the current record's receipt again), printing into the PDF file PATH
//   labels=PATH   "Печать этикеток..." (the selected records' labels), printing into PATH
// then closes the main window. On the way it answers what the program shows and prints it, a line
// each: "message: TEXT" for a message box (answered with its Escape button: "OK", "Cancel"; in a
// printing step with its default button, as a person who means to print), "dialog: FOLDER" for a
// file dialog (the folder it opened in), "print: PATH" for the print dialog of a printing step
// (printing into PATH), "window: NAME" for any other window (closed). "done" comes before the main
// window is closed, "timeout" after 60 s without it.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGenericPlugin>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Runs `f` on the event loop's next turn: a step that opens a modal window must not run inside the
// timer's own call, which would hold the timer back until that window closed.
template <typename F>
void later(QObject* context, F f) {
    QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
}

class Driver : public QObject {
public:
    Driver() {
        m_steps = qEnvironmentVariable("ORLAKT_DRIVE").split(QLatin1Char(','), Qt::SkipEmptyParts);
        m_clock.start();
        connect(&m_timer, &QTimer::timeout, this, &Driver::look);
        m_timer.start(50);
    }

private:
    void look() {
        if (m_busy)
            return;
        if (m_clock.elapsed() > 60000) {
            say(QStringLiteral("timeout"));
            m_timer.stop();
            QCoreApplication::exit(9);
            return;
        }
        QWidget* top = QApplication::activeModalWidget();
        if (!top) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == QLatin1String("Form1"))
                    top = w;
            if (top)
                next(top);
            return;
        }
        // A job at work is waited for, as a person waits, until its window closes itself.
        if (!top->isVisible() || top->objectName() == QLatin1String("ProgressWindow"))
            return;
        m_busy = true;
        if (auto* box = qobject_cast<QMessageBox*>(top)) {
            say(QStringLiteral("message: ") + box->text());
            QAbstractButton* answer = m_printing && box->defaultButton() ? box->defaultButton()
                                      : box->escapeButton()              ? box->escapeButton()
                                                                         : box->defaultButton();
            if (!answer && !box->buttons().isEmpty())
                answer = box->buttons().constFirst();
            later(box, [this, answer] {
                m_busy = false;
                if (answer)
                    answer->click();
            });
        } else if (auto* files = qobject_cast<QFileDialog*>(top)) {
            say(QStringLiteral("dialog: ") + files->directory().absolutePath());
            const QString path = m_savePath;
            later(files, [this, files, path] {
                m_busy = false;
                // The whole path typed into the name field, as a person may, and "Save".
                if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(path);
                static_cast<QDialog*>(files)->accept(); // the dialog's own accept, as its Save button
            });
        } else if (auto* print = qobject_cast<QPrintDialog*>(top); print && m_printing) {
            say(QStringLiteral("print: ") + m_savePath);
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(m_savePath);
            later(print, [this, print] {
                m_busy = false;
                print->done(QDialog::Accepted); // as its Print button, without the dialog's own printer
            });
        } else if (top->objectName() == QLatin1String("Form2")) {
            const std::pair<const char*, const char*> fields[] = {{"Edit1", "Ivanov"},
                                                                  {"Edit2", "5551234"},
                                                                  {"Edit4", "A52"},
                                                                  {"Edit6", "BL-5C"},
                                                                  {"Edit5", "356938035643809"},
                                                                  {"Edit8", "900"}};
            for (const auto& [name, text] : fields)
                if (auto* edit = top->findChild<QLineEdit*>(QLatin1String(name)))
                    edit->setText(QLatin1String(text));
            auto* ok = top->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
            // Seen in the moment its print prompt closed, it may be closing itself too: "ОК" only
            // while it is still open, or one intake would be two.
            later(top, [this, top, ok] {
                m_busy = false;
                if (ok && top->isVisible())
                    ok->click();
            });
        } else if (auto* dialog = qobject_cast<QDialog*>(top)) {
            say(QStringLiteral("window: ") + dialog->objectName());
            later(dialog, [this, dialog] {
                m_busy = false;
                dialog->reject();
            });
        } else {
            m_busy = false;
        }
    }

    void next(QWidget* main) {
        if (m_steps.isEmpty()) {
            say(QStringLiteral("done"));
            m_timer.stop();
            later(main, [main] { main->close(); });
            return;
        }
        const QString step = m_steps.takeFirst();
        const qsizetype is = step.indexOf(QLatin1Char('='));
        const QString what = step.left(is);
        m_savePath = is < 0 ? QString() : step.mid(is + 1);
        m_printing = !m_savePath.isEmpty() && (what == QLatin1String("intake") || what == QLatin1String("receipt") ||
                                               what == QLatin1String("labels"));
        const char* item = what == QLatin1String("intake")    ? "N3"
                           : what == QLatin1String("csv")     ? "N17"
                           : what == QLatin1String("xlsx")    ? "N18"
                           : what == QLatin1String("receipt") ? "N6"
                           : what == QLatin1String("labels")  ? "N24"
                                                              : nullptr;
        QAction* action = item ? main->findChild<QAction*>(QLatin1String(item)) : nullptr;
        if (!action) {
            say(QStringLiteral("no step ") + step);
            return;
        }
        m_busy = true;
        later(action, [this, action] {
            m_busy = false;
            action->trigger();
        });
    }

    QStringList m_steps;
    QString m_savePath;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_busy = false;
    bool m_printing = false;
};

} // namespace

class DriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "driver.json")
public:
    QObject* create(const QString& key, const QString&) override {
        return key.compare(QLatin1String("orlaktdriver"), Qt::CaseInsensitive) == 0 ? new Driver : nullptr;
    }
};

#include "driver.moc"
