// Tests that what include/ordxmgr.h promises a host program holds, through
// the public names only: the open diagnostic's ORD_DIAG_ values, the
// ORDX_CODE_ codes the exports give for the host's own mistakes, the limit
// of a layout's secondary keys, and where ODXGET leaves a key's position.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "tests/recmgr/records/records_fixture.h"

namespace recmgr::records::testing {
namespace {

class PublicHeaderTest : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    (void)take_diagnostic();
  }

  // ODXEXTENDEDERROR with handle 0: the open diagnostic, reset.
  static int16_t take_diagnostic() {
    const int16_t none = 0;
    int16_t word = -1;
    EXPECT_EQ(ODXEXTENDEDERROR(&none, &word), ORD_OK);
    return word;
  }
};

// The diagnostic of each step an open can fail at, and of a successful one.
TEST_F(PublicHeaderTest, OpenDiagnosticNamesTellWhereTheOpenStopped) {
  struct Case {
    const char* what;
    std::function<void(PublicHeaderTest&)> prepare;
    std::string name;
    int16_t code;
    int16_t diagnostic;
  };
  const auto made = [](PublicHeaderTest& t) {
    ASSERT_EQ(t.create(8, "$"), ORD_OK);
    (void)take_diagnostic();  // the create's own open set it
  };
  const Case cases[] = {
      {"never made", [](PublicHeaderTest&) {}, base(), ORD_DOS_ERROR,
       ORD_DIAG_DATA_MISSING_BASE + 2},
      {"no name", [](PublicHeaderTest&) {}, "", ORD_DOS_ERROR,
       ORD_DIAG_NO_FULL_PATH},
      {"map file gone",
       [&](PublicHeaderTest& t) {
         made(t);
         ASSERT_TRUE(std::filesystem::remove(t.file('M')));
       },
       base(), ORD_ACCESS_DENIED, ORD_DIAG_LOCK_PROBE_BASE + 0},
      {"opened", made, base(), ORD_OK, ORD_DIAG_LOCK_PROBE_BASE + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (char letter : {'D', 'F', 'M', 'L'}) {
      std::filesystem::remove(file(letter));
    }
    c.prepare(*this);
    const HostText path(c.name);
    int16_t handle = -1;
    const int16_t rc = ODXOPEN(path.get(), &handle);
    EXPECT_EQ(rc, c.code);
    EXPECT_EQ(take_diagnostic(), c.diagnostic);
    if (rc == ORD_OK) {
      EXPECT_EQ(ODXCLOSE(&handle), ORD_OK);
    } else {
      EXPECT_EQ(handle, -1) << "a failed open leaves the handle alone";
    }
  }
}

// A file of the dataset that someone else holds: the lock file, taken
// before the map file is opened, or the map file held shared, which the
// probe can read but the open cannot have to itself.
TEST_F(PublicHeaderTest, FilesHeldByOthersHaveTheirDiagnostics) {
  struct Case {
    char letter;
    int operation;
    int16_t code;
    int16_t diagnostic;
  };
  const Case cases[] = {
      {'L', LOCK_EX, ORD_ACCESS_DENIED, ORD_DIAG_LOCK_FILE_HELD},
      {'M', LOCK_SH, ORD_DOS_ERROR, ORD_DIAG_MAP_OPEN_BASE + 32},
  };
  ASSERT_EQ(create(8, "$"), ORD_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    const int fd =
        ::open(file(c.letter).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, c.operation | LOCK_NB), 0);
    (void)take_diagnostic();
    int16_t handle = 0;
    EXPECT_EQ(open(handle), c.code);
    EXPECT_EQ(take_diagnostic(), c.diagnostic);
    ::close(fd);
    EXPECT_EQ(open(handle), ORD_OK) << "free again once the holder lets go";
    EXPECT_EQ(close(handle), ORD_OK);
  }
}

// One situation of the host's making for each code the header names for
// it, the ORDX_CODE_ ones included.
TEST_F(PublicHeaderTest, ExportsGiveTheNamedCodeForEachMistake) {
  const int16_t ds = make(8, kPeopleLayout);
  Person ann("Ann", 30, "Oslo");
  ASSERT_EQ(put(ds, "k1", ann), ORD_OK);
  const HostText key("k1");
  const HostText empty("");
  const HostText out("?");
  const int16_t key_number = 0;
  const auto get_with = [&](int16_t flags, HSTR found, HSTR primary_key,
                            void* record) {
    return ODXGET(&ds, &key_number, &flags, key.get(), found, primary_key,
                  record);
  };
  struct Case {
    const char* what;
    std::function<int16_t()> call;
    int16_t code;
  };
  const Case cases[] = {
      {"next without key_found",
       [&] {
         EXPECT_EQ(bof(ds, 0), ORD_OK);
         return get_with(ORD_GET_NEXT, 0, out.get(), ann.address());
       },
       ORDX_CODE_STEPPING_KEY_OUTPUT_MISSING},
      {"equal without key_found",
       [&] { return get_with(ORD_GET_EQUAL, 0, out.get(), ann.address()); },
       ORDX_CODE_EXACT_KEY_OUTPUT_MISSING},
      {"equal without primary_key",
       [&] { return get_with(ORD_GET_EQUAL, out.get(), 0, ann.address()); },
       ORDX_CODE_PRIMARY_KEY_OUTPUT_MISSING},
      {"record variable outside any block",
       [&] {
         uint8_t on_stack[kPersonSize] = {};
         return get_with(ORD_GET_EQUAL, out.get(), out.get(), on_stack);
       },
       ORDX_CODE_RECORD_ADDRESS_UNUSABLE},
      {"put of no record",
       [&] {
         const int16_t mode = ORD_PUT_ANY;
         return ODXPUT(&ds, key.get(), nullptr, &mode);
       },
       ORDX_CODE_RECORD_ADDRESS_UNUSABLE},
      {"information record short of 24 bytes",
       [&] {
         RecordVar info(ORD_INFO_SIZE - 4, {});
         return ODXINFO(&ds, info.address());
       },
       ORDX_CODE_RECORD_ADDRESS_UNUSABLE},
      {"encode without output",
       [&] {
         const HostText layout(kPeopleLayout);
         return ODXENCODE(ann.address(), layout.get(), 0);
       },
       ORDX_CODE_ENCODE_OUTPUT_MISSING},
      {"decode of a record cut inside a field",
       [&] {
         const HostText layout("%,%");
         const HostText encoded(std::string("\x01\x00\x02", 3));
         RecordVar two(4, {});
         return ODXDECODE(encoded.get(), layout.get(), two.address());
       },
       ORD_BAD_PARAMETER_VALUE},
      {"note read without a variable",
       [&] {
         const HostText name("n");
         const HostText value("v");
         EXPECT_EQ(ODXWRITENOTE(&ds, name.get(), value.get()), ORD_OK);
         return ODXREADNOTE(&ds, name.get(), 0);
       },
       ORD_BAD_PARAMETER_VALUE},
      {"removal of a note never written",
       [&] {
         const HostText name("m");
         return ODXWRITENOTE(&ds, name.get(), empty.get());
       },
       ORD_NOT_FOUND},
      {"kill while open",
       [&] {
         const HostText path(base());
         return ODXKILL(path.get());
       },
       ORD_ACCESS_DENIED},
      {"kill of nothing",
       [&] {
         const HostText path(base("none"));
         return ODXKILL(path.get());
       },
       ORD_DOS_ERROR},
      {"create without layout",
       [&] {
         const HostText path(base("nolayout"));
         const int16_t length = 8;
         return ODXCREATE(path.get(), &length, 0);
       },
       ORD_BAD_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.code);
  }
  EXPECT_FALSE(exists(file('D', "nolayout")))
      << "a refused create leaves no file";
}

// The longest secondary value m a layout may give a dataset of key length
// L: m + min(L + 3, 255) <= 256.
TEST_F(PublicHeaderTest, SecondaryKeyLengthLimitFollowsTheKeyLength) {
  struct Case {
    int16_t key_length;
    std::string layout;
    int16_t code;
  };
  const Case cases[] = {
      {8, "X245$", ORD_OK},    {8, "X246$", ORD_BAD_FORMAT},
      {1, "$,X252$", ORD_OK},  {1, "$,X253$", ORD_BAD_FORMAT},
      {255, "X1$", ORD_OK},    {255, "X2$", ORD_BAD_FORMAT},
      {252, "X$*1,$", ORD_OK}, {252, "X$*2,$", ORD_BAD_FORMAT},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.key_length) + " " + c.layout);
    const std::string name = "limit" + std::to_string(n++);
    EXPECT_EQ(create(c.key_length, c.layout, name), c.code);
    EXPECT_EQ(exists(file('D', name)), c.code == ORD_OK);
  }
}

// ODXGET's position after a search that finds nothing, and the outputs an
// equal search on a secondary key gives.
TEST_F(PublicHeaderTest, MissedSearchesLeaveThePositionWhereTheHeaderSays) {
  const int16_t ds = make(8, kPeopleLayout);
  for (const char* k : {"b", "d", "f"}) {
    Person p(std::string("N") + k, 1, k[0] == 'd' ? "Rome" : "Oslo");
    ASSERT_EQ(put(ds, k, p), ORD_OK);
  }
  // Equal: the position becomes the key given; next goes on from there.
  EXPECT_EQ(get(ds, 0, ORD_GET_EQUAL | ORD_KEY_ONLY, "c").code, ORD_NOT_FOUND);
  GetResult r = get(ds, 0, ORD_GET_NEXT | ORD_KEY_ONLY, "");
  EXPECT_EQ(r.code, ORD_OK);
  EXPECT_EQ(r.found, "d");
  // Next past the last key: after it, so previous gives the last key.
  EXPECT_EQ(get(ds, 0, ORD_GET_NEXT | ORD_KEY_ONLY, "").code, ORD_OK);
  EXPECT_EQ(get(ds, 0, ORD_GET_NEXT | ORD_KEY_ONLY, "").code, ORD_NOT_FOUND);
  r = get(ds, 0, ORD_GET_PREVIOUS | ORD_KEY_ONLY, "");
  EXPECT_EQ(r.code, ORD_OK);
  EXPECT_EQ(r.found, "f");
  // Previous before the first key: before it, so next gives the first.
  EXPECT_EQ(bof(ds, 0), ORD_OK);
  EXPECT_EQ(get(ds, 0, ORD_GET_PREVIOUS | ORD_KEY_ONLY, "").code,
            ORD_NOT_FOUND);
  r = get(ds, 0, ORD_GET_NEXT | ORD_KEY_ONLY, "");
  EXPECT_EQ(r.found, "b");
  // Equal on a secondary key (field 3, the city): the key given, blanks
  // normalised, and the first record holding the value.
  r = get(ds, 3, ORD_GET_EQUAL | ORD_KEY_ONLY, "  OSLO ");
  EXPECT_EQ(r.code, ORD_OK);
  EXPECT_EQ(r.found, "OSLO");
  EXPECT_EQ(r.primary, "b");
  // A failed condition still assigns the key found.
  r = get(ds, 3, ORD_GET_NEXT | ORD_IF_EQUAL | ORD_KEY_ONLY, "oslo");
  EXPECT_EQ(r.code, ORD_OK);
  EXPECT_EQ(r.primary, "f");
  r = get(ds, 3, ORD_GET_NEXT | ORD_IF_EQUAL | ORD_KEY_ONLY, "oslo");
  EXPECT_EQ(r.code, ORD_NOT_FOUND);
  EXPECT_EQ(r.found, "Rome");
}

}  // namespace
}  // namespace recmgr::records::testing
