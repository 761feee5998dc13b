// The program: it creates the ten windows once, in their fixed order, and is how the windows reach
// one another. It owns the main window; the main window owns the dialogs, as their Qt parent. A test builds one in a fresh folder with its own questions and clock.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class ExportFolder;
class FolderLock;
namespace parts {
class PartsStore;
} // namespace parts
namespace reg {
class EvidenceStore;
class RegisterReadAhead;
class RegisterStore;
} // namespace reg
namespace printing {
class CodeSettings;
} // namespace printing
class Prompts;
class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TAboutBox;
class TForm7;
class TForm8;
class TForm9;
class TForm10;
class TForm11;
class TForm12;
class TForm13;
class TForm14;
class TForm15;
class TForm16;
class TForm17;
class TForm18;

using Clock = std::function<QDateTime()>;

class Program final {
public:
    // `dataDir` is where the five data files are; `clock` gives the time of day (the system's when empty).
    // Where another program holds the folder, says so and creates no window: started() is false.
    Program(const QString& dataDir, Prompts& prompts, Clock clock = {});
    // The same with the register's read begun earlier (readRegisterAhead of `dataDir`; may be null).
    Program(const QString& dataDir, Prompts& prompts, Clock clock, std::unique_ptr<reg::RegisterReadAhead> readAhead);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // False when the data folder was held by another program: nothing was read, written or shown.
    bool started() const { return m_form1 != nullptr; }

    TForm1& form1() const { return *m_form1; }
    // The dialogs are made, in their fixed order, one a turn of the event loop from right after the
    // main window's first paint; where one is asked for before, all the rest are made at once.
    TForm2& form2() const { return *dialogs().form2; }
    TForm3& form3() const { return *dialogs().form3; }
    TForm4& form4() const { return *dialogs().form4; }
    TForm5& form5() const { return *dialogs().form5; }
    TAboutBox& aboutBox() const { return *dialogs().aboutBox; }
    TForm7& form7() const { return *dialogs().form7; }
    TForm8& form8() const { return *dialogs().form8; }
    TForm9& form9() const { return *dialogs().form9; }
    TForm10& form10() const { return *dialogs().form10; }
    TForm11& form11() const { return *dialogs().form11; }
    TForm12& form12() const { return *dialogs().form12; }
    TForm13& form13() const { return *dialogs().form13; }
    TForm14& form14() const { return *dialogs().form14; }
    TForm15& form15() const { return *dialogs().form15; }
    TForm16& form16() const { return *dialogs().form16; }
    TForm17& form17() const { return *dialogs().form17; }
    TForm18& form18() const { return *dialogs().form18; }

    Prompts& prompts() const { return m_prompts; }
    QDateTime now() const;
    // A data file's path inside the data folder.
    QString dataPath(const QString& fileName) const;
    // Where the exports' file dialog opens, shared by every export of this program.
    ExportFolder& exportFolder() const { return *m_exportFolder; }
    // Before a save: where this program runs without the folder's lock file (the folder took no new
    // file at start), it takes what it can now. Returns the refusal to show when another program
    // holds the folder (the save must not go on), empty otherwise.
    QString holdFolder();
    // The same before a save of a settings file: raises AppError with the refusal, so that the
    // handler ends as at a failed write.
    void requireFolder();

    // Where the register is kept, chosen once at start: on the server the data folder's
    // "server.ini" names, or in the folder's files.
    reg::RegisterStore& store() const { return *m_store; }
    // The barcode and label settings, kept where the register is (chosen with the store).
    printing::CodeSettings& codeSettings() const { return *m_codeSettings; }
    // Where the intake's evidence is kept, beside the register and chosen with it.
    reg::EvidenceStore& evidence() const { return *m_evidence; }
    // Where the parts in stock are kept: beside the register, chosen with it.
    parts::PartsStore& parts() const { return *m_parts; }
    // Begins reading the register of `dataDir` on threads of its own, for a Program to be made
    // later: null where the folder keeps its register on a server. Reads, never writes, so that it
    // may start before the folder is held and before the application object exists.
    static std::unique_ptr<reg::RegisterReadAhead> readRegisterAhead(const QString& dataDir);

    // Runs `job` once on a turn of the event loop of its own after the main window's first paint,
    // before the dialogs are made: work that the first paint does not need waits for it.
    void afterFirstPaint(std::function<void()> job);

    // Registers the stand-ins for the designed fonts; idempotent, done once per process.
    static void installFontSubstitutes();

private:
    QString m_dataDir;
    Prompts& m_prompts;
    Clock m_clock;
    std::unique_ptr<FolderLock> m_lock;
    std::unique_ptr<ExportFolder> m_exportFolder;
    std::unique_ptr<reg::RegisterStore> m_store;
    std::unique_ptr<printing::CodeSettings> m_codeSettings;
    std::unique_ptr<reg::EvidenceStore> m_evidence;
    std::unique_ptr<parts::PartsStore> m_parts;
    std::unique_ptr<TForm1> m_form1;
    // The dialogs, children of the main window (which deletes them with itself).
    struct Dialogs {
        TForm2* form2;
        TForm3* form3;
        TForm4* form4;
        TForm5* form5;
        TAboutBox* aboutBox;
        TForm7* form7;
        TForm8* form8;
        TForm9* form9;
        TForm10* form10;
        TForm11* form11;
        TForm12* form12;
        TForm13* form13;
        TForm14* form14;
        TForm15* form15;
        TForm16* form16;
        TForm17* form17;
        TForm18* form18;
    };
    static constexpr int kDialogCount = 17;
    // Makes the next dialog in the fixed order; false when all are made, or while one is being made.
    bool makeNextDialog() const;
    // Makes the dialogs where they are not yet (the main window must exist).
    const Dialogs& dialogs() const;
    mutable Dialogs m_dialogs{};
    mutable int m_dialogsMade = 0;
    mutable bool m_makingDialog = false;
    class AfterFirstPaint;
    std::unique_ptr<AfterFirstPaint> m_afterFirstPaint;
};
