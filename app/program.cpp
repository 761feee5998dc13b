// Window creation order and ownership.
#include "app/program.h"

#include "app/unit6.h"
#include "intake/unit2.h"
#include "intake/unit3.h"
#include "printing/unit5.h"
#include "printing/unit8.h"
#include "register/unit1.h"
#include "register/unit12.h"
#include "register/registerfile.h"
#include "reports/unit4.h"
#include "settings/unit10.h"
#include "settings/unit11.h"
#include "settings/unit7.h"
#include "settings/unit9.h"
#include "core/atomicfile.h"
#include "core/folderlock.h"
#include "toolkit/prompts.h"

#include <QDir>
#include <QFont>

static void initPictures();

Program::Program(const QString& dataDir, Prompts& prompts, Clock clock)
    : m_dataDir(dataDir), m_prompts(prompts), m_clock(std::move(clock)),
      m_lock(std::make_unique<FolderLock>(dataDir)) {
    if (m_lock->state() == FolderLock::State::Busy) {
        m_prompts.message(nullptr, m_lock->busyMessage());
        return;
    }
    if (m_lock->state() == FolderLock::State::Held) {
        // Only while no other program can be saving here: half-written files of interrupted saves.
        removeLeftoverTemps(m_dataDir);
        removeLeftoverTemps(reg::backupFolder(dataPath(reg::kRegisterFileName)));
    }
    installFontSubstitutes();
    initPictures();
    m_form1 = std::make_unique<TForm1>(*this);
    m_form2 = std::make_unique<TForm2>(*this);
    m_form3 = std::make_unique<TForm3>(*this);
    m_form4 = std::make_unique<TForm4>(*this);
    m_form5 = std::make_unique<TForm5>(*this);
    m_aboutBox = std::make_unique<TAboutBox>(*this);
    m_form7 = std::make_unique<TForm7>(*this);
    m_form8 = std::make_unique<TForm8>(*this);
    m_form9 = std::make_unique<TForm9>(*this);
    m_form10 = std::make_unique<TForm10>(*this);
    // The server settings window came later than the ten.
    m_form11 = std::make_unique<TForm11>(*this);
    // The history window came later still.
    m_form12 = std::make_unique<TForm12>(*this);
    // Every dialog belongs to the main window: it stays above it, centred on it, and off the taskbar.
    for (QWidget* dialog :
         std::initializer_list<QWidget*>{m_form2.get(), m_form3.get(), m_form4.get(), m_form5.get(), m_aboutBox.get(),
                                         m_form7.get(), m_form8.get(), m_form9.get(), m_form10.get(), m_form11.get(),
                                         m_form12.get()})
        dialog->setParent(m_form1.get(), dialog->windowFlags() | Qt::Dialog);
}

// The pictures live in a static library, whose resource initialiser a linker may drop.
static void initPictures() {
    Q_INIT_RESOURCE(pictures);
}

Program::~Program() {
    // Dialogs first, the main window last, the reverse of creation.
    m_form12.reset();
    m_form11.reset();
    m_form10.reset();
    m_form9.reset();
    m_form8.reset();
    m_form7.reset();
    m_aboutBox.reset();
    m_form5.reset();
    m_form4.reset();
    m_form3.reset();
    m_form2.reset();
    m_form1.reset();
    m_lock.reset(); // the folder is given up last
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
