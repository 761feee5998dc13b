// What the safe replace does alike on every system: a copy, a whole new content, and the names
// of its temporary files.
#include "core/atomicfile.h"

#include "core/bytes.h"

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
