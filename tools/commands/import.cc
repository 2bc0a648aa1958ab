// tools/commands/import.cc - `ordx import`: stores the rows of a CSV file as
// records (ODXPUT), the first column the primary key and the others the
// layout's fields in order, then flushes the dataset (ODXFLUSH). A row
// that cannot be stored is refused and counted; the others go on. A full
// dataset stops the import, with the rows stored so far kept and flushed.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "include/ordxmgr.h"
#include "tools/commands/commands.h"
#include "tools/support/csv_reader.h"
#include "tools/support/dataset_info.h"
#include "tools/support/dataset_session.h"
#include "tools/support/escape.h"
#include "tools/support/exit_status.h"
#include "tools/support/full_dataset.h"
#include "tools/support/host_values.h"
#include "tools/support/key_refusal.h"
#include "tools/support/progress_meter.h"
#include "tools/support/record_put.h"
#include "tools/support/record_variable.h"
#include "tools/support/report.h"
#include "tools/support/transfer_escape.h"
#include "tools/support/transfer_form.h"

namespace tools {
namespace {

// The refusals printed one by one; later ones are only counted.
constexpr uint64_t kRefusalsShown = 10;

struct ImportOptions {
  std::string name;
  std::string file;
  int mode = ORD_PUT_ANY;
  bool header = false;
  bool strict = false;
  bool withNotes = false;
};

// What became of one row: stored, refused (`why`), a failure that stops
// the import (`status`, already reported), or a full dataset (`full`, with
// the put's code), which stops it too, reported by the caller.
struct RowOutcome {
  bool stored = false;
  std::string why;
  int status = kExitOk;
  bool full = false;
  int16_t code = ORD_OK;
};

RowOutcome refused(std::string why) { return {false, std::move(why), 0}; }

RowOutcome found_full(int16_t code) {
  RowOutcome outcome;
  outcome.full = true;
  outcome.code = code;
  return outcome;
}

// The codes by which the record manager refuses a row's own content; any
// other code stops the import.
bool refuses_row(int16_t code) {
  return code == ORD_UPDATE_VIOLATION || code == ORD_INVALID_KEY ||
         code == ORD_INVALID_SECONDARY_KEY || code == ORD_BAD_FORMAT ||
         code == ORDX_CODE_KEY_LEAVES_NO_ROOM;
}

// The codes by which ODXWRITENOTE refuses a note's name or value.
bool refuses_note(int16_t code) {
  return code == ORD_BAD_PARAMETER_VALUE || code == ORD_NO_ROOM ||
         code == ORD_NOT_FOUND;
}

// The row's fields with the transfer escapes undone. Returns "" or why not.
std::string unescape_row(const CsvRow& row, std::vector<std::string>& texts) {
  texts.assign(row.fields.size(), {});
  for (std::size_t i = 0; i < row.fields.size(); ++i) {
    if (std::string why = unescape_transfer(row.fields[i], texts[i]);
        !why.empty()) {
      return "column " + std::to_string(i + 1) + ": " + why;
    }
  }
  return {};
}

// A row that holds a note rather than a record.
bool is_note_row(const CsvRow& row) {
  return !row.firstQuoted && row.fields[0] == kNoteMarker;
}

class RowStore {
 public:
  RowStore(const DatasetSession& session, const RecordLayout& layout,
           RecordVariable& record, const ImportOptions& o)
      : session_(session), layout_(layout), record_(record), o_(o) {}

  // The note rows stored so far.
  uint64_t notes() const { return notes_; }

  RowOutcome store(const CsvRow& row) {
    if (!row.error.empty()) return refused(row.error);
    std::vector<std::string> texts;
    if (std::string why = unescape_row(row, texts); !why.empty()) {
      return refused(why);
    }
    if (o_.withNotes && is_note_row(row)) return store_note(texts);
    return store_record(texts);
  }

 private:
  RowOutcome store_record(std::vector<std::string>& texts) {
    const std::size_t columns = 1 + layout_.fields.size();
    if (texts.size() != columns) {
      return refused(std::to_string(texts.size()) +
                     " column(s), but the key and the layout's fields make " +
                     std::to_string(columns));
    }
    const std::string key_text = texts[0];
    const HostString key(key_text);
    if (!key.made()) {
      if (key_text.size() > kMaxHostString) {
        return refused("the key is longer than " +
                       std::to_string(kMaxHostString) + " bytes");
      }
      return {false, {}, report_tool_failure("cannot make a host string")};
    }
    texts.erase(texts.begin());
    record_.clear();
    if (std::string why = fill_record(layout_, texts, record_); !why.empty()) {
      return refused(why);
    }
    const int16_t rc = put_record(session_, key, record_, o_.mode);
    if (rc == ORD_OK) return {true, {}, kExitOk};
    if (refuses_row(rc)) {
      const std::string fault = put_fault(session_, rc, key_text, texts);
      return refused("key '" + escape_bytes(key_text) + "': " +
                     (fault.empty() ? describe_code(rc)
                                    : fault + " [" + code_name(rc) + "]"));
    }
    // A full dataset would refuse most rows after this one too, each only
    // after trying: the import stops instead.
    const ErrorWord word = session_.take_error_word();
    if (word.read == ORD_OK && dataset_full(rc, word.word)) {
      return found_full(rc);
    }
    return {false, {}, session_.report("ODXPUT", rc, word)};
  }

  RowOutcome store_note(const std::vector<std::string>& texts) {
    if (texts.size() != 3) {
      return refused("a note row has 3 columns: #note, the name, the value");
    }
    const HostString name(texts[1]);
    const HostString value(texts[2]);
    if (!name.made() || !value.made()) {
      return refused("a note's name or value is longer than a host string");
    }
    const int16_t rc = ODXWRITENOTE(session_.handle(), name.get(), value.get());
    if (rc == ORD_OK) {
      ++notes_;
      return {};
    }
    if (refuses_note(rc)) return refused(describe_code(rc));
    return {false, {}, session_.report("ODXWRITENOTE", rc)};
  }

  const DatasetSession& session_;
  const RecordLayout& layout_;
  RecordVariable& record_;
  const ImportOptions& o_;
  uint64_t notes_ = 0;
};

// The counts of an import, and the refusals it has printed.
struct Tally {
  uint64_t stored = 0;
  uint64_t refused = 0;
};

void print_refusal(Tally& tally, const CsvRow& row, const std::string& why) {
  ++tally.refused;
  if (tally.refused <= kRefusalsShown) {
    std::cerr << "ordx: line " << row.line << ": " << why << '\n';
  } else if (tally.refused == kRefusalsShown + 1) {
    std::cerr << "ordx: further refusals are counted, not shown\n";
  }
}

void print_summary(const Tally& tally, const RowStore& store,
                   const ImportOptions& o) {
  std::cout << tally.stored << " row(s) stored, " << tally.refused
            << " refused";
  if (o.withNotes) std::cout << ", " << store.notes() << " note(s) stored";
  std::cout << '\n';
}

// The import command that stores the same rows into the dataset NEW.
std::string import_into_new(const ImportOptions& o) {
  std::string line = "ordx import NEW " + shell_word(o.file);
  if (o.header) line += " --header";
  if (o.withNotes) line += " --with-notes";
  if (o.mode == ORD_PUT_ADD) line += " --mode add";
  if (o.mode == ORD_PUT_REPLACE) line += " --mode replace";
  if (o.file == "-") line += "   (the same rows on stdin)";
  return line;
}

// Reports the full dataset met at `row` (the put's `code`): the line, the
// rows stored before it and what to do; then the counts, and the flush
// that keeps those rows. Returns kExitFailure, or the flush's status.
int stop_at_full_dataset(const DatasetSession& session, const CsvRow& row,
                         int16_t code, const Tally& tally,
                         const RowStore& store, const ImportOptions& o) {
  const FullDataset d = full_dataset_of(session);
  std::cerr << "ordx: line " << row.line << ": " << full_dataset_reason(d, code)
            << " [" << code_name(code) << "]\n";
  std::cerr << "ordx: import stopped at line " << row.line << " with "
            << tally.stored
            << " row(s) stored; neither that row nor any after it was "
               "stored\n";
  print_full_dataset_advice(d, "run the same import again",
                            "import the whole file into it",
                            {import_into_new(o)});
  print_summary(tally, store, o);
  if (const int16_t rc = ODXFLUSH(session.handle()); rc != ORD_OK) {
    return session.report("ODXFLUSH", rc);
  }
  return kExitFailure;
}

// Reads every row of `reader` into the dataset. Returns the exit status.
int import_rows(const DatasetSession& session, CsvReader& reader,
                ProgressMeter& meter, const ImportOptions& o) {
  RecordLayout layout;
  if (const int status = read_dataset_layout(session, layout); status != 0) {
    return status;
  }
  RecordVariable record(layout);
  if (!record.made()) {
    return report_tool_failure("cannot make the record variable");
  }
  RowStore store(session, layout, record, o);
  Tally tally;
  CsvRow row;
  if (o.header) (void)reader.next(row);
  uint64_t rows = 0;
  while (reader.next(row)) {
    const RowOutcome outcome = store.store(row);
    if (outcome.full) {
      meter.finish();
      return stop_at_full_dataset(session, row, outcome.code, tally, store, o);
    }
    if (outcome.status != kExitOk) return outcome.status;
    meter.update(++rows, reader.bytes_read());
    if (outcome.stored) ++tally.stored;
    if (outcome.why.empty()) continue;
    meter.finish();  // a refusal gets a line of its own
    print_refusal(tally, row, outcome.why);
    if (o.strict) {
      std::cerr << "ordx: stopped at the first refusal (--strict)\n";
      break;
    }
  }
  meter.finish();
  print_summary(tally, store, o);
  if (const int16_t rc = ODXFLUSH(session.handle()); rc != ORD_OK) {
    return session.report("ODXFLUSH", rc);
  }
  return tally.refused == 0 ? kExitOk : kExitNotFound;
}

// The size of the file `path` when it is a regular file.
std::optional<uint64_t> size_of(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  return size;
}

int run_import(const ImportOptions& o) {
  std::ifstream file;
  std::optional<uint64_t> size;
  if (o.file != "-") {
    file.open(o.file, std::ios::binary);
    if (!file) return report_tool_failure("cannot read '" + o.file + "'");
    size = size_of(o.file);
  }
  std::istream& in = o.file == "-" ? std::cin : file;
  CsvReader reader(in);
  ProgressMeter meter(size);
  return with_dataset(o.name, [&](DatasetSession& session) {
    return import_rows(session, reader, meter, o);
  });
}

}  // namespace

Command add_import_command(CLI::App& app) {
  auto o = std::make_shared<ImportOptions>();
  CLI::App* sub = app.add_subcommand(
      "import",
      "Store the rows of a CSV file: the primary key, then one column per "
      "layout field (the form ordx export writes)");
  sub->add_option("NAME", o->name, "The dataset's name or path")->required();
  sub->add_option("FILE", o->file, "The CSV file; - reads stdin")->required();
  add_put_mode_option(*sub, o->mode);
  sub->add_flag("--header", o->header, "Pass over the first row");
  sub->add_flag("--strict", o->strict, "Stop at the first refused row");
  sub->add_flag("--with-notes", o->withNotes,
                "Store the rows that start with an unquoted #note as notes");
  return {sub, [o] { return run_import(*o); }};
}

}  // namespace tools
