// libpq, SQLite, zint, zlib and tl::expected, linked for Windows.
#include <cstdio>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <string>
#include <tl/expected.hpp>
#include <zint.h>
#include <zlib.h>

// Returns the sum as the value, or SQLite's message as the error. The file at path is kept between
// runs, yet a good run gives 41 + 1 = 42 each time, because the table is emptied before the two
// inserts.
static tl::expected<int, std::string> sqliteRoundTrip(const char* path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path, &db) != SQLITE_OK)
        return tl::unexpected(std::string("open: ") + sqlite3_errmsg(db));
    char* error = nullptr;
    int rc = sqlite3_exec(db,
                          "create table if not exists t(n integer); delete from t;"
                          "insert into t values (41), (1);",
                          nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The message is copied first because sqlite3_free releases the buffer that error points
        // to.
        std::string why = error;
        sqlite3_free(error);
        sqlite3_close(db);
        return tl::unexpected(why);
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select sum(n) from t", -1, &st, nullptr);
    sqlite3_step(st);
    // The column has to be read before the statement is finalized, and an unfinalized statement
    // would make sqlite3_close refuse with SQLITE_BUSY.
    const int sum = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return sum;
}

int main(int argc, char** argv) {
    // The directory must already exist: SQLite creates the database file but not its folders.
    const std::string dir = argc > 1 ? argv[1] : ".";
    std::printf("libpq %d, thread-safe %d\n", PQlibVersion(), PQisthreadsafe());
    // No server: the failure must be libpq's own words, not a crash.
    PGconn* conn = PQconnectdb("host=127.0.0.1 port=1 connect_timeout=2 sslmode=prefer");
    std::printf("libpq connect: %s", PQerrorMessage(conn));
    // A failed connection still owns memory, so it needs PQfinish, and only after its error text
    // is printed.
    PQfinish(conn);
    std::printf("sqlite %s: ", sqlite3_libversion());
    const auto sum = sqliteRoundTrip((dir + "/probe.sqlite").c_str());
    std::printf("%s\n", sum ? std::to_string(*sum).c_str() : sum.error().c_str());
    // A Code 128 of a receipt number, encoded in memory: its bars and spaces.
    zint_symbol* code = ZBarcode_Create();
    code->symbology = BARCODE_CODE128;
    const unsigned char number[] = "301";
    const int encoded = ZBarcode_Encode(code, number, 3);
    std::printf("zint %d: code 128 of 301, %d modules wide (%d)\n", ZBarcode_Version(), code->width, encoded);
    ZBarcode_Delete(code);
    std::printf("zlib %s\n", zlibVersion());
    // Only the SQLite sum decides the exit code; the connection and encoding results are just
    // printed.
    return sum && *sum == 42 ? 0 : 1;
}
