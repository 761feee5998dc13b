// Writes through QSaveFile.
#include "core/atomicfile.h"

#include "core/convert.h"

#include <QSaveFile>

namespace {
constexpr size_t kChunk = 1 << 20;

QString describe(const QSaveFile& file) {
    QString reason = file.errorString();
    if (reason.isEmpty())
        reason = QStringLiteral("File access denied");
    return reason;
}
} // namespace

ReplacingFile::ReplacingFile(const QString& path) : m_file(std::make_unique<QSaveFile>(path)) {
    if (!m_file->open(QIODevice::WriteOnly))
        throw AppError(describe(*m_file));
    m_buffer.reserve(kChunk);
}

ReplacingFile::~ReplacingFile() {
    if (m_file && m_file->isOpen())
        m_file->cancelWriting();
}

void ReplacingFile::flushBuffer() {
    if (m_buffer.empty())
        return;
    const qint64 n = m_file->write(m_buffer.data(), qint64(m_buffer.size()));
    if (n != qint64(m_buffer.size())) {
        const QString reason = describe(*m_file);
        m_file->cancelWriting();
        throw AppError(reason);
    }
    m_buffer.clear();
}

void ReplacingFile::write(std::string_view bytes) {
    if (m_buffer.size() + bytes.size() > kChunk)
        flushBuffer();
    if (bytes.size() >= kChunk) {
        m_buffer.assign(bytes);
        flushBuffer();
        return;
    }
    m_buffer.append(bytes);
}

void ReplacingFile::commit() {
    flushBuffer();
    if (!m_file->flush() || !m_file->commit()) {
        const QString reason = describe(*m_file);
        throw AppError(reason);
    }
}

void replaceFile(const QString& path, std::string_view bytes) {
    ReplacingFile file(path);
    file.write(bytes);
    file.commit();
}
