/*
 * Checks that a file which cannot serve as SQLite, being absent or lacking a function, ends as a
 * DatabaseError that DatabaseFailure maps to ExitDatabaseUnusable, with the file and the reason in
 * its message.
 */
#include <gtest/gtest.h>

#include <string>

#include "ctl/exit_code.h"
#include "ctl/record/record_commands.h"
#include "ctl/record/sqlite_library.h"

namespace kovrel {
namespace {

TEST(SqliteLibrary, WhatCannotBeLoadedIsADatabaseFaultThatSaysWhy) {
  struct {
    const char* File;
    const char* Reason;
  } const kCases[] = {
      {"libsqlite3-not-installed.so.0", "cannot open shared object file"},
      // A library, but not SQLite: a missing function is found at the load.
      {"libc.so.6", "no function sqlite3_"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.File);
    const SqliteLoader loader(c.File);
    // The loader keeps the outcome of its one attempt, so the second pass must throw again.
    for (const bool writing : {true, false}) {
      try {
        loader.Library();
        ADD_FAILURE() << "loaded";
      } catch (const DatabaseError& error) {
        std::string message;
        EXPECT_EQ(DatabaseFailure(error, "r.db", writing, &message),
                  ExitDatabaseUnusable);
        // Searching backwards from position 0 can match only at the start.
        EXPECT_EQ(message.rfind("cannot load SQLite: ", 0), 0u) << message;
        EXPECT_NE(message.find(c.File), std::string::npos) << message;
        EXPECT_NE(message.find(c.Reason), std::string::npos) << message;
      }
    }
  }
}

}  // namespace
}  // namespace kovrel
