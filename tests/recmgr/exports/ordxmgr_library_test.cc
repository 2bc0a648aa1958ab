// A host program's view of libordxmgr.so: loaded with dlopen, its exports
// found by name and by ordinal, its dynamic symbol table holding only them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "tests/support/dynamic_symbols.h"

namespace {

// Pairs an export's ordinal with the name it is looked up by.
struct Export {
  int ordinal;
  const char* name;
};

// Every named export with its ordinal.
constexpr Export kNamedExports[] = {
    {1, "WEP"},
    {2, "ODXCREATE"},
    {3, "ODXKILL"},
    {4, "ODXOPEN"},
    {5, "ODXCLOSE"},
    {6, "ODXGET"},
    {7, "ODXPUT"},
    {8, "ODXDELETE"},
    {9, "ODXBOF"},
    {10, "ODXEOF"},
    {11, "ODXWRITENOTE"},
    {12, "ODXREADNOTE"},
    {13, "ODXFLUSH"},
    {14, "ODXINFO"},
    {15, "ODXRETURNCODE"},
    {16, "ODXENCODE"},
    {17, "ODXDECODE"},
    {18, "ODXBREAK"},
    {34, "ODXEXTENDEDERROR"},
    {38, "ODXCREATEEX"},
    {39, "ODXCOMPACT"},
};

// The functions reached by ordinal only, under their internal names.
constexpr Export kOrdinalOnly[] = {
    {19, "region_lock"},         {20, "engine_find"},
    {21, "engine_next"},         {22, "engine_previous"},
    {23, "engine_current"},      {24, "engine_insert"},
    {25, "engine_delete"},       {26, "engine_first"},
    {27, "engine_end"},          {28, "handle_table_add"},
    {29, "handle_table_remove"}, {30, "handle_table_contains"},
    {31, "close_task_datasets"}, {35, "open_diagnostic"},
    {37, "set_file_length"},
};

using OrdinalFn = void* (*)(int);

// Each test loads the library afresh. RTLD_NOW makes the load fail in SetUp if any symbol cannot
// be resolved. RTLD_LOCAL keeps its symbols out of the global namespace, so dlsym on the handle
// sees only what the library defines.
class OrdxmgrLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(ORDXMGR_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    // ORDXMGR_ORDINAL is the one lookup the tests need to reach functions that have no name.
    ordinal_ = reinterpret_cast<OrdinalFn>(dlsym(handle_, "ORDXMGR_ORDINAL"));
    ASSERT_NE(ordinal_, nullptr);
  }
  void TearDown() override {
    // Sets the current task back to 0, so a task set by one test does not carry into the next.
    SetCurrentTask(0);
    // An ASSERT in SetUp can leave handle_ null; dlclose runs only on a handle that was opened.
    if (handle_ != nullptr) dlclose(handle_);
  }

  void* handle_ = nullptr;
  OrdinalFn ordinal_ = nullptr;
};

TEST_F(OrdxmgrLibraryTest, NamedExportsAreFoundByNameAndByOrdinal) {
  for (const Export& e : kNamedExports) {
    SCOPED_TRACE(e.name);
    // A named export either exists under both, or (until its layer lands)
    // under neither.
    EXPECT_EQ(dlsym(handle_, e.name), ordinal_(e.ordinal));
  }
  for (const char* present :
       {"WEP", "ODXRETURNCODE", "ODXBREAK", "ODXEXTENDEDERROR"}) {
    SCOPED_TRACE(present);
    EXPECT_NE(dlsym(handle_, present), nullptr);
  }
}

TEST_F(OrdxmgrLibraryTest, OrdinalOnlyFunctionsHaveNoName) {
  for (const Export& e : kOrdinalOnly) {
    SCOPED_TRACE(e.name);
    // Internal names must not resolve, even though their ordinals do.
    EXPECT_EQ(dlsym(handle_, e.name), nullptr);
  }
  // The same gaps as in the ordinal table, seen through the loaded library.
  for (int unused : {-1, 0, 32, 33, 36, 40}) {
    SCOPED_TRACE(unused);
    EXPECT_EQ(ordinal_(unused), nullptr);
  }
}

TEST_F(OrdxmgrLibraryTest, HandleTableIsReachedByOrdinal) {
  auto add = reinterpret_cast<OrdxHandleTableFn>(
      ordinal_(ORDXMGR_ORD_HANDLE_TABLE_ADD));
  auto remove = reinterpret_cast<OrdxHandleTableFn>(
      ordinal_(ORDXMGR_ORD_HANDLE_TABLE_REMOVE));
  auto contains = reinterpret_cast<OrdxHandleTableFn>(
      ordinal_(ORDXMGR_ORD_HANDLE_TABLE_CONTAINS));
  ASSERT_NE(add, nullptr);
  ASSERT_NE(remove, nullptr);
  ASSERT_NE(contains, nullptr);
  // Task 0303 owns 55h. Task 0404 does not see it. Removal by the owner gives 0.
  SetCurrentTask(0x0303);
  EXPECT_EQ(add(0x0055), 0);
  EXPECT_EQ(contains(0x0055), 1);
  SetCurrentTask(0x0404);
  EXPECT_EQ(contains(0x0055), 0);
  SetCurrentTask(0x0303);
  EXPECT_EQ(remove(0x0055), 0);
}

TEST_F(OrdxmgrLibraryTest, RegionLockIsReachedByOrdinal) {
  auto region_lock =
      reinterpret_cast<OrdxRegionLockFn>(ordinal_(ORDXMGR_ORD_REGION_LOCK));
  ASSERT_NE(region_lock, nullptr);
  EXPECT_EQ(region_lock(0, 0, 0, 0, 1, 0), 6);  // no such file handle
}

// Checks that a string made by the library belongs to the host, and that a diagnostic set through
// one export is read back through another.
TEST_F(OrdxmgrLibraryTest, ExportsShareTheHostsStringsAndDiagnostic) {
  auto return_code = reinterpret_cast<HSTR (*)(const int16_t*)>(
      dlsym(handle_, "ODXRETURNCODE"));
  auto extended_error = reinterpret_cast<int16_t (*)(const int16_t*, int16_t*)>(
      dlsym(handle_, "ODXEXTENDEDERROR"));
  auto diagnostic = reinterpret_cast<OrdxOpenDiagnosticFn>(
      ordinal_(ORDXMGR_ORD_OPEN_DIAGNOSTIC));
  ASSERT_NE(return_code, nullptr);
  ASSERT_NE(extended_error, nullptr);
  ASSERT_NE(diagnostic, nullptr);

  const int16_t code = ORD_DISK_FULL;
  // The returned HSTR is released with HostStrFree after its text is checked.
  const HSTR name = return_code(&code);
  ASSERT_NE(name, 0u);
  EXPECT_EQ(std::string(HostStrData(name), HostStrLen(name)), "ORD_DISK_FULL");
  HostStrFree(name);

  // The value stored through the ordinal is what ODXEXTENDEDERROR writes for handle 0, along with
  // ORD_OK.
  EXPECT_EQ(diagnostic(1, 1002), 1002);
  const int16_t zero = 0;
  int16_t word = 0;
  EXPECT_EQ(extended_error(&zero, &word), ORD_OK);
  EXPECT_EQ(word, 1002);
}

TEST_F(OrdxmgrLibraryTest, DynamicSymbolTableHoldsOnlyExportsLookupAndVersion) {
  std::string error;
  const std::set<std::string> defined =
      ordx_test::defined_dynamic_symbols(ORDXMGR_LIBRARY_PATH, &error);
  ASSERT_TRUE(error.empty()) << error;
  std::set<std::string> allowed = {"ORDXMGR_ORDINAL", "ORDXMGR_VERSION"};
  for (const Export& e : kNamedExports) allowed.insert(e.name);
  // Every defined symbol must be a named export, the ordinal lookup or the version query.
  for (const std::string& name : defined) {
    EXPECT_TRUE(allowed.count(name)) << "unexpected export " << name;
  }
  // A named export is defined by name exactly when its ordinal gives a function, so a layer is
  // present in both or in neither.
  for (const Export& e : kNamedExports) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(defined.count(e.name) == 1, ordinal_(e.ordinal) != nullptr);
  }
  EXPECT_TRUE(defined.count("ORDXMGR_ORDINAL"));
  EXPECT_TRUE(defined.count("ORDXMGR_VERSION"));
}

TEST_F(OrdxmgrLibraryTest, VersionQueryGivesTheHeadersVersion) {
  // A second dlopen of the already-loaded library returns it with its reference count raised; the
  // dlclose at the end balances that.
  void* lib = dlopen(ORDXMGR_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using VersionFn = int32_t (*)();
  const auto version =
      reinterpret_cast<VersionFn>(dlsym(lib, "ORDXMGR_VERSION"));
  ASSERT_NE(version, nullptr);
  // The library and the host must both report the version number from the header.
  EXPECT_EQ(version(), ORDX_VERSION_NUMBER);
  EXPECT_EQ(OrdxHostVersion(), ORDX_VERSION_NUMBER);
  dlclose(lib);
}

}  // namespace
