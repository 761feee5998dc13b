// What the safe replace does alike on every system: a copy, a whole new content, and the names
// of its temporary files.
#include "core/atomicfile.h"

#include "core/bytes.h"
#include "core/osfile.h"

#include <QRegularExpression>

#include <cerrno>
#include <memory>

namespace {
constexpr size_t kChunk = 1 << 20;
} // namespace

Result<void> copyFile(const QString& from, const QString& to) {
    const int in = openRegularFile(from);
    if (in < 0)
        return failure(cannotRead(from, errno));
    const ClosesFd closer{in};
    ReplacingFile out(to);
    std::unique_ptr<char[]> chunk(new char[kChunk]);
    for (size_t got = kChunk; got == kChunk && !out.failed();) {
        if (!readWhole(in, chunk.get(), kChunk, got))
            return failure(cannotRead(from, errno));
        out.write(std::string_view(chunk.get(), got));
    }
    return out.commit();
}

Result<void> replaceFile(const QString& path, std::string_view bytes, NewFileMode newMode) {
    ReplacingFile file(path, {}, newMode);
    file.write(bytes);
    return file.commit();
}

bool isLeftoverTempName(const QString& fileName) {
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.orlakt-[A-Za-z0-9]{6}$"));
    return pattern.match(fileName).hasMatch();
}

// What both systems' writers share: the failure kept, and the writes gathered into chunks.
Result<void> ReplacingFile::check() const {
    if (m_failure)
        return failure(*m_failure);
    return {};
}

Result<void> ReplacingFile::fail(const QString& why) {
    if (!m_failure)
        m_failure = why;
    return failure(*m_failure);
}

bool ReplacingFile::flushBuffer() {
    if (m_buffer.empty())
        return true;
    if (!os::writeAll(m_fd, m_buffer.data(), m_buffer.size())) {
        const int err = errno;
        discardTemp();
        fail(err);
        return false;
    }
    m_buffer.clear();
    return true;
}

void ReplacingFile::write(std::string_view bytes) {
    if (m_failure)
        return;
    m_synced = false;
    if (inPlace()) {
        m_buffer.append(bytes); // nothing touches the file before the whole content is known
        return;
    }
    if (m_buffer.size() + bytes.size() > kChunk && !flushBuffer())
        return;
    if (bytes.size() >= kChunk) {
        if (!os::writeAll(m_fd, bytes.data(), bytes.size())) {
            const int err = errno;
            discardTemp();
            fail(err);
        }
        return;
    }
    m_buffer.append(bytes);
}
