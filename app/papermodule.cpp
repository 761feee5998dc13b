// The windows of app/paper.h in their module (orlakt-paper.so): it is loaded the first time one of
// them is made, and what the rest of the program calls in them is passed on to it. The program
// looks for the module beside itself (the build folder) and then where it is installed, relative
// to its own folder.
#include "app/paper.h"
#include "printing/windows/actprint.h"
#include "printing/windows/unit14.h"
#include "printing/windows/unit5.h"
#include "printing/windows/unit8.h"
#include "reports/windows/unit12.h"
#include "toolkit/prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <cstring>
#include <thread>

namespace {

// The module's entry, or why there is none.
struct Loaded {
    const paper::Entry* entry = nullptr;
    QString failure;
};

// Where the module may be: beside the program, then where it is installed.
QStringList places() {
    const QDir here(QCoreApplication::applicationDirPath());
    return {here.filePath(QStringLiteral(ORLAKT_PAPER_MODULE)),
            here.filePath(QStringLiteral(ORLAKT_PAPER_INSTALLED))};
}

Loaded load(const QStringList& places) {
    Loaded out;
    for (const QString& path : places) {
        if (!QFileInfo::exists(path))
            continue;
        QLibrary module(path);
        const auto function = reinterpret_cast<paper::EntryFunction>(module.resolve(paper::kEntryFunction));
        const paper::Entry* found = function ? function() : nullptr;
        if (found && found->size == int(sizeof(paper::Entry)) && std::strcmp(found->version, ORLAKT_VERSION) == 0) {
            out.entry = found; // the module stays loaded: a QLibrary unloads only when asked
            return out;
        }
        out.failure += QStringLiteral("\n%1: %2")
                           .arg(QDir::toNativeSeparators(path),
                                found ? QStringLiteral("another version") : module.errorString());
    }
    if (out.failure.isEmpty())
        out.failure = QStringLiteral("\nnot in ") + places.join(QStringLiteral(", "));
    return out;
}

// The load, on a thread of its own once begun; it is waited for at the first use, or at the end.
class Loader {
public:
    ~Loader() {
        if (m_thread.joinable())
            m_thread.join();
    }
    void begin() {
        if (!m_begun)
            m_thread = std::thread([this, where = places()] { m_loaded = load(where); });
        m_begun = true;
    }
    const paper::Entry& entry() {
        if (!m_begun)
            m_loaded = load(places());
        m_begun = true;
        if (m_thread.joinable())
            m_thread.join();
        // A program without its print and chart windows is installed incompletely.
        if (!m_loaded.entry)
            qFatal("orlakt: the module %s of this version was not found or did not load%s", ORLAKT_PAPER_MODULE,
                   qPrintable(m_loaded.failure));
        return *m_loaded.entry;
    }

private:
    bool m_begun = false;
    std::thread m_thread;
    Loaded m_loaded;
};

Loader loader;

const paper::Entry& entry() {
    return loader.entry();
}

} // namespace

namespace paper {

void loadAhead() {
    loader.begin();
}

TForm5* newForm5(Program& program) {
    return entry().newForm5(program);
}

TForm8* newForm8(Program& program) {
    return entry().newForm8(program);
}

TForm12* newForm12(Program& program) {
    return entry().newForm12(program);
}

TForm14* newForm14(Program& program) {
    return entry().newForm14(program);
}

} // namespace paper

void TForm5::reprintReceipt(int row) {
    entry().reprintReceipt(*this, row);
}

void TForm5::previewReceipt(int row) {
    entry().previewReceipt(*this, row);
}

int TForm8::showAfterEdit(const std::optional<QString>& keptWarranty) {
    return entry().showAfterEdit(*this, keptWarranty);
}

void TForm8::previewCard(int row) {
    entry().previewCard(*this, row);
}

void TForm12::setYear(const QString& year) {
    entry().setYear(*this, year);
}

bool QtPrompts::print(QWidget* parent, QPrinter& printer) {
    return entry().print(*this, parent, printer);
}

bool TForm14::printLabels(QWidget* parent, const std::vector<int>& rows) {
    return entry().printLabels(*this, parent, rows);
}

void printing::offerIntakeAct(Program& program, QWidget* parent, int row) {
    entry().offerIntakeAct(program, parent, row);
}

void printing::offerHandBack(Program& program, QWidget* parent, int row) {
    entry().offerHandBack(program, parent, row);
}
