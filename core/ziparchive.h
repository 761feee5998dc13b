// A zip archive as the Office file formats hold their parts: every entry deflated, written front to
// back. A large entry is deflated in pieces, each a raw deflate stream of its own ended by a full
// flush (the last by the stream's end), so that the pieces are made in parallel and, joined, are one
// stream; its checksum and sizes then follow it in a data descriptor. No ZIP64: an archive past
// 4 GiB does not fit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct z_stream_s;

namespace zip {

// The plain bytes' checksum as zip keeps it (CRC-32), and that of two runs joined.
uint32_t crcOf(std::string_view plain, uint32_t crc = 0);
uint32_t crcJoined(uint32_t first, uint32_t second, uint64_t secondSize);

// A piece of a deflated entry: the deflated bytes, and the size and checksum of the plain ones.
struct Piece {
    std::string packed;
    uint64_t plainSize = 0;
    uint32_t crc = 0;
};

// Deflates pieces, one at a time, at a zlib level (1 fastest to 9 smallest). One per thread.
class Deflater {
public:
    explicit Deflater(int level);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    // `plain` deflated into `piece` (its packed bytes replaced), ended for what follows it, or, when
    // `last`, as the stream's end. Throws std::bad_alloc where zlib finds no memory.
    void deflate(std::string_view plain, bool last, Piece& piece);

private:
    z_stream_s* m_z;
    std::string m_out; // the piece being made
};

// The archive's own bytes: each entry's header, its descriptor, the directory at the end. The
// caller writes them, and a streamed entry's pieces between them, in the order made.
class Archive {
public:
    // A whole entry: its header and its bytes deflated.
    void add(std::string& out, std::string_view name, std::string_view plain);
    // An entry written as pieces: its header here, then each piece's packed bytes as counted by
    // piece(), then end() its descriptor.
    void begin(std::string& out, std::string_view name);
    void piece(const Piece& piece);
    void end(std::string& out);
    // The directory and its end record: the archive is complete.
    void finish(std::string& out);
    // False once a size or a place in the archive has gone past what an archive without ZIP64 holds.
    bool fits() const { return m_fits; }
    // Bytes of the archive so far.
    uint64_t size() const { return m_size; }

    // A piece of a streamed entry as counted: its packed and plain sizes and the plain bytes' checksum.
    struct Counted {
        uint64_t packedSize = 0;
        uint64_t plainSize = 0;
        uint32_t crc = 0;
    };
    struct Entry {
        std::string name;
        uint64_t at = 0; // its header's place in the archive
        uint64_t packedSize = 0;
        uint64_t plainSize = 0;
        uint32_t crc = 0;
        std::vector<Counted> pieces; // a streamed entry's
        bool streamed = false;
    };
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    friend bool readsBack(int, uint64_t, const Archive&, std::string_view, std::string_view,
                          const std::function<bool(uint64_t)>&);
    void header(std::string& out, const Entry& e);
    void grew(uint64_t bytes);
    std::vector<Entry> m_entries;
    uint64_t m_size = 0;
    bool m_fits = true;
};

// The archive `archive` made, read back from the file `fd` of `fileSize` bytes: its end record and
// directory where they belong and as made, each entry's header in place, and every entry inflating
// to its size and checksum, a streamed one piece by piece in parallel, the entry `last` ending with
// `ending`. `step(plainBytes)` is told of each part read and returns false to stop. Gives false at
// the first difference, or when stopped.
bool readsBack(int fd, uint64_t fileSize, const Archive& archive, std::string_view last, std::string_view ending,
               const std::function<bool(uint64_t)>& step);

} // namespace zip
