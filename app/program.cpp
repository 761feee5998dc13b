// Window creation order and ownership.
#include "app/program.h"

#include "app/unit6.h"
#include "core/apperror.h"
#include "core/atomicfile.h"
#include "core/folderlock.h"
#include "intake/windows/unit2.h"
#include "intake/windows/unit3.h"
#include "printing/windows/unit5.h"
#include "printing/windows/unit8.h"
#include "register/history.h"
#include "register/registerfile.h"
#include "register/windows/unit1.h"
#include "register/windows/unit13.h"
#include "reports/windows/unit12.h"
#include "reports/windows/unit4.h"
#include "server/connection.h"
#include "settings/windows/unit10.h"
#include "settings/windows/unit11.h"
#include "settings/windows/unit7.h"
#include "settings/windows/unit9.h"
#include "toolkit/accessibles.h"
#include "toolkit/prompts.h"
#include "toolkit/tableexport.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFont>
#include <QTimer>
#include <QWidget>

static void initPictures();

namespace {
// Runs `then` once, on the event loop's turn after `window` was first painted.
class AfterFirstPaint final : public QObject {
public:
    AfterFirstPaint(QWidget* window, std::function<void()> then) : m_then(std::move(then)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, m_then);
        }
        return false;
    }

private:
    std::function<void()> m_then;
};
} // namespace

// Makes `dialog` a child of the main window: it stays above it, centred on it, and off the taskbar,
// and goes with it. Its captions are tied to their controls, as the main window's are.
template <typename T>
static T* childOf(QWidget* mainWindow, T* dialog) {
    dialog->setParent(mainWindow, dialog->windowFlags() | Qt::Dialog);
    tieCaptions(dialog);
    return dialog;
}

const Program::Dialogs& Program::dialogs() const {
    if (m_dialogs)
        return *m_dialogs;
    Q_ASSERT(m_form1);
    auto& self = *const_cast<Program*>(this);
    QWidget* main = m_form1.get();
    m_dialogs = Dialogs{};
    Dialogs& d = *m_dialogs;
    d.form2 = childOf(main, new TForm2(self));
    d.form3 = childOf(main, new TForm3(self));
    d.form4 = childOf(main, new TForm4(self));
    d.form5 = childOf(main, new TForm5(self));
    d.aboutBox = childOf(main, new TAboutBox(self));
    d.form7 = childOf(main, new TForm7(self));
    d.form8 = childOf(main, new TForm8(self));
    d.form9 = childOf(main, new TForm9(self));
    d.form10 = childOf(main, new TForm10(self));
    // The server settings window came later than the ten.
    d.form11 = childOf(main, new TForm11(self));
    // And the report's chart later still.
    d.form12 = childOf(main, new TForm12(self));
    // And the record's history.
    d.form13 = childOf(main, new TForm13(self));
    return d;
}

Program::Program(const QString& dataDir, Prompts& prompts, Clock clock)
    : Program(dataDir, prompts, std::move(clock), nullptr) {}

Program::Program(const QString& dataDir, Prompts& prompts, Clock clock,
                 std::unique_ptr<reg::RegisterReadAhead> readAhead)
    : m_dataDir(dataDir), m_prompts(prompts), m_clock(std::move(clock)),
      m_lock(std::make_unique<FolderLock>(dataDir)), m_exportFolder(std::make_unique<ExportFolder>(dataDir)),
      m_readAhead(std::move(readAhead)) {
    if (m_lock->state() == FolderLock::State::Busy) {
        m_prompts.message(nullptr, m_lock->busyMessage());
        return;
    }
    if (m_lock->state() == FolderLock::State::Held) {
        // Only while no other program can be saving here: half-written files of interrupted saves.
        removeLeftoverTemps(m_dataDir);
        removeLeftoverTemps(reg::backupFolder(dataPath(reg::kRegisterFileName)));
    }
    // A save that a stopped program left half-way: its lines stand or fall with the register now.
    if (m_lock->state() == FolderLock::State::Held || m_lock->state() == FolderLock::State::HeldWithoutFile)
        reg::settleJournal(dataPath(reg::kDatabaseFileName));
    // The register is read on threads of its own while the main window is made, where it was not
    // begun before.
    if (!m_readAhead)
        m_readAhead = readRegisterAhead(m_dataDir);
    installFontSubstitutes();
    initPictures();
    m_form1 = std::make_unique<TForm1>(*this);
    tieCaptions(m_form1.get());
    m_form1->start();
    // The dialogs wait for the event loop's turn after the main window's first paint, which they
    // would only delay; one asked for before that is made at once, with all the others.
    m_afterFirstPaint = std::make_unique<AfterFirstPaint>(m_form1.get(), [this] { dialogs(); });
}

// The pictures live in a static library, whose resource initialiser a linker may drop.
static void initPictures() {
    Q_INIT_RESOURCE(pictures);
}

Program::~Program() {
    m_afterFirstPaint.reset();
    m_form1.reset(); // and the dialogs with it
    m_readAhead.reset();
    m_lock.reset(); // the folder is given up last
}

QString Program::holdFolder() {
    if (m_lock->tryAgain() != FolderLock::State::Busy)
        return {};
    return m_lock->busyMessage();
}

void Program::requireFolder() {
    if (const QString holder = holdFolder(); !holder.isEmpty())
        throw AppError(holder + QStringLiteral(" Настройки не сохранены"));
}

std::unique_ptr<reg::RegisterReadAhead> Program::takeRegisterReadAhead() {
    return std::move(m_readAhead);
}

std::unique_ptr<reg::RegisterReadAhead> Program::readRegisterAhead(const QString& dataDir) {
    const QDir folder(dataDir);
    if (QFileInfo::exists(folder.filePath(QLatin1String(srv::kSettingsFileName))))
        return nullptr;
    return std::make_unique<reg::RegisterReadAhead>(folder.filePath(reg::kRegisterFileName));
}

QDateTime Program::now() const {
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

QString Program::dataPath(const QString& fileName) const {
    return QDir(m_dataDir).filePath(fileName);
}

void Program::installFontSubstitutes() {
    static bool done = false;
    if (done)
        return;
    done = true;
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"), {QStringLiteral("Liberation Serif")});
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans")});
    QFont::insertSubstitutions(QStringLiteral("Palatino Linotype"),
                               {QStringLiteral("TeX Gyre Pagella"), QStringLiteral("Liberation Serif")});
}
