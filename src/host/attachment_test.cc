#include "host/attachment.h"

#include <gtest/gtest.h>

#include <utility>

#include "testing/checked.h"

namespace kovrel {
namespace {

using Log = std::vector<std::string>;

/// The mapping operations as the attach tests hold them: a view mapped with
/// another right than its open asked for is misuse too.
struct ExactMapping : CheckedMapping {
  ExactMapping() { exact_rights = true; }
};

std::vector<std::string> Names(const std::vector<AttachTry>& tries) {
  std::vector<std::string> names;
  for (const AttachTry& t : tries) {
    names.push_back(t.ObjectName + " " + AccessModeName(t.Asked) + " " +
                    MappingOutcomeText(t.Outcome));
  }
  return names;
}

TEST(AttachInterfaceTest, SuffixIsTrimmedOfBlankBytesOnlyAndKept) {
  const struct {
    std::string suffix;
    std::string trimmed;
  } kCases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {" 7\t", "7"},
      {"a b", "a b"},
      {std::string("\x01x\x7f\x20", 4), "x\x7f"},
      {"Ab", "Ab"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.suffix);
    ExactMapping api;
    api.AddAll("Global\\BRAMLINK_IO" + c.trimmed);
    const Attachment attachment = AttachInterface(api, c.suffix);
    EXPECT_EQ(AccessMode::All, attachment.mode());
    EXPECT_EQ(c.trimmed, attachment.suffix());
    EXPECT_EQ("Global\\BRAMLINK_IO" + c.trimmed, attachment.object_name());
    EXPECT_EQ(Log({"open Global\\BRAMLINK_IO" + c.trimmed + " ALL", "map ALL"}),
              api.log);
  }
}

TEST(AttachInterfaceTest, TriesSixTimesInOrderWhenNothingExists) {
  const Log opens = {
      "open Global\\BRAMLINK_IO5 ALL",  "open Global\\BRAMLINK_IO5 WRITE",
      "open Global\\BRAMLINK_IO5 READ", "open BRAMLINK_IO5 ALL",
      "open BRAMLINK_IO5 WRITE",        "open BRAMLINK_IO5 READ",
  };
  // The console's attach makes its tries and nothing else, even where the
  // reason of a failure would take calls of its own.
  ExactMapping api;
  api.reasons_on_request = true;
  {
    const Attachment attachment = AttachInterface(api, " 5 ");
    EXPECT_EQ(AccessMode::None, attachment.mode());
    EXPECT_FALSE(attachment.held());
    EXPECT_EQ(nullptr, attachment.view());
    EXPECT_EQ("5", attachment.suffix());
    EXPECT_EQ("", attachment.object_name());
  }
  EXPECT_EQ(opens, api.log);  // nothing held, nothing released

  // A caller that shows the tries has each failure diagnosed in turn.
  api.log.clear();
  std::vector<AttachTry> tries;
  AttachInterface(api, " 5 ", ViewRights::AsGranted, &tries);
  Log diagnosed;
  for (const std::string& open : opens) {
    diagnosed.push_back(open);
    diagnosed.push_back("diagnose" + open.substr(4));
  }
  EXPECT_EQ(diagnosed, api.log);
  EXPECT_EQ(Log({"Global\\BRAMLINK_IO5 ALL no such object",
                 "Global\\BRAMLINK_IO5 WRITE no such object",
                 "Global\\BRAMLINK_IO5 READ no such object",
                 "BRAMLINK_IO5 ALL no such object",
                 "BRAMLINK_IO5 WRITE no such object",
                 "BRAMLINK_IO5 READ no such object"}),
            Names(tries));
}

TEST(AttachInterfaceTest, StrongestGrantedRightWinsAndGlobalBeatsLocal) {
  const std::vector<MappingAccess> all = {
      MappingAccess::All, MappingAccess::Write, MappingAccess::Read};
  const struct {
    const char* what;
    std::vector<MappingAccess> global, local;
    AccessMode mode;
    const char* object;
    std::size_t tries;
  } kCases[] = {
      {"local only", {}, all, AccessMode::All, "BRAMLINK_IO9", 4},
      {"global read, local all",
       {MappingAccess::Read},
       all,
       AccessMode::Read,
       "Global\\BRAMLINK_IO9",
       3},
      {"global write",
       {MappingAccess::Write, MappingAccess::Read},
       {},
       AccessMode::Write,
       "Global\\BRAMLINK_IO9",
       2},
      {"local read",
       {},
       {MappingAccess::Read},
       AccessMode::Read,
       "BRAMLINK_IO9",
       6},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ExactMapping api;
    if (!c.global.empty()) api.Add("Global\\BRAMLINK_IO9", c.global);
    if (!c.local.empty()) api.Add("BRAMLINK_IO9", c.local);
    std::vector<AttachTry> tries;
    const Attachment attachment =
        AttachInterface(api, "9", ViewRights::AsGranted, &tries);
    EXPECT_EQ(c.mode, attachment.mode());
    EXPECT_EQ(c.object, attachment.object_name());
    ASSERT_EQ(c.tries, tries.size());
    EXPECT_EQ(MappingOutcome::Granted, tries.back().Outcome);
    EXPECT_EQ(c.mode, tries.back().Asked);
    EXPECT_TRUE(attachment.held());
    EXPECT_EQ(1, api.open_handles);
    EXPECT_EQ(1, api.mapped_views);
  }
}

TEST(AttachInterfaceTest, EveryFailedTryTellsItsReasonAndTheNextGoesOn) {
  const MappingOutcome kReasons[] = {
      MappingOutcome::NoObject,        MappingOutcome::AccessDenied,
      MappingOutcome::ForeignOwner,    MappingOutcome::TooSmall,
      MappingOutcome::NotSharedMemory, MappingOutcome::SystemError,
  };
  for (bool on_request : {false, true}) {
    SCOPED_TRACE(on_request ? "reasons on request" : "reasons at once");
    for (MappingOutcome reason : kReasons) {
      SCOPED_TRACE(MappingOutcomeText(reason));
      ExactMapping api;
      api.reasons_on_request = on_request;
      FakeMapping::Object& global = api.AddAll("Global\\BRAMLINK_IO");
      const bool at_map = reason == MappingOutcome::TooSmall;
      if (at_map) {
        global.map_outcome = reason;
      } else {
        global.granted.clear();
        global.refusal = reason;
      }
      api.Add("BRAMLINK_IO", {MappingAccess::Read});
      std::vector<AttachTry> tries;
      const Attachment attachment =
          AttachInterface(api, "", ViewRights::AsGranted, &tries);
      EXPECT_EQ(AccessMode::Read, attachment.mode());
      ASSERT_EQ(6u, tries.size());
      for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(reason, tries[i].Outcome);
      EXPECT_EQ(MappingOutcome::AccessDenied, tries[3].Outcome);
      EXPECT_EQ(MappingOutcome::Granted, tries[5].Outcome);
      // A handle whose view could not be mapped is closed before the next
      // try, and before its failure is diagnosed.
      EXPECT_EQ(1, api.open_handles);
      if (at_map) {
        EXPECT_EQ("close", api.log.at(2));
      }
    }
  }
}

TEST(AttachInterfaceTest, AnUnmappableObjectIsClosedAfterEachTry) {
  ExactMapping api;
  api.AddAll("Global\\BRAMLINK_IO").map_outcome = MappingOutcome::SystemError;
  api.AddAll("BRAMLINK_IO").map_outcome = MappingOutcome::TooSmall;
  EXPECT_EQ(AccessMode::None, AttachInterface(api, "").mode());
  ASSERT_EQ(18u, api.log.size());
  for (std::size_t i = 0; i < api.log.size(); i += 3) {
    EXPECT_EQ(0u, api.log[i].rfind("open ", 0));
    EXPECT_EQ(0u, api.log[i + 1].rfind("map ", 0));
    EXPECT_EQ("close", api.log[i + 2]);
  }
  EXPECT_EQ(0, api.open_handles);
}

TEST(AttachInterfaceTest, AReadOnlyViewKeepsTheGrantedMode) {
  CheckedMapping api;
  api.Add("BRAMLINK_IO", {MappingAccess::Write, MappingAccess::Read});
  const Attachment attachment = AttachInterface(api, "", ViewRights::ReadOnly);
  EXPECT_EQ(AccessMode::Write, attachment.mode());
  EXPECT_TRUE(attachment.read_only());
  EXPECT_EQ("open BRAMLINK_IO WRITE", api.log.at(api.log.size() - 2));
  EXPECT_EQ("map READ", api.log.back());
}

TEST(AttachmentTest, ReleasesOnceWhenDestroyedMovedOrDetached) {
  ExactMapping api;
  api.AddAll("BRAMLINK_IO");
  const Log release = {"unmap", "close"};
  {
    Attachment first = AttachInterface(api, "");
    api.log.clear();
    Attachment second = std::move(first);
    EXPECT_TRUE(api.log.empty());
    EXPECT_FALSE(first.held());
    EXPECT_EQ(AccessMode::All, second.mode());
    DetachInterface(second);
    EXPECT_EQ(release, api.log);
    EXPECT_EQ(AccessMode::All, second.mode());  // the run still reports it
    EXPECT_EQ(nullptr, second.view());
    DetachInterface(second);
  }
  EXPECT_EQ(release, api.log);
  EXPECT_EQ(0, api.open_handles);
  EXPECT_EQ(0, api.mapped_views);

  // Assigning over a held attachment lets go of what it held first.
  Attachment target = AttachInterface(api, "");
  Attachment source = AttachInterface(api, "");
  EXPECT_EQ(2, api.open_handles);
  target = std::move(source);
  EXPECT_EQ(1, api.open_handles);
  EXPECT_TRUE(target.held());
}

TEST(AccessModeNameTest, NamesEveryModeAndNoneForStrayValues) {
  EXPECT_STREQ("NONE", AccessModeName(AccessMode::None));
  EXPECT_STREQ("READ", AccessModeName(AccessMode::Read));
  EXPECT_STREQ("WRITE", AccessModeName(AccessMode::Write));
  EXPECT_STREQ("ALL", AccessModeName(AccessMode::All));
  EXPECT_STREQ("NONE", AccessModeName(static_cast<AccessMode>(4)));
  EXPECT_STREQ("NONE", AccessModeName(static_cast<AccessMode>(-1)));
}

TEST(MappingOutcomeTextTest, EveryOutcomeHasItsWords) {
  const std::pair<MappingOutcome, const char*> kCases[] = {
      {MappingOutcome::Granted, "granted"},
      {MappingOutcome::NoObject, "no such object"},
      {MappingOutcome::AccessDenied, "access denied"},
      {MappingOutcome::ForeignOwner, "owned by another user"},
      {MappingOutcome::TooSmall, "smaller than 984 bytes"},
      {MappingOutcome::NotSharedMemory, "not a shared-memory object"},
      {MappingOutcome::SystemError, "system error"},
  };
  for (const auto& c : kCases)
    EXPECT_STREQ(c.second, MappingOutcomeText(c.first));
}

}  // namespace
}  // namespace kovrel
