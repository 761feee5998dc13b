// Loading libpq at run time.
#define ORLAKT_LIBPQ_LOADER // the names below are the library's own
#include "server/libpq.h"

#include "core/osfile.h"

#include <QtGlobal>

#include <string>

namespace srv::pq {

namespace {

// Fills a table of function pointers from libpq, loaded at run time. functions() calls load()
// once, which looks up each name through find(); a missing library or function ends the program,
// so no caller meets a null pointer.
template <typename F>
void find(void* library, const std::string& file, const char* name, F& function) {
    function = reinterpret_cast<F>(os::symbolOf(library, name));
    if (!function)
        qFatal("Orlakt: %s has no %s; reinstall the package libpq5", file.c_str(), name);
}

Functions load() {
    // The library by its ABI version, as Qt's PostgreSQL driver links it.
    std::string file, error;
    void* library = os::loadLibrary("pq", 5, file, error);
    if (!library)
        qFatal("Orlakt: %s cannot be loaded (%s); install the package libpq5", file.c_str(), error.c_str());
    Functions f{};
// One name serves as the looked-up text and as the member. The header's redirecting macros must be
// off here, or the names would expand into calls of functions().
#define ORLAKT_FIND(name) find(library, file, #name, f.name)
    ORLAKT_FIND(PQclear);
    ORLAKT_FIND(PQconnectdbParams);
    ORLAKT_FIND(PQerrorMessage);
    ORLAKT_FIND(PQexec);
    ORLAKT_FIND(PQexecParams);
    ORLAKT_FIND(PQfinish);
    ORLAKT_FIND(PQfreemem);
    ORLAKT_FIND(PQgetCopyData);
    ORLAKT_FIND(PQgetResult);
    ORLAKT_FIND(PQgetlength);
    ORLAKT_FIND(PQgetvalue);
    ORLAKT_FIND(PQnfields);
    ORLAKT_FIND(PQntuples);
    ORLAKT_FIND(PQresultErrorMessage);
    ORLAKT_FIND(PQresultStatus);
    ORLAKT_FIND(PQstatus);
#undef ORLAKT_FIND
    return f;
}

} // namespace

const Functions& functions() {
    // A static local is initialised once, even when several threads arrive together.
    static const Functions f = load();
    return f;
}

} // namespace srv::pq
