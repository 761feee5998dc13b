// The outbox file: its bytes, written through the safe writer, and the changes it sends.
#include "server/outbox.h"

#include "core/atomicfile.h"
#include "core/bytes.h"
#include "core/osfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <limits>
#include <map>

namespace srv {

namespace {
// Turns the outbox, which holds changes not yet sent and a save whose outcome is in doubt, into
// bytes and back, and keeps them in a file. Writer and Reader mirror each other field by field, so
// a change to the order or kind of a field must be made in both, and in encodeOutbox and
// decodeOutbox. Once the outcome of the doubtful save is known, pendingAfterApplied works out what
// still has to be sent.
constexpr std::string_view kMagic = "orlakt server outbox 1\n";
// 256 MiB, checked before memory is taken for the contents.
constexpr size_t kMaxFile = size_t(256) << 20;

// A number is written in decimal with a semicolon, a text as its length in bytes and then the
// bytes: abc becomes 3;abc. Texts need no escaping, as a semicolon or line break inside one is
// covered by the length.
class Writer {
public:
    void number(qint64 n) { m_out += std::to_string(n) + ';'; }
    void text(std::string_view t) {
        number(qint64(t.size()));
        m_out += t;
    }
    void change(const Change& c) {
        number(c.kind);
        text(c.receipt);
        number(c.version);
        number(c.row);
        for (const std::string& t : c.columns)
            text(t);
    }
    void recordSettings(const std::optional<RecordSettings>& c) {
        number(c ? 1 : 0);
        if (!c)
            return;
        for (const std::string* t :
             {&c->firmInfo, &c->masterName, &c->masterContact, &c->receiptHeader, &c->currencyName})
            text(*t);
        number(c->nextReceiptNo);
    }
    std::string m_out{kMagic};
};

// Each method returns false on the first thing that does not fit, and what it was filling may then
// be half done, so the caller has to drop it.
class Reader {
public:
    explicit Reader(std::string_view in) : m_in(in) {}
    bool number(qint64& n, qint64 low, qint64 high) {
        const size_t end = m_in.find(';', m_at);
        if (end == std::string_view::npos || end == m_at)
            return false;
        const char* first = m_in.data() + m_at;
        const char* last = m_in.data() + end;
        auto [p, ec] = std::from_chars(first, last, n);
        // The number must fill the whole space up to the semicolon: 12x; is refused because
        // parsing stops before the x.
        if (ec != std::errc() || p != last || n < low || n > high)
            return false;
        m_at = end + 1;
        return true;
    }
    bool text(std::string& t) {
        qint64 size = 0;
        // The length is compared with what is left, so a damaged length cannot read past the end.
        if (!number(size, 0, 4096) || m_in.size() - m_at < size_t(size))
            return false;
        t.assign(m_in.substr(m_at, size_t(size)));
        m_at += size_t(size);
        return true;
    }
    bool change(Change& c) {
        qint64 kind = 0, row = 0;
        if (!number(kind, Change::Insert, Change::Delete) || !text(c.receipt) ||
            !number(c.version, 0, std::numeric_limits<qint64>::max()) || !number(row, 0, INT32_MAX))
            return false;
        c.kind = Change::Kind(kind);
        c.row = int(row);
        for (std::string& t : c.columns)
            if (!text(t))
                return false;
        return true;
    }
    bool count(size_t& n) {
        qint64 v = 0;
        if (!number(v, 0, 1 << 24))
            return false;
        n = size_t(v);
        return true;
    }
    bool changes(std::vector<Change>& out) {
        size_t n = 0;
        if (!count(n))
            return false;
        // The list grows as changes are read, not by the stated count, so a wrong count in a short
        // file fails at the first missing change.
        for (size_t i = 0; i < n; ++i)
            if (!change(out.emplace_back()))
                return false;
        return true;
    }
    bool recordSettings(std::optional<RecordSettings>& c) {
        qint64 present = 0;
        if (!number(present, 0, 1))
            return false;
        if (!present)
            return true;
        c.emplace();
        qint64 next = 0;
        for (std::string* t : {&c->firmInfo, &c->masterName, &c->masterContact, &c->receiptHeader, &c->currencyName})
            if (!text(*t))
                return false;
        if (!number(next, INT32_MIN, INT32_MAX))
            return false;
        c->nextReceiptNo = int32_t(next);
        return true;
    }
    bool atEnd() const { return m_at == m_in.size(); }

private:
    std::string_view m_in;
    size_t m_at = 0;
};

// An insert is known by the number in its own columns, other changes by the receipt they are aimed
// at. The view points into the change, which must outlive it.
std::string_view identity(const Change& c) {
    return c.kind == Change::Insert ? std::string_view(c.columns[reg::ReceiptNo]) : std::string_view(c.receipt);
}
} // namespace

std::string encodeOutbox(const Outbox& o) {
    Writer w;
    w.number(qint64(o.pending.size()));
    for (const Change& c : o.pending)
        w.change(c);
    w.recordSettings(o.recordSettings);
    w.number(o.doubt ? 1 : 0);
    if (o.doubt) {
        w.number(qint64(o.doubt->changes.size()));
        for (const Change& c : o.doubt->changes)
            w.change(c);
        w.number(qint64(o.doubt->applied.size()));
        for (const Applied& a : o.doubt->applied) {
            w.text(a.receipt);
            w.number(a.version);
        }
        w.recordSettings(o.doubt->recordSettings);
        w.number(o.doubt->transaction.number);
        w.number(o.doubt->transaction.backend);
    }
    w.number(qint64(o.unsentIntakes.size()));
    for (const std::string& r : o.unsentIntakes)
        w.text(r);
    // Shows decodeOutbox that the file was written to its end.
    w.m_out += "end\n";
    return std::move(w.m_out);
}

// The result is built aside and moved out only when everything was read; on failure the caller's
// outbox is left empty, not half filled.
bool decodeOutbox(std::string_view bytes, Outbox& outbox) {
    outbox = {};
    // The length is checked so that the mark at the start and the one at the end cannot overlap,
    // which would make the subtraction below wrap round.
    if (bytes.substr(0, kMagic.size()) != kMagic || bytes.size() < kMagic.size() + 4 ||
        bytes.substr(bytes.size() - 4) != "end\n")
        return false;
    Reader r(bytes.substr(kMagic.size(), bytes.size() - kMagic.size() - 4));
    Outbox o;
    qint64 doubt = 0;
    bool ok = r.changes(o.pending) && r.recordSettings(o.recordSettings) && r.number(doubt, 0, 1);
    if (ok && doubt) {
        Outbox::Doubt& d = o.doubt.emplace();
        size_t applied = 0;
        qint64 backend = 0;
        ok = r.changes(d.changes) && r.count(applied);
        for (size_t i = 0; ok && i < applied; ++i) {
            Applied& a = d.applied.emplace_back();
            ok = r.text(a.receipt) && r.number(a.version, 0, std::numeric_limits<qint64>::max());
        }
        // What the server applied is matched to the changes by position, so there is either
        // nothing or one entry for each change.
        ok = ok && r.recordSettings(d.recordSettings) &&
             r.number(d.transaction.number, 0, std::numeric_limits<qint64>::max()) &&
             r.number(backend, 0, INT32_MAX) && (d.applied.empty() || d.applied.size() == d.changes.size());
        d.transaction.backend = int(backend);
    }
    size_t unsent = 0;
    ok = ok && r.count(unsent);
    for (size_t i = 0; ok && i < unsent; ++i)
        ok = r.text(o.unsentIntakes.emplace_back());
    if (!ok || !r.atEnd())
        return false;
    outbox = std::move(o);
    return true;
}

// An empty outbox is stored as no file at all, and a file already missing counts as success.
Result<void> storeOutbox(const QString& path, const Outbox& outbox) {
    if (outbox.empty()) {
        if (const int err = os::removeFile(path); err != 0) {
            if (err != ENOENT)
                return failure(QStringLiteral("не удалось удалить файл «%1»").arg(path));
            return {};
        }
        // The removal on disk too: a file that came back after a power cut would send it all again.
        syncFolder(QFile::encodeName(QFileInfo(path).absolutePath()).toStdString());
        return {};
    }
    return replaceFile(path, encodeOutbox(outbox));
}

// No file means nothing was waiting and gives an empty optional; a file that cannot be read or
// decoded is a failure, so that waiting changes are not silently taken for none.
Result<std::optional<Outbox>> readOutbox(const QString& path) {
    const QString cannotRead = QStringLiteral("не удалось прочитать файл «%1»").arg(path);
    const int fd = openRegularFile(path);
    if (fd < 0) {
        if (errno != ENOENT)
            return failure(cannotRead);
        return std::nullopt;
    }
    const int64_t size = os::sizeOf(fd);
    std::string bytes;
    size_t got = 0;
    bool read = size >= 0 && size_t(size) <= kMaxFile;
    if (read) {
        bytes.resize(size_t(size) + 1); // one more: a file grown meanwhile shows
        read = readWhole(fd, bytes.data(), bytes.size(), got) && got <= size_t(size);
    }
    os::closeFile(fd);
    Outbox o;
    if (!read || !decodeOutbox(std::string_view(bytes.data(), got), o))
        return failure(cannotRead);
    return o;
}

// Without a complete list of what the server applied, the pending changes are returned untouched.
std::vector<Change> pendingAfterApplied(const Outbox& outbox) {
    if (!outbox.doubt || outbox.doubt->applied.size() != outbox.doubt->changes.size())
        return outbox.pending;
    const Outbox::Doubt& d = *outbox.doubt;
    std::map<std::pair<int, std::string_view>, size_t> stored; // (insert or not, number) -> doubt change
    // Inserts and other changes are kept apart in the key, so a new record and an edit with the
    // same number do not meet. The views point into outbox, which stays in place throughout.
    for (size_t i = 0; i < d.changes.size(); ++i)
        stored[{d.changes[i].kind == Change::Insert, identity(d.changes[i])}] = i;
    std::vector<Change> out;
    for (const Change& c : outbox.pending) {
        auto it = stored.find({c.kind == Change::Insert, identity(c)});
        if (it == stored.end()) {
            out.push_back(c);
            continue;
        }
        const Change& before = d.changes[it->second];
        const Applied& a = d.applied[it->second];
        if (before.kind == Change::Delete || (c.kind == before.kind && c.columns == before.columns))
            continue; // stored as it is
        // Changed again after the save in doubt: sent over what the server made of it.
        Change on = c;
        // The record is on the server by now, so inserting it again would double it. If 17 was
        // stored as 18 with version 5 and then edited here, the edit goes out as an update of 18
        // at version 5.
        if (on.kind == Change::Insert) {
            on.kind = Change::Update;
            on.columns[reg::ReceiptNo] = a.receipt;
        }
        on.receipt = a.receipt;
        on.version = a.version;
        out.push_back(std::move(on));
    }
    return out;
}

} // namespace srv
