// The differential test of the record manager: random sequences of puts in
// every mode, deletes, reads in every mode and condition through the
// primary key and two secondary keys, beginning and end positions, note
// writes and reads, information records, and closes and reopens, run at
// once against the exports and against a model kept in SQLite tables.
// Every return code, key found, primary key and record must agree; after
// each phase every key is walked, the counts are compared and the
// structural checker runs over the closed dataset. It runs at every page
// size of the table, record lengths growing with the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/recmgr/exports/library_driver.h"
#include "tests/recmgr/exports/model_layout.h"
#include "tests/recmgr/exports/random_input.h"
#include "tests/recmgr/records/notes_info_fixture.h"
#include "tests/recmgr/support/page_sizes.h"

namespace recmgr::differential {
namespace {

using recmgr::testing::kReferencePageSize;
using recmgr::testing::kTestedPageSizes;
using recmgr::testing::operations_at;
using recmgr::testing::PageSizeName;
using records::testing::NotesInfoTest;

std::string show(const std::string& s) { return ::testing::PrintToString(s); }

std::string show(const std::optional<std::string>& s) {
  return s ? show(*s) : "(unassigned)";
}

std::string show(const std::optional<ModelRecord>& r) {
  if (!r) return "(no record)";
  return "{" + show(r->name) + ", " + std::to_string(r->number) + ", " +
         show(r->code) + ", notes of " + std::to_string(r->notes.size()) +
         " bytes}";
}

struct Config {
  uint32_t seed;
  int16_t key_length;
  int name_max;
  int phases;
  int operations;  // per phase
};

class DifferentialTest : public NotesInfoTest,
                         public ::testing::WithParamInterface<uint16_t> {
 protected:
  void SetUp() override {
    NotesInfoTest::SetUp();
    page_size_ = GetParam();
  }

  // One run: a dataset, its model, and the operations so far (the last
  // ones are printed when the two disagree).
  struct Run {
    Run(const Config& c, int16_t ds, uint16_t page_size)
        : config(c),
          model(model_shape(c.key_length, c.name_max)),
          library(ds),
          input(c.seed, c.key_length, c.name_max, page_size) {}
    Config config;
    RecordModel model;
    LibraryDriver library;
    RandomInput input;
    std::deque<std::string> history;
    long step = 0;
    // What the run reached: puts of records longer than a page, and the
    // pages in use at the end of each phase.
    int longPuts = 0;
    std::vector<int> pagesInUse;
  };

  // Notes `what` as the run's latest operation.
  static void log(Run& run, const std::string& what) {
    run.history.push_back(std::to_string(run.step++) + ": " + what);
    if (run.history.size() > 40) run.history.pop_front();
  }

  // Fails the test with the run's recent operations when `same` is false.
  static bool agree(Run& run, bool same, const std::string& what) {
    if (same) return true;
    std::ostringstream out;
    out << "seed " << run.config.seed << ", key length "
        << run.config.key_length << ", page size " << run.input.page_size()
        << ", layout " << run.model.layout()
        << ": library and model disagree on " << what << "\nlast operations:\n";
    for (const std::string& h : run.history) out << "  " << h << "\n";
    ADD_FAILURE() << out.str();
    return false;
  }

  static bool same_get(Run& run, const GetOutcome& lib, const GetOutcome& mod,
                       bool untouched, bool pass_record) {
    const bool record_expected = mod.code == 0 && mod.record.has_value();
    const bool same = lib.code == mod.code && lib.found == mod.found &&
                      lib.primary == mod.primary &&
                      (record_expected ? lib.record == mod.record
                                       : untouched || !pass_record);
    return agree(run, same,
                 "ODXGET: library " + std::to_string(lib.code) + " " +
                     show(lib.found) + " " + show(lib.primary) + " " +
                     show(lib.record) + ", model " + std::to_string(mod.code) +
                     " " + show(mod.found) + " " + show(mod.primary) + " " +
                     show(mod.record));
  }

  bool do_put(Run& run) {
    const std::string key = run.input.primary_key(run.model);
    const ModelRecord r = run.input.record();
    const int16_t mode = run.input.put_mode();
    log(run, "ODXPUT " + show(key) + " mode " + std::to_string(mode) + " " +
                 show(std::optional<ModelRecord>(r)));
    const int lib = run.library.put(key, r, mode);
    const int mod = run.model.put(key, r, mode);
    if (lib == 0 && r.notes.size() > run.input.page_size()) ++run.longPuts;
    return agree(run, lib == mod,
                 "ODXPUT: library " + std::to_string(lib) + ", model " +
                     std::to_string(mod));
  }

  bool do_delete(Run& run) {
    const std::string key = run.input.primary_key(run.model);
    log(run, "ODXDELETE " + show(key));
    const int lib = run.library.remove(key);
    const int mod = run.model.remove(key);
    return agree(run, lib == mod,
                 "ODXDELETE: library " + std::to_string(lib) + ", model " +
                     std::to_string(mod));
  }

  bool do_get(Run& run) {
    const GetRequest q = run.input.get_request(run.model);
    log(run, "ODXGET key " + std::to_string(q.key_number) + " flags " +
                 std::to_string(q.flags) + " " + show(q.key) +
                 (q.pass_record ? " with variable" : " no variable"));
    bool untouched = true;
    const GetOutcome lib =
        run.library.get(q.key_number, q.flags, q.key, q.pass_record, untouched);
    const GetOutcome mod = run.model.get(q.key_number, q.flags, q.key);
    return same_get(run, lib, mod, untouched, q.pass_record);
  }

  bool do_position(Run& run) {
    const int16_t key_number = run.input.key_number();
    const bool end = run.input.coin();
    log(run,
        std::string(end ? "ODXEOF " : "ODXBOF ") + std::to_string(key_number));
    const int lib =
        end ? run.library.eof(key_number) : run.library.bof(key_number);
    const int mod = end ? run.model.eof(key_number) : run.model.bof(key_number);
    return agree(run, lib == mod,
                 "ODXBOF/ODXEOF: library " + std::to_string(lib) + ", model " +
                     std::to_string(mod));
  }

  bool do_write_note(Run& run) {
    const std::string name = run.input.note_name();
    const std::string value = run.input.note_value();
    log(run, "ODXWRITENOTE " + show(name) + " " + show(value));
    const int lib = run.library.write_note(name, value);
    const int mod = run.model.write_note(name, value);
    return agree(run, lib == mod,
                 "ODXWRITENOTE: library " + std::to_string(lib) + ", model " +
                     std::to_string(mod));
  }

  bool do_read_note(Run& run) {
    const std::string name =
        run.input.coin() ? std::string() : run.input.note_name();
    log(run, "ODXREADNOTE " + show(name));
    const NoteOutcome lib = run.library.read_note(name);
    const NoteOutcome mod = run.model.read_note(name);
    return agree(run, lib.code == mod.code && lib.value == mod.value,
                 "ODXREADNOTE: library " + std::to_string(lib.code) + " " +
                     show(lib.value) + ", model " + std::to_string(mod.code) +
                     " " + show(mod.value));
  }

  // ODXINFO against the model's counts and the create's settings.
  bool do_info(Run& run) {
    log(run, "ODXINFO");
    Block record(ORD_INFO_SIZE);
    const int16_t ds = run.library.dataset();
    const int rc = ODXINFO(&ds, record.data());
    const HSTR layout = record.u32_at(ORD_INFO_LAYOUT);
    const std::string layout_text = text_of(layout);
    if (layout != 0) HostStrFree(layout);
    const bool same =
        rc == 0 &&
        record.u32_at(ORD_INFO_RECORDS) ==
            static_cast<uint32_t>(run.model.record_count()) &&
        record.i16_at(ORD_INFO_FREE_NOTE_BYTES) ==
            run.model.free_note_bytes() &&
        record.i16_at(ORD_INFO_KEY_LENGTH) ==
            std::min<int>(run.config.key_length, 252) &&
        record.u16_at(ORD_INFO_PAGE_SIZE) == run.input.page_size() &&
        record.i16_at(ORD_INFO_INITIAL_PAGES) == 1 &&
        record.i16_at(ORD_INFO_GROWTH_PAGES) == 1 &&
        record.i16_at(ORD_INFO_PAGES_IN_USE) >= 1 &&
        layout_text == run.model.layout();
    return agree(run, same,
                 "ODXINFO: code " + std::to_string(rc) + ", records " +
                     std::to_string(record.u32_at(ORD_INFO_RECORDS)) +
                     " (model " + std::to_string(run.model.record_count()) +
                     "), free note bytes " +
                     std::to_string(record.i16_at(ORD_INFO_FREE_NOTE_BYTES)) +
                     " (model " + std::to_string(run.model.free_note_bytes()) +
                     "), layout " + show(layout_text));
  }

  bool step(Run& run) {
    switch (run.input.operation()) {
      case Operation::kPut:
        return do_put(run);
      case Operation::kDelete:
        return do_delete(run);
      case Operation::kGet:
        return do_get(run);
      case Operation::kPosition:
        return do_position(run);
      case Operation::kWriteNote:
        return do_write_note(run);
      case Operation::kReadNote:
        return do_read_note(run);
      case Operation::kInfo:
        return do_info(run);
    }
    return false;
  }

  // Walks key `key_number` from its beginning with ODXGET next steps on
  // both sides and compares the whole list with the model's.
  bool walk(Run& run, int16_t key_number) {
    log(run, "walk of key " + std::to_string(key_number));
    if (!agree(
            run,
            run.library.bof(key_number) == 0 && run.model.bof(key_number) == 0,
            "ODXBOF before a walk")) {
      return false;
    }
    std::vector<std::pair<std::string, std::string>> walked;
    const auto flags = static_cast<int16_t>(ORD_GET_NEXT | ORD_KEY_ONLY);
    for (;;) {
      bool untouched = true;
      const GetOutcome lib =
          run.library.get(key_number, flags, "", false, untouched);
      const GetOutcome mod = run.model.get(key_number, flags, "");
      if (!same_get(run, lib, mod, untouched, false)) return false;
      if (lib.code != 0) break;
      walked.emplace_back(*lib.found, *lib.primary);
    }
    return agree(run, walked == run.model.keys(key_number),
                 "the keys of key " + std::to_string(key_number) +
                     " in order (" + std::to_string(walked.size()) +
                     " walked)");
  }

  // The end of a phase: walks, counts, flush, close, check, reopen.
  bool end_phase(Run& run, const std::string& name) {
    for (int16_t key_number : {0, 1, 3}) {
      if (!walk(run, key_number)) return false;
    }
    if (!do_info(run)) return false;
    {
      Block record(ORD_INFO_SIZE);
      const int16_t ds = run.library.dataset();
      if (ODXINFO(&ds, record.data()) == 0) {
        if (const HSTR layout = record.u32_at(ORD_INFO_LAYOUT); layout != 0) {
          HostStrFree(layout);
        }
        run.pagesInUse.push_back(record.i16_at(ORD_INFO_PAGES_IN_USE));
      }
    }
    log(run, "close, check and reopen");
    if (!agree(run, close(run.library.dataset()) == 0, "ODXCLOSE")) {
      return false;
    }
    const std::string problems = check(name);
    if (!agree(run, problems.empty(), "the checker's findings:\n" + problems)) {
      return false;
    }
    int16_t ds = 0;
    if (!agree(run, open(ds, name) == 0, "ODXOPEN")) return false;
    run.library.set_dataset(ds);
    run.model.reopen();
    return true;
  }

  // The seeds of a run from `first`: three at the page size the runs were
  // written for, the first alone at the others (what the model checks
  // beyond the pages does not change with their size).
  std::vector<uint32_t> seeds_from(uint32_t first) const {
    if (page_size_ == kReferencePageSize) return {first, first + 1, first + 2};
    return {first};
  }

  // `config` at this page size: its operations written for 2,048-byte
  // pages, fewer on larger ones.
  void run_config(Config config) {
    config.operations = operations_at(config.operations, page_size_, 1000);
    SCOPED_TRACE("seed " + std::to_string(config.seed) + ", page size " +
                 std::to_string(page_size_));
    const std::string name = "d" + std::to_string(config.seed);
    Run run(config, 0, page_size_);
    const int16_t ds = make(config.key_length, run.model.layout(), name);
    ASSERT_NE(ds, 0);
    run.library.set_dataset(ds);
    for (int phase = 0; phase < config.phases; ++phase) {
      run.input.set_shrinking(phase % 3 == 2);
      for (int i = 0; i < config.operations; ++i) {
        ASSERT_TRUE(step(run));
        ASSERT_EQ(run.model.error(), "") << "the model's database failed";
      }
      ASSERT_TRUE(end_phase(run, name));
    }
    // At every page size the phases split many pages, store records of
    // several pages, and empty pages that leave the dataset.
    ASSERT_EQ(run.pagesInUse.size(), static_cast<std::size_t>(config.phases));
    EXPECT_GE(*std::max_element(run.pagesInUse.begin(), run.pagesInUse.end()),
              20);
    EXPECT_GE(run.longPuts, 10);
    EXPECT_TRUE(std::adjacent_find(run.pagesInUse.begin(), run.pagesInUse.end(),
                                   std::greater<>()) != run.pagesInUse.end())
        << "no phase ended with fewer pages than the one before";
  }
};

// Sized so that the whole suite runs in about a minute in the normal build
// at 2,048-byte pages: each configuration makes tens of thousands of
// operations over phases that grow and then shrink the dataset.
TEST_P(DifferentialTest, ShortKeysAgreeWithModel) {
  for (const uint32_t seed : seeds_from(1001)) {
    run_config({seed, 24, 30, 9, 8000});
    run_config({seed + 100, 8, 12, 9, 8000});
    run_config({seed + 200, 60, 40, 9, 8000});
  }
}

TEST_P(DifferentialTest, LongestKeysAgreeWithModel) {
  // Key length 233 with a 20-byte key field: the largest index key slot
  // (258), secondary index keys of 255 bytes.
  for (const uint32_t seed : seeds_from(2001)) {
    run_config({seed, 233, 20, 8, 6000});
    run_config({seed + 100, 200, 20, 8, 6000});
  }
}

INSTANTIATE_TEST_SUITE_P(PageSizes, DifferentialTest,
                         ::testing::ValuesIn(kTestedPageSizes), PageSizeName());

}  // namespace
}  // namespace recmgr::differential
