// Test helpers that need no window: Windows-1251 literals, register records built by hand, and a
// real failure half-way through a file.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// The system's file-size limit (setrlimit); Windows has none, and FileSizeLimit does nothing there.
#ifdef _WIN32
using rlim_t = unsigned long long;
constexpr rlim_t RLIM_INFINITY = ~rlim_t(0);
#else
#include <sys/resource.h>
#endif

// UTF-8 literal to Windows-1251 bytes.
std::string w(const char* utf8);
QByteArray wb(const char* utf8);

// One 1128-byte record built field by field from the file's table: texts at offset 51*i
// (length byte first), the next receipt number at 1124.
QByteArray recordBytes(const std::vector<std::string>& fields22, int32_t nextReceiptNo);
// Stores `v` at `at` in the files' byte order (least significant byte first).
void put32(QByteArray& bytes, int at, uint32_t v);

// One 44-byte "font.dat" description laid out as the file's table says; `fill` goes into the bytes that
// carry no meaning (past the name, the padding).
QByteArray fontDescription(uint32_t handle, int32_t height, uchar pitch, uchar style, uchar charset,
                           const QByteArray& name, char fill = 0, int lengthByte = -1);
// The 144-byte "font.dat": the register's, the warranty card's and the receipt's description, then three
// colour values.
QByteArray fontFileBytes(const QByteArray& grid, const QByteArray& warranty, const QByteArray& receipt, uint32_t c0,
                         uint32_t c1, uint32_t c2);

// The record's fields (register/columns.h) of a register row given by its columns and the record settings.
std::vector<std::string> fieldsOf(const std::vector<std::string>& columns17, const std::string& firm = {},
                                  const std::string& master = {}, const std::string& contact = {},
                                  const std::string& heading = {}, const std::string& currency = {});

// A register of one record: receipt 1 of "Иванов", not ready, the next receipt number 2.
QByteArray oneRecordRegister();

// The 17 columns of a typical register row, Windows-1251, with the texts given.
std::vector<std::string> registerRow(const char* no, const char* name, const char* readiness = "-",
                                     const char* issued = "", const char* warranty = "", const char* work = "");

// The 17 columns of register row `no`: the receipt number `no`, every other column a text of its own
// ("к<column>-<no>", Windows-1251), so that a column left behind when rows move shows.
std::vector<std::string> distinctRow(int no);

// A register of the records distinctRow(n) of `numbers`, in that order, each carrying the counter `next`.
QByteArray fileOf(const std::vector<int>& numbers, int next);

// The history journal's rows as the database at `path` holds them, in the order they were written:
// time, user, computer, receipt, action, field, before, after.
std::vector<QStringList> storedRows(const QString& path);

// A register file with every byte that carries no meaning (field tails past their length, the two
// zero bytes before the counter) set to 0, so that files written by different runs compare equal.
QByteArray meaningful(QByteArray registerFile);

// The resident memory of this process, in bytes.
double residentBytes();

// A file's permission bits (its own, a link not followed); -1 when it cannot be looked at.
mode_t modeOf(const QString& path);
// Sets them, or ends the test program.
void chmodPath(const QString& path, mode_t mode);
// The process's file-creation mask for a test's length.
struct Umask {
    mode_t old;
    explicit Umask(mode_t mask);
    ~Umask();
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;
};

// Ends writes of this process past `bytes` per file, without the signal that would kill it: a real
// failure half-way through a file, also for root, whom read-only permissions do not stop.
// On a system without such a limit (haveFileSizeLimit() false) the writes go on.
bool haveFileSizeLimit();
struct FileSizeLimit {
    rlim_t oldCurrent = 0;
    rlim_t oldMaximum = 0;
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};
