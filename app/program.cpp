// Window creation order and ownership.
#include "app/program.h"

#include "app/paper.h"
#include "app/unit6.h"
#include "core/apperror.h"
#include "core/atomicfile.h"
#include "core/folderlock.h"
#include "intake/windows/unit15.h"
#include "intake/windows/unit2.h"
#include "intake/windows/unit3.h"
#include "parts/partsfile.h"
#include "parts/windows/unit17.h"
#include "parts/windows/unit18.h"
#include "printing/codesettings.h"
#include "printing/windows/unit14.h"
#include "printing/windows/unit5.h"
#include "printing/windows/unit8.h"
#include "register/evidencestore.h"
#include "register/filestore.h"
#include "register/history.h"
#include "register/registerfile.h"
#include "register/windows/unit1.h"
#include "register/windows/unit13.h"
#include "reports/windows/unit12.h"
#include "reports/windows/unit4.h"
#include "server/connection.h"
#include "server/evidencestore.h"
#include "server/outbox.h"
#include "server/partsstore.h"
#include "server/printsettings.h"
#include "server/serverstore.h"
#include "settings/windows/unit10.h"
#include "settings/windows/unit11.h"
#include "settings/windows/unit16.h"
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

// From the event loop's turn after `window` was first painted, one a turn: each job once, then
// `step` until it answers false.
class Program::AfterFirstPaint final : public QObject {
public:
    AfterFirstPaint(QWidget* window, std::function<bool()> step) : m_step(std::move(step)) {
        window->installEventFilter(this);
    }
    void add(std::function<void()> job) { m_jobs.push_back(std::move(job)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { runNext(); });
        }
        return false;
    }

private:
    void runNext() {
        if (m_next < m_jobs.size())
            m_jobs[m_next++]();
        else if (!m_step())
            return;
        QTimer::singleShot(0, this, [this] { runNext(); });
    }

    std::function<bool()> m_step;
    std::vector<std::function<void()>> m_jobs;
    size_t m_next = 0;
};

// Makes `dialog` a child of the main window: it stays above it, centred on it, and off the taskbar,
// and goes with it. Its captions are tied to their controls, as the main window's are.
template <typename T>
static T* childOf(QWidget* mainWindow, T* dialog) {
    dialog->setParent(mainWindow, dialog->windowFlags() | Qt::Dialog);
    tieCaptions(dialog);
    return dialog;
}

bool Program::makeNextDialog() const {
    Q_ASSERT(m_form1);
    if (m_makingDialog || m_dialogsMade == kDialogCount)
        return false;
    auto& self = *const_cast<Program*>(this);
    QWidget* main = m_form1.get();
    m_makingDialog = true;
    // A dialog asking for another while it is made finds the ones before it only.
    const struct Made {
        bool& making;
        ~Made() { making = false; }
    } made{m_makingDialog};
    using Make = void (*)(Program&, QWidget*, Dialogs&);
    static constexpr Make kMake[kDialogCount] = {
        [](Program& p, QWidget* m, Dialogs& d) { d.form2 = childOf(m, new TForm2(p)); },
        [](Program& p, QWidget* m, Dialogs& d) { d.form3 = childOf(m, new TForm3(p)); },
        [](Program& p, QWidget* m, Dialogs& d) { d.form4 = childOf(m, new TForm4(p)); },
        [](Program& p, QWidget* m, Dialogs& d) { d.form5 = childOf(m, paper::newForm5(p)); },
        [](Program& p, QWidget* m, Dialogs& d) { d.aboutBox = childOf(m, new TAboutBox(p)); },
        [](Program& p, QWidget* m, Dialogs& d) { d.form7 = childOf(m, new TForm7(p)); },
        [](Program& p, QWidget* m, Dialogs& d) { d.form8 = childOf(m, paper::newForm8(p)); },
        [](Program& p, QWidget* m, Dialogs& d) { d.form9 = childOf(m, new TForm9(p)); },
        [](Program& p, QWidget* m, Dialogs& d) { d.form10 = childOf(m, new TForm10(p)); },
        // The server settings window came later than the ten.
        [](Program& p, QWidget* m, Dialogs& d) { d.form11 = childOf(m, new TForm11(p)); },
        // And the report's chart later still.
        [](Program& p, QWidget* m, Dialogs& d) { d.form12 = childOf(m, paper::newForm12(p)); },
        // And the record's history.
        [](Program& p, QWidget* m, Dialogs& d) { d.form13 = childOf(m, new TForm13(p)); },
        // And the barcode and label settings.
        [](Program& p, QWidget* m, Dialogs& d) { d.form14 = childOf(m, paper::newForm14(p)); },
        // And the intake's evidence: the phone's condition, the act's settings.
        [](Program& p, QWidget* m, Dialogs& d) { d.form15 = childOf(m, new TForm15(p)); },
        [](Program& p, QWidget* m, Dialogs& d) { d.form16 = childOf(m, new TForm16(p)); },
        // And the parts in stock, and one repair's parts.
        [](Program& p, QWidget* m, Dialogs& d) { d.form17 = childOf(m, new TForm17(p)); },
        [](Program& p, QWidget* m, Dialogs& d) { d.form18 = childOf(m, new TForm18(p)); },
    };
    kMake[m_dialogsMade](self, main, m_dialogs);
    ++m_dialogsMade;
    return true;
}

const Program::Dialogs& Program::dialogs() const {
    while (makeNextDialog()) {
    }
    return m_dialogs;
}

void Program::afterFirstPaint(std::function<void()> job) {
    if (m_afterFirstPaint)
        m_afterFirstPaint->add(std::move(job));
}

Program::Program(const QString& dataDir, Prompts& prompts, Clock clock)
    : Program(dataDir, prompts, std::move(clock), nullptr) {}

Program::Program(const QString& dataDir, Prompts& prompts, Clock clock,
                 std::unique_ptr<reg::RegisterReadAhead> readAhead)
    : m_dataDir(dataDir), m_prompts(prompts), m_clock(std::move(clock)),
      m_lock(std::make_unique<FolderLock>(dataDir)), m_exportFolder(std::make_unique<ExportFolder>(dataDir)) {
    if (m_lock->state() == FolderLock::State::Busy) {
        m_prompts.message(nullptr, m_lock->busyMessage());
        return;
    }
    // Only while no other program can be saving here: half-written files of interrupted saves.
    if (m_lock->state() == FolderLock::State::Held)
        removeLeftoverTemps(m_dataDir);
    // The one place that decides where the register is kept; nothing asks again.
    if (const auto server = srv::readConnectionSettings(dataPath(QLatin1String(srv::kSettingsFileName)))) {
        m_store = std::make_unique<srv::ServerStore>(*server, dataPath(QLatin1String(srv::kOutboxFileName)));
        m_codeSettings = std::make_unique<srv::ServerPrintSettings>(*server, m_dataDir);
        m_evidence = std::make_unique<srv::ServerEvidenceStore>(*server);
        m_parts = std::make_unique<srv::ServerParts>(*server);
    } else {
        // The register is read on threads of its own while the main window is made, where it was
        // not begun before.
        if (!readAhead)
            readAhead = readRegisterAhead(m_dataDir);
        m_store = std::make_unique<reg::FileStore>(
            m_dataDir, *m_lock, [this] { return now(); }, std::move(readAhead));
        m_codeSettings = std::make_unique<printing::FileCodeSettings>(m_dataDir);
        m_evidence = std::make_unique<reg::FileEvidenceStore>(dataPath(reg::kDatabaseFileName),
                                                              [this] { return now(); });
        m_parts = std::make_unique<parts::FileParts>(dataPath(reg::kDatabaseFileName), [this] { return now(); });
    }
    installFontSubstitutes();
    initPictures();
    m_form1 = std::make_unique<TForm1>(*this);
    tieCaptions(m_form1.get());
    m_form1->start();
    // The dialogs wait for the event loop's turn after the main window's first paint, which they
    // would only delay, and are then made one a turn, so that what the user does in between is
    // answered at once; one asked for before is made at once, with all the others.
    m_afterFirstPaint = std::make_unique<AfterFirstPaint>(m_form1.get(), [this] { return makeNextDialog(); });
    // The print and chart windows' libraries load meanwhile, where they are a module of their own.
    afterFirstPaint([] { paper::loadAhead(); });
}

// The pictures live in a static library, whose resource initialiser a linker may drop.
static void initPictures() {
    Q_INIT_RESOURCE(pictures);
}

Program::~Program() {
    m_afterFirstPaint.reset();
    m_form1.reset(); // and the dialogs with it
    m_evidence.reset();
    m_parts.reset();
    m_store.reset();
    m_codeSettings.reset();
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
