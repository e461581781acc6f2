// Where the recording lives when --db names no file: one per user, and one
// for the system that a recorder run as root (a service) keeps.
#ifndef KOVREL_CTL_RECORD_DB_LOCATION_H_
#define KOVREL_CTL_RECORD_DB_LOCATION_H_

#include <string>

namespace kovrel {

/// Linux: $XDG_STATE_HOME/kovrel/record.db, or ~/.local/state/kovrel/
/// record.db. Windows: %LOCALAPPDATA%\Kovrel\record.db. UTF-8; empty when
/// the environment names no home.
std::string UserDatabase();
/// Linux: /var/lib/kovrel/record.db. Windows: %ProgramData%\Kovrel\record.db.
std::string SystemDatabase();
/// Whether the recorder keeps the system's database by default: root on
/// Linux; never on Windows.
bool RecordsForSystem();

/// A file name from the command line, as SQLite takes it (UTF-8): the
/// bytes as they are on Linux, decoded from the ANSI code page on Windows.
std::string DatabaseFileName(const std::string& given);

/// The file `record` writes: --db, else the system's for root, else the
/// user's.
std::string RecordDatabase(const std::string& given);
/// The file usage, events and history read: --db, else the user's when it
/// is there, else the system's.
std::string ReadDatabase(const std::string& given);

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORD_DB_LOCATION_H_
