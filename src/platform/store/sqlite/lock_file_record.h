// The catalogue's own lock file, told apart from one put in its place: the identity (device
// and inode) of each table's lock file and of the database file is kept in the database, in
// the table catalogo_lock_files. Relies on RecordLocks for the identity and the presence
// lock, and on the database for one write transaction when the record changes.
#pragma once

#include <functional>
#include <string>

#include "platform/store/sqlite/database.h"
#include "platform/store/sqlite/record_locks.h"

namespace catalogo::sqlite {

// Records `locks`' file as the table's lock file when there is no record yet, when the
// record is of another database file (a copy, a restored backup), or when the file it names
// is no longer in use by anyone (`in_use`, /proc/locks by default). REQUIRES: a database
// this user may write. Throws std::system_error (ESTALE) when the record names another lock
// file that sessions still hold (this one was put in its place while they work); Failure
// from SQLite.
void adopt_lock_file(
    Database& database, const std::string& table_name, const RecordLocks& locks,
    const std::function<bool(const FileIdentity&)>& in_use = [](const FileIdentity& file) {
      return file_in_use(file);
    });

}  // namespace catalogo::sqlite
