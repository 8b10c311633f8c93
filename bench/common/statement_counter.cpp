// A preload library for the dialog benchmarks (bench_search, bench_dialog): counts the
// statements the program sends to its store, without touching the program. Each SQLite
// statement run (its first step after a prepare or reset) and each libpq call that is a round
// trip to the server (PQexec, PQexecParams, PQprepare, PQexecPrepared and their asynchronous
// forms) adds one to a counter in the file CATALOGO_STATEMENT_COUNTER names (eight bytes,
// shared with the benchmark through mmap). Calls made from inside another counted call count
// once.
#include <dlfcn.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

std::atomic<std::uint64_t>* counter() {
  static std::atomic<std::uint64_t>* shared = []() -> std::atomic<std::uint64_t>* {
    const char* path = std::getenv("CATALOGO_STATEMENT_COUNTER");
    if (path == nullptr) return nullptr;
    const int fd = ::open(path, O_RDWR);
    if (fd < 0) return nullptr;
    void* memory = ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    return memory == MAP_FAILED ? nullptr : static_cast<std::atomic<std::uint64_t>*>(memory);
  }();
  return shared;
}

thread_local int depth = 0;

// Runs the real function, counting one statement unless inside another counted call.
template <class F>
auto counted(bool count, F&& call) {
  if (count && depth == 0) {
    if (auto* c = counter()) c->fetch_add(1, std::memory_order_relaxed);
  }
  ++depth;
  auto result = call();
  --depth;
  return result;
}

template <class T>
T real(const char* name) {
  return reinterpret_cast<T>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int sqlite3_step(sqlite3_stmt* statement) {
  static auto step = real<int (*)(sqlite3_stmt*)>("sqlite3_step");
  static auto busy = real<int (*)(sqlite3_stmt*)>("sqlite3_stmt_busy");
  return counted(busy(statement) == 0, [&] { return step(statement); });
}

PGresult* PQexec(PGconn* conn, const char* query) {
  static auto f = real<PGresult* (*)(PGconn*, const char*)>("PQexec");
  return counted(true, [&] { return f(conn, query); });
}

PGresult* PQexecParams(PGconn* conn, const char* command, int n, const Oid* types, const char* const* values,
                       const int* lengths, const int* formats, int result_format) {
  static auto f =
      real<PGresult* (*)(PGconn*, const char*, int, const Oid*, const char* const*, const int*, const int*, int)>(
          "PQexecParams");
  return counted(true, [&] { return f(conn, command, n, types, values, lengths, formats, result_format); });
}

PGresult* PQprepare(PGconn* conn, const char* name, const char* query, int n, const Oid* types) {
  static auto f = real<PGresult* (*)(PGconn*, const char*, const char*, int, const Oid*)>("PQprepare");
  return counted(true, [&] { return f(conn, name, query, n, types); });
}

PGresult* PQexecPrepared(PGconn* conn, const char* name, int n, const char* const* values, const int* lengths,
                         const int* formats, int result_format) {
  static auto f =
      real<PGresult* (*)(PGconn*, const char*, int, const char* const*, const int*, const int*, int)>("PQexecPrepared");
  return counted(true, [&] { return f(conn, name, n, values, lengths, formats, result_format); });
}

int PQsendQuery(PGconn* conn, const char* query) {
  static auto f = real<int (*)(PGconn*, const char*)>("PQsendQuery");
  return counted(true, [&] { return f(conn, query); });
}

int PQsendQueryParams(PGconn* conn, const char* command, int n, const Oid* types, const char* const* values,
                      const int* lengths, const int* formats, int result_format) {
  static auto f = real<int (*)(PGconn*, const char*, int, const Oid*, const char* const*, const int*, const int*, int)>(
      "PQsendQueryParams");
  return counted(true, [&] { return f(conn, command, n, types, values, lengths, formats, result_format); });
}

int PQsendPrepare(PGconn* conn, const char* name, const char* query, int n, const Oid* types) {
  static auto f = real<int (*)(PGconn*, const char*, const char*, int, const Oid*)>("PQsendPrepare");
  return counted(true, [&] { return f(conn, name, query, n, types); });
}

int PQsendQueryPrepared(PGconn* conn, const char* name, int n, const char* const* values, const int* lengths,
                        const int* formats, int result_format) {
  static auto f =
      real<int (*)(PGconn*, const char*, int, const char* const*, const int*, const int*, int)>("PQsendQueryPrepared");
  return counted(true, [&] { return f(conn, name, n, values, lengths, formats, result_format); });
}

}  // extern "C"
