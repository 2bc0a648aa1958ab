// A host program's view of liblexorn.so: loaded with dlopen, its exports
// found by name and by ordinal, its dynamic symbol table holding only them,
// and its WEP kept apart from libordxmgr.so's.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "include/lexorn.h"
#include "include/ordxhost.h"
#include "tests/support/dynamic_symbols.h"

namespace {

// One export: its ordinal and the name it is found by.
struct Export {
  int ordinal;
  const char* name;
};

// Ordinals 2 to 4 have no export, and ordinal 35 follows the last. The test expects null for each
// of them.
constexpr Export kExports[] = {
    {1, "WEP"},
    {5, "SS_STOREALL"},
    {6, "SS_FETCHALL"},
    {7, "SS_STOREITEM"},
    {8, "SS_FETCHITEM"},
    {9, "SS_PIECECOUNT"},
    {10, "SS_PIECEITEMNO"},
    {11, "SS_PIECESIZE"},
    {12, "SS_ITEMCOUNT"},
    {13, "SS_ITEMTYPE"},
    {14, "DS_GETFIELD"},
    {15, "DS_PUTFIELD"},
    {16, "DS_INSERTFIELD"},
    {17, "DS_REMOVEFIELD"},
    {18, "DS_COUNTFIELDS"},
    {19, "DS_COUNTDLMS"},
    {20, "DS_REPLACEDLMS"},
    {21, "DS_FINDDLM"},
    {22, "DS_FINDFIELD"},
    {23, "DS_TELLFIELD"},
    {24, "US_TRIM"},
    {25, "US_PROPER"},
    {26, "US_REVERSE"},
    {27, "US_LJUSTIFY"},
    {28, "US_RJUSTIFY"},
    {29, "US_CJUSTIFY"},
    {30, "US_STRIPOUT"},
    {31, "US_LEAVEONLY"},
    {32, "US_TRANSLATE"},
    {33, "SS_FETCHELEMENT"},
    {34, "SS_LENTYPE"},
};

using OrdinalFn = void* (*)(int);
using WepFn = int16_t (*)(int16_t);

// LEXORN_ORDINAL takes an ordinal and returns that export's address, or null when the ordinal has
// no export.
OrdinalFn ordinal_lookup(void* library, const char* name) {
  return reinterpret_cast<OrdinalFn>(dlsym(library, name));
}

TEST(LexornLibrary, EveryExportIsFoundByNameAndByOrdinal) {
  void* lib = dlopen(LEXORN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  const OrdinalFn ordinal = ordinal_lookup(lib, "LEXORN_ORDINAL");
  ASSERT_NE(ordinal, nullptr);
  for (const Export& e : kExports) {
    SCOPED_TRACE(e.name);
    void* by_name = dlsym(lib, e.name);
    EXPECT_NE(by_name, nullptr);
    // The address found by ordinal must be the very one found by name.
    EXPECT_EQ(ordinal(e.ordinal), by_name);
  }
  for (int unused : {-1, 0, 2, 3, 4, 35, 100}) {
    SCOPED_TRACE(unused);
    EXPECT_EQ(ordinal(unused), nullptr);
  }
  const auto wep = reinterpret_cast<WepFn>(ordinal(1));
  // WEP, reached through ordinal 1, must answer 1 when given 0.
  EXPECT_EQ(wep(0), 1);
  dlclose(lib);
}

TEST(LexornLibrary, VersionQueryGivesTheHeadersVersion) {
  void* lib = dlopen(LEXORN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using VersionFn = int32_t (*)();
  const auto version =
      reinterpret_cast<VersionFn>(dlsym(lib, "LEXORN_VERSION"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), ORDX_VERSION_NUMBER);
  dlclose(lib);
}

TEST(LexornLibrary, DynamicSymbolTableHoldsOnlyExportsLookupAndVersion) {
  std::string error;
  // The library's defined dynamic symbols, compared as a set, so an extra symbol or a missing one
  // both fail.
  const std::set<std::string> defined =
      ordx_test::defined_dynamic_symbols(LEXORN_LIBRARY_PATH, &error);
  ASSERT_TRUE(error.empty()) << error;
  std::set<std::string> expected = {"LEXORN_ORDINAL", "LEXORN_VERSION"};
  for (const Export& e : kExports) expected.insert(e.name);
  EXPECT_EQ(defined, expected);
}

// Loads `first` and then `second`, both into the global scope, and exits
// with 0 when each library's WEP, by name and by its own ordinal lookup, is
// its own and answers 1.
void LoadBothAndCheckWep(const char* first, const char* second) {
  // RTLD_GLOBAL places both libraries' symbols in the process's global scope, where the two WEPs
  // could be confused.
  void* a = dlopen(first, RTLD_NOW | RTLD_GLOBAL);
  void* b = dlopen(second, RTLD_NOW | RTLD_GLOBAL);
  if (a == nullptr || b == nullptr) std::exit(2);
  // The path text tells which handle belongs to which library whatever the load order.
  void* lex = (first == std::string(LEXORN_LIBRARY_PATH)) ? a : b;
  void* mgr = lex == a ? b : a;
  const OrdinalFn lex_ordinal = ordinal_lookup(lex, "LEXORN_ORDINAL");
  const OrdinalFn mgr_ordinal = ordinal_lookup(mgr, "ORDXMGR_ORDINAL");
  if (lex_ordinal == nullptr || mgr_ordinal == nullptr) std::exit(3);
  void* lex_wep = dlsym(lex, "WEP");
  void* mgr_wep = dlsym(mgr, "WEP");
  // Each failing step exits with its own code. The two WEPs must be different addresses.
  if (lex_wep == nullptr || mgr_wep == nullptr || lex_wep == mgr_wep) {
    std::exit(4);
  }
  // Each library's own ordinal lookup must give its own WEP, not the other one's.
  if (lex_ordinal(1) != lex_wep || mgr_ordinal(1) != mgr_wep) std::exit(5);
  if (reinterpret_cast<WepFn>(lex_wep)(0) != 1 ||
      reinterpret_cast<WepFn>(mgr_wep)(0) != 1) {
    std::exit(6);
  }
  std::exit(0);
}

// Each order runs in a child process, because a global load cannot be undone in the test's own
// process. Both orders are run so that each library loads first once.
TEST(LexornLibraryDeathTest, EachLibraryKeepsItsOwnWepWhicheverLoadsFirst) {
  EXPECT_EXIT(LoadBothAndCheckWep(LEXORN_LIBRARY_PATH, ORDXMGR_LIBRARY_PATH),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(LoadBothAndCheckWep(ORDXMGR_LIBRARY_PATH, LEXORN_LIBRARY_PATH),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
