// Where the intake's evidence is kept (intake/evidence.h), behind one interface chosen once at
// start beside the register store: the register's database "orlakt.db" in the data folder, or the
// server's tables (server/evidencestore.h). Tied to the records by receipt number; a register
// with none of it works as before it.
#pragma once

#include "core/result.h"
#include "intake/evidence.h"
#include "register/history.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace reg {

class Journal;

// One record's evidence, as it moves with its register.
struct KeptCondition {
    QString receipt;
    evidence::Condition condition;
};

class EvidenceStore {
public:
    virtual ~EvidenceStore() = default;

    // The record's condition; an empty one where none is kept.
    virtual Result<evidence::Condition> condition(const QString& receipt) = 0;
    // Keeps `condition` as the record's, with one history line per part changed (`action`: the
    // intake's or an edit's; the passcode only as given or not). At intake whatever was kept under
    // the number before is replaced as a whole.
    virtual Result<void> keep(const QString& receipt, const evidence::Condition& condition,
                              const QString& action) = 0;
    // The shop's settings of the act; the defaults where none are kept.
    virtual Result<evidence::ActSettings> actSettings() = 0;
    virtual Result<void> keepActSettings(const evidence::ActSettings& settings) = 0;

    // Every record's evidence and the settings, for moving a register to the server and back.
    struct Everything {
        std::vector<KeptCondition> conditions;
        std::optional<evidence::ActSettings> settings; // none kept
    };
    virtual Result<Everything> everything() = 0;
    // Puts them in beside what is kept (a receipt's own replaced), in one transaction.
    virtual Result<void> putIn(const Everything& all) = 0;
};

// The history lines of a change of the record's condition.
std::vector<HistoryLine> evidenceLines(const QString& receipt, const evidence::Condition& before,
                                       const evidence::Condition& after, const QString& action, const QDateTime& when,
                                       const HistoryAuthor& who);

// The evidence in the register's database at `databasePath`: opened at its first use, made only
// when something is to be kept; the lines go into its journal in the transaction of the change.
class FileEvidenceStore final : public EvidenceStore {
public:
    FileEvidenceStore(QString databasePath, std::function<QDateTime()> clock);
    ~FileEvidenceStore() override;
    FileEvidenceStore(const FileEvidenceStore&) = delete;
    FileEvidenceStore& operator=(const FileEvidenceStore&) = delete;

    Result<evidence::Condition> condition(const QString& receipt) override;
    Result<void> keep(const QString& receipt, const evidence::Condition& condition, const QString& action) override;
    Result<evidence::ActSettings> actSettings() override;
    Result<void> keepActSettings(const evidence::ActSettings& settings) override;
    Result<Everything> everything() override;
    Result<void> putIn(const Everything& all) override;

private:
    // The journal, opened (and made, `create`) where it is not yet; null where there is none to read.
    Result<Journal*> journal(bool create);

    QString m_path;
    std::function<QDateTime()> m_clock;
    std::unique_ptr<Journal> m_journal;
    std::optional<evidence::ActSettings> m_settings; // as read or kept last (this desk alone keeps them)
};

} // namespace reg
