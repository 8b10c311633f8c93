// The catalogue's own lock file, told apart from one put in its place: the identity (device
// and inode) of each table's lock file and of the database file is kept in the database, in
// the table catalogo_lock_files. Relies on RecordLocks for the identity and the presence
// lock, and on the database for one write transaction when the record changes.
#pragma once

#include <string>

#include "platform/store/sqlite/database.h"
#include "platform/store/sqlite/record_locks.h"

namespace catalogo::sqlite {

// The database file's identity ({0, 0} when it cannot be read).
FileIdentity database_identity(const Database& database);

// Records `locks`' file as the table's lock file when there is no record yet, when the
// record is of another database file (a copy, a restored backup), or when the file it names
// is no longer in use by any session of this database (its presence in /proc/locks). REQUIRES: a database
// this user may write. Throws LockFileError (ESTALE) when the record names another lock
// file that sessions still hold (this one was put in its place while they work); Failure
// from SQLite.
void adopt_lock_file(Database& database, const std::string& table_name, const RecordLocks& locks);

}  // namespace catalogo::sqlite
