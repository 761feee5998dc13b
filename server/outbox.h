// The changes of this desk that the server has not confirmed, kept in the data folder so that a
// desk closed, killed or ended while the server is away sends them at its next start.
#pragma once

#include "core/result.h"
#include "server/serverregister.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace srv {

inline constexpr const char* kOutboxFileName = "server-outbox.dat";

struct Outbox {
    // What the grid held that the server had not applied, against what this desk had last synced.
    std::vector<Change> pending;
    std::optional<RecordSettings> recordSettings;
    // A save whose COMMIT lost its answer: asked about once the server is back.
    struct Doubt {
        std::vector<Change> changes;
        std::vector<Applied> applied; // what the server gave each change, if it took them
        std::optional<RecordSettings> recordSettings;
        Transaction transaction;
    };
    std::optional<Doubt> doubt;
    // The numbers shown for intakes not yet on the server: their receipts may be printed already.
    std::vector<std::string> unsentIntakes;
    bool empty() const { return pending.empty() && !recordSettings && !doubt; }
};

// The file's bytes: a first line naming it, then every text with its length before it.
std::string encodeOutbox(const Outbox& outbox);
// False, with `outbox` left empty, for bytes that are no outbox this program wrote.
bool decodeOutbox(std::string_view bytes, Outbox& outbox);

// Writes the outbox through the safe writer, or removes the file when the outbox is empty.
Result<void> storeOutbox(const QString& path, const Outbox& outbox);
// The outbox in the file; nothing when there is none. Fails when a file is there but cannot be read
// as one (it is then left as it is).
Result<std::optional<Outbox>> readOutbox(const QString& path);

// The pending changes once the server is known to have committed the save in doubt: a change of the
// same record (an intake: of the same number shown) that the doubt already stored is dropped, and
// one made on top of it is sent against what the server gave it.
std::vector<Change> pendingAfterApplied(const Outbox& outbox);

} // namespace srv
