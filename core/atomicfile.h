// Whole-file writes that never leave a damaged file behind: a temporary file beside the target
// is written, flushed and only then put in its place.
#pragma once

#include <QString>
#include <memory>
#include <string_view>

class QSaveFile;

class ReplacingFile {
public:
    // Raises AppError with the system's message when the temporary file cannot be made.
    explicit ReplacingFile(const QString& path);
    ~ReplacingFile(); // without commit() the target stays as it was
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void write(std::string_view bytes); // buffered; raises AppError on failure
    void commit();                      // flushes and replaces the target; raises AppError on failure

private:
    void flushBuffer();
    std::unique_ptr<QSaveFile> m_file;
    std::string m_buffer;
};

// Writes `bytes` as the whole new content of `path`.
void replaceFile(const QString& path, std::string_view bytes);
