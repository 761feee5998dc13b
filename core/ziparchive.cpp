// The zip archive's headers and directory by the format's tables, its data deflated by zlib.
#include "core/ziparchive.h"

#include "core/osfile.h"
#include "core/parallel.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <zlib.h>

namespace zip {
namespace {

// Builds a deflated zip archive in strings the caller writes out, and afterwards checks the
// written file against the same records. Archive keeps an entry list and a running size, which
// gives each header its offset and the directory its place. An entry comes from add() at once, or
// from begin(), piece() for each piece in stream order, and end(); finish() comes last. Deflater
// makes pieces that lean on nothing before them, so readsBack() can inflate each alone on several
// threads. Sizes past 32 bits only clear fits(), which the caller has to ask.
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kDescriptorSignature = 0x08074b50;
constexpr uint32_t kDirectorySignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint16_t kVersion = 20;           // 2.0: deflate
constexpr uint16_t kHasDescriptor = 0x0008; // checksum and sizes follow the data
constexpr uint16_t kDeflated = 8;
constexpr uint16_t kTime = 0;           // 00:00:00
// The day sits in bits 0 to 4, the month in bits 5 to 8 and the years since 1980 above them, so
// this is 33.
constexpr uint16_t kDate = 1 << 5 | 1;  // 1 January 1980: the archive is the same for the same sheet
constexpr size_t kLocalSize = 30;       // a local header before its name
constexpr uint64_t kMost = 0xFFFFFFFFu; // a size or a place without ZIP64

// Low byte first: kVersion, 20, goes out as 14 00 in hex. Higher bits are dropped, so 65537 would
// go out as 1.
void put16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8 & 0xFF);
}
void put32(std::string& out, uint64_t v) {
    put16(out, uint32_t(v & 0xFFFF));
    put16(out, uint32_t(v >> 16 & 0xFFFF));
}

// A read may give fewer bytes than asked, so it goes on from where the last one stopped. An error
// and the end of the file both give false; a size of 0 reads nothing and gives true.
bool readAt(int fd, char* to, size_t size, uint64_t at) {
    while (size > 0) {
        const int64_t n = os::readAt(fd, to, size, int64_t(at));
        if (n <= 0)
            return false;
        to += n;
        size -= size_t(n);
        at += uint64_t(n);
    }
    return true;
}

// The file's bytes at `at` are `expected`.
bool readsAs(int fd, uint64_t at, std::string_view expected, std::string& buffer) {
    buffer.resize(expected.size());
    return readAt(fd, buffer.data(), buffer.size(), at) && std::string_view(buffer) == expected;
}

// Inflates raw deflate data, a piece or a whole stream at a time.
class Inflater {
public:
    Inflater() {
        // Negative window bits mean raw deflate, with no zlib header or checksum, which is why
        // inflates() sums the plain bytes itself.
        if (inflateInit2(&m_z, -MAX_WBITS) != Z_OK)
            throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&m_z); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // `packed` inflates, all of it, to exactly `plainSize` bytes summing to `crc`, ending the stream
    // just there when `last` and not ending it otherwise; `tail` gets the last `keep` plain bytes.
    bool inflates(std::string_view packed, uint64_t plainSize, uint32_t crc, bool last, std::string& tail,
                  size_t keep) {
        // The reset also forgets the plain bytes of the part before, so a piece that refers back
        // past its own start fails here.
        if (inflateReset(&m_z) != Z_OK)
            return false;
        tail.clear();
        m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
        uint64_t left = packed.size();
        uint64_t made = 0;
        uLong sum = crc32(0, nullptr, 0);
        int status = Z_OK;
        while (status == Z_OK) {
            // zlib counts its input in 32 bits, so a longer part is offered in portions; next_in
            // moves on by itself, and left holds what is still unread.
            const uInt in = uInt(std::min<uint64_t>(left, UINT_MAX));
            m_z.avail_in = in;
            m_z.next_out = m_out.get();
            m_z.avail_out = kOut;
            status = inflate(&m_z, Z_SYNC_FLUSH);
            const uInt consumed = in - m_z.avail_in;
            left -= consumed;
            const size_t got = kOut - m_z.avail_out;
            sum = crc32_z(sum, m_out.get(), got);
            made += got;
            if (keep > 0) {
                // With keep at 5 and 5 bytes held, a round giving 3 makes 8 and the first 3 are
                // erased; a round giving 262144 appends only its last 5.
                tail.append(reinterpret_cast<const char*>(m_out.get()) + (got > keep ? got - keep : 0),
                            std::min(got, keep));
                if (tail.size() > keep)
                    tail.erase(0, tail.size() - keep);
            }
            if (status == Z_BUF_ERROR && consumed == 0 && got == 0)
                break; // nothing more to give: all of it read (a piece ended by its flush), or cut short
            if (status == Z_BUF_ERROR)
                status = Z_OK;
        }
        const bool ended = status == Z_STREAM_END;
        if (status != Z_BUF_ERROR && !ended)
            return false;
        // A stream end inside a middle piece would cut the joined stream short, hence ended ==
        // last. Bytes after the stream's end show up as left above 0.
        return ended == last && left == 0 && m_z.avail_in == 0 && made == plainSize && uint32_t(sum) == crc;
    }

private:
    static constexpr uInt kOut = 1 << 18;
    z_stream m_z{};
    std::unique_ptr<Bytef[]> m_out{new Bytef[kOut]};
};

} // namespace

// Passing an earlier result as `crc` carries on from it: the sum of "ab" is crcOf("b",
// crcOf("a")).
uint32_t crcOf(std::string_view plain, uint32_t crc) {
    return uint32_t(crc32_z(crc, reinterpret_cast<const Bytef*>(plain.data()), plain.size()));
}

// Needs no data, only the second run's length, because the first sum has to be moved past that
// many bytes. The order of the two matters.
uint32_t crcJoined(uint32_t first, uint32_t second, uint64_t secondSize) {
    return uint32_t(crc32_combine(first, second, z_off_t(secondSize)));
}

Deflater::Deflater(int level) : m_z(new z_stream{}) {
    if (deflateInit2(m_z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        // The destructor does not run for a constructor that throws, so the stream is freed here.
        delete m_z;
        throw std::bad_alloc();
    }
}

Deflater::~Deflater() {
    deflateEnd(m_z);
    delete m_z;
}

void Deflater::deflate(std::string_view plain, bool last, Piece& piece) {
    // Keeps zlib's memory and level but drops its history, so one Deflater can take pieces that do
    // not follow one another.
    if (deflateReset(m_z) != Z_OK)
        throw std::bad_alloc();
    // Room for all of it at once, the flush's empty block included, more only if zlib asks; made
    // here and copied out at its size, so a piece holds no more than its bytes.
    std::string& out = m_out;
    out.resize(std::max<size_t>(out.size(), deflateBound(m_z, uLong(plain.size())) + 64));
    m_z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    // A 32-bit count: `plain` has to be shorter than 4 GiB.
    m_z->avail_in = uInt(plain.size());
    size_t made = 0;
    for (;;) {
        // Set anew each round, since the resize below may have moved the buffer.
        m_z->next_out = reinterpret_cast<Bytef*>(out.data() + made);
        m_z->avail_out = uInt(out.size() - made);
        // A full flush ends on a byte boundary and clears the history, so pieces can be joined by
        // plain concatenation and still be inflated separately.
        const int status = ::deflate(m_z, last ? Z_FINISH : Z_FULL_FLUSH);
        made = out.size() - m_z->avail_out;
        // For a flush, Z_OK with no room left may mean output is still waiting, so it counts as
        // done only with room to spare.
        if (status == Z_STREAM_END || (!last && status == Z_OK && m_z->avail_out > 0 && m_z->avail_in == 0))
            break;
        if (status != Z_OK && status != Z_BUF_ERROR)
            throw std::bad_alloc();
        out.resize(out.size() * 2);
    }
    piece.packed.assign(out.data(), made);
    piece.plainSize = plain.size();
    piece.crc = crcOf(plain);
}

// m_fits never turns true again, while m_size goes on counting in 64 bits.
void Archive::grew(uint64_t bytes) {
    m_size += bytes;
    if (m_size > kMost)
        m_fits = false;
}

// readsBack() calls this again with the finished entry, so the bytes may depend on nothing but
// `e`. A streamed entry keeps its zeros even then, as its sums were unknown when the header was
// written. The fixed part has to stay kLocalSize, 30 bytes.
void Archive::header(std::string& out, const Entry& e) {
    put32(out, kLocalSignature);
    put16(out, kVersion);
    put16(out, e.streamed ? kHasDescriptor : 0);
    put16(out, kDeflated);
    put16(out, kTime);
    put16(out, kDate);
    put32(out, e.streamed ? 0 : e.crc);
    put32(out, e.streamed ? 0 : e.packedSize);
    put32(out, e.streamed ? 0 : e.plainSize);
    put16(out, uint32_t(e.name.size()));
    put16(out, 0); // no extra field
    out += e.name;
}

void Archive::add(std::string& out, std::string_view name, std::string_view plain) {
    Deflater deflater(Z_DEFAULT_COMPRESSION);
    Piece piece;
    deflater.deflate(plain, true, piece);
    Entry e;
    e.name = name;
    // Taken before grew() counts this entry, so it is the header's own offset.
    e.at = m_size;
    e.packedSize = piece.packed.size();
    e.plainSize = piece.plainSize;
    e.crc = piece.crc;
    const size_t start = out.size();
    header(out, e);
    out += piece.packed;
    grew(out.size() - start);
    if (e.plainSize > kMost)
        m_fits = false;
    m_entries.push_back(std::move(e));
}

void Archive::begin(std::string& out, std::string_view name) {
    Entry e;
    e.name = name;
    e.at = m_size;
    e.streamed = true;
    const size_t start = out.size();
    header(out, e);
    grew(out.size() - start);
    m_entries.push_back(std::move(e));
}

// Writes nothing: the caller writes the packed bytes, and they are counted here. Works on the
// entry begun last, so no other entry may be started before end().
void Archive::piece(const Piece& piece) {
    Entry& e = m_entries.back();
    e.crc = e.pieces.empty() ? piece.crc : crcJoined(e.crc, piece.crc, piece.plainSize);
    e.packedSize += piece.packed.size();
    e.plainSize += piece.plainSize;
    e.pieces.push_back(Counted{piece.packed.size(), piece.plainSize, piece.crc});
    grew(piece.packed.size());
    // Checked apart from the archive's size, since well-packing text can pass 4 GiB plain while
    // its packed bytes stay far below.
    if (e.plainSize > kMost)
        m_fits = false;
}

void Archive::end(std::string& out) {
    const Entry& e = m_entries.back();
    const size_t start = out.size();
    put32(out, kDescriptorSignature);
    put32(out, e.crc);
    put32(out, e.packedSize);
    put32(out, e.plainSize);
    grew(out.size() - start);
}

// Each entry takes 46 bytes and its name, and the end record 22: one entry with a five-letter name
// makes 51 + 22 = 73 bytes.
void Archive::finish(std::string& out) {
    const uint64_t directoryAt = m_size;
    const size_t start = out.size();
    for (const Entry& e : m_entries) {
        put32(out, kDirectorySignature);
        put16(out, kVersion); // made by: MS-DOS, 2.0
        put16(out, kVersion);
        put16(out, e.streamed ? kHasDescriptor : 0);
        put16(out, kDeflated);
        put16(out, kTime);
        put16(out, kDate);
        // Real values for streamed entries too, unlike in their headers.
        put32(out, e.crc);
        put32(out, e.packedSize);
        put32(out, e.plainSize);
        put16(out, uint32_t(e.name.size()));
        put16(out, 0); // extra field
        put16(out, 0); // comment
        put16(out, 0); // disk
        put16(out, 0); // internal attributes
        put32(out, 0); // external attributes
        put32(out, e.at);
        out += e.name;
    }
    // Taken before the end record is appended, which is not part of the directory.
    const uint64_t directorySize = out.size() - start;
    put32(out, kEndSignature);
    put16(out, 0); // this disk
    put16(out, 0); // the directory's disk
    put16(out, uint32_t(m_entries.size()));
    put16(out, uint32_t(m_entries.size()));
    put32(out, directorySize);
    put32(out, directoryAt);
    put16(out, 0); // no comment
    grew(out.size() - start);
    if (m_entries.size() > 0xFFFF)
        m_fits = false;
}

// Compares the archive's own bytes first, on one thread, and inflates the data only if they match.
// `step` is called from several threads at once, so it has to allow that.
bool readsBack(int fd, uint64_t fileSize, const Archive& archive, std::string_view last, std::string_view ending,
               const std::function<bool(uint64_t)>& step) {
    if (fileSize != archive.size() || !archive.fits())
        return false;
    // The headers, descriptors and directory as they were made, byte for byte.
    Archive again;
    std::string expected, buffer;
    uint64_t at = 0;
    for (const Archive::Entry& e : archive.entries()) {
        expected.clear();
        again.header(expected, e);
        if (e.at != at || !readsAs(fd, at, expected, buffer))
            return false;
        at += expected.size() + e.packedSize;
        if (e.streamed) {
            expected.clear();
            put32(expected, kDescriptorSignature);
            put32(expected, e.crc);
            put32(expected, e.packedSize);
            put32(expected, e.plainSize);
            if (!readsAs(fd, at, expected, buffer))
                return false;
            at += expected.size();
        }
    }
    // finish() works from the entries and the size alone, so with both set it makes the same
    // directory at the same offset.
    again.m_entries = archive.entries();
    again.m_size = at;
    expected.clear();
    again.finish(expected);
    if (at + expected.size() != fileSize || !readsAs(fd, at, expected, buffer))
        return false;

    // The data: each piece of each entry inflated on its own, in parallel.
    struct Part {
        uint64_t at;
        const Archive::Counted* counted;
        bool last;
        bool checksEnding;
    };
    std::vector<Part> parts;
    std::vector<Archive::Counted> wholes; // the entries written at once, as one piece each
    // Parts point into this vector; without the reserve, growing it would leave them dangling.
    wholes.reserve(archive.entries().size());
    for (const Archive::Entry& e : archive.entries()) {
        // A header at 0 with an 11-letter name puts the data at 0 + 30 + 11 = 41.
        uint64_t dataAt = e.at + kLocalSize + e.name.size();
        if (!e.streamed) {
            wholes.push_back(Archive::Counted{e.packedSize, e.plainSize, e.crc});
            parts.push_back(Part{dataAt, &wholes.back(), true, e.name == last});
            continue;
        }
        for (size_t i = 0; i < e.pieces.size(); ++i) {
            const bool isLast = i + 1 == e.pieces.size();
            // Only the last piece is compared with `ending`, which therefore has to lie wholly
            // inside that piece.
            parts.push_back(Part{dataAt, &e.pieces[i], isLast, isLast && e.name == last});
            dataAt += e.pieces[i].packedSize;
        }
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> good{true};
    const size_t threads = par::partsFor(parts.size(), 1, 8);
    par::runInParallel(threads, [&](size_t) {
        try {
            Inflater inflater;
            std::string packed, tail;
            // Each thread takes the next untaken part. After a failure or a stop no new part is
            // begun, but those under way run to their end.
            for (size_t i; good.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < parts.size();) {
                const Part& p = parts[i];
                packed.resize(size_t(p.counted->packedSize));
                const bool whole = readAt(fd, packed.data(), packed.size(), p.at) &&
                                   inflater.inflates(packed, p.counted->plainSize, p.counted->crc, p.last, tail,
                                                     p.checksEnding ? ending.size() : 0) &&
                                   (!p.checksEnding || tail == ending);
                if (!whole || !step(p.counted->plainSize))
                    good.store(false);
            }
        } catch (...) {
            // Running out of memory, or a throw from `step`, counts as a failed check and does not
            // leave the thread's function.
            good.store(false);
        }
    });
    return good.load();
}

} // namespace zip
