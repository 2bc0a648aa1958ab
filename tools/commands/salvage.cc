// tools/commands/salvage.cc - `ordx salvage NAME NEWNAME`: every record whose
// fragments still chain up on the data pages of a damaged dataset, and its
// notes, written into a new dataset of the same layout and key length. The
// damaged dataset is read through the structural checker's readers (never
// opened, never written); the new one is made and filled through the
// exports, whose puts rebuild the secondary index from the records.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#include "include/ordxmgr.h"
#include "recmgr/files/dataset_names.h"
#include "tools/commands/commands.h"
#include "tools/support/dataset_session.h"
#include "tools/support/escape.h"
#include "tools/support/exit_status.h"
#include "tools/support/full_dataset.h"
#include "tools/support/host_values.h"
#include "tools/support/record_layout.h"
#include "tools/support/record_put.h"
#include "tools/support/record_variable.h"
#include "tools/support/report.h"
#include "tools/support/salvage_source.h"

namespace tools {
namespace {

namespace chk = recmgr::check;
namespace fil = recmgr::files;

// The key tag of a record's index key; the key follows it.
constexpr uint8_t kRecordKeyTag = 0xFE;

struct SalvageOptions {
  std::string name;
  std::string newName;
  std::string layout;  // empty: the damaged dataset's
  int keyLength = 0;   // 0: the damaged dataset's
};

// What the new dataset is made with.
struct Target {
  std::string layout;
  int16_t keyLength = 0;
  int32_t pageSize = recmgr::format::kCreatedPageSize;  // the source's
};

// What the salvage got and lost, for the summary.
struct Tally {
  uint64_t salvaged = 0;
  uint64_t lost = 0;
  uint64_t otherLosses = 0;  // notes and the header
};

std::string shown_key(const std::vector<uint8_t>& index_key) {
  return escape_bytes(std::string(index_key.begin() + 1, index_key.end()));
}

void lose(Tally& tally, const std::string& what) {
  std::cerr << "ordx: salvage: " << what << '\n';
  ++tally.lost;
}

int names_of(const std::string& name, fil::DatasetNames& names) {
  if (fil::derive_dataset_names(name, names) != 0) {
    return report_usage("'" + name + "' cannot name a dataset's files");
  }
  return kExitOk;
}

int refuse_existing(const std::string& name, const fil::DatasetNames& names) {
  std::error_code ignored;
  for (const char* path : {names.data, names.map, names.index}) {
    if (std::filesystem::exists(path, ignored)) {
      return report_tool_failure("'" + name + "' exists (" + path +
                                 "): salvage writes only a new dataset");
    }
  }
  return kExitOk;
}

// The layout and key length: those given, else the layout note's.
int choose_target(const SalvageOptions& o, const SalvageSource& source,
                  Target& target) {
  const bool need_note = o.layout.empty() || o.keyLength == 0;
  if (need_note && !source.haveLayout) {
    return report_tool_failure("the layout of '" + o.name +
                               "' cannot be read (" + source.layoutFault +
                               "): give --layout and --key-length");
  }
  target.layout = o.layout.empty() ? source.layout.text : o.layout;
  target.keyLength = static_cast<int16_t>(
      o.keyLength != 0 ? o.keyLength : chk::primary_key_length(source.layout));
  // The source's pages: a dataset that needed large ones to hold its
  // records needs them again.
  target.pageSize = static_cast<int32_t>(source.pageSize);
  return kExitOk;
}

int create_target(const std::string& name, const Target& target) {
  const HostString path(name);
  const HostString layout(target.layout);
  if (const int status = check_argument("NEWNAME", name, path); status != 0) {
    return status;
  }
  if (const int status = check_argument("the layout", target.layout, layout);
      status != 0) {
    return status;
  }
  (void)take_open_diagnostic();
  if (const int16_t rc = ODXCREATEEX(path.get(), &target.keyLength,
                                     layout.get(), &target.pageSize);
      rc != ORD_OK) {
    return report_code("cannot create '" + name + "'", rc,
                       take_open_diagnostic());
  }
  return kExitOk;
}

// Puts the records into the new dataset: each decoded by the layout into
// a record variable and stored with ODXPUT, which rebuilds its secondary
// index keys.
class RecordWriter {
 public:
  RecordWriter(const DatasetSession& session, const RecordLayout& layout,
               const std::string& layout_text)
      : session_(session), record_(layout), layout_(layout_text) {}

  bool ready() const { return record_.made() && layout_.made(); }

  // Returns an empty text, or why the record was not stored.
  std::string put(const chk::ScannedRecord& r) {
    record_.clear();
    const HostString encoded(std::string_view(
        reinterpret_cast<const char*>(r.data.data()), r.data.size()));
    if (!encoded.made()) return "its data cannot be held";
    if (const int16_t rc =
            ODXDECODE(encoded.get(), layout_.get(), record_.address());
        rc != ORD_OK) {
      return "it cannot be decoded with the layout: " + code_name(rc);
    }
    const HostString key(std::string_view(
        reinterpret_cast<const char*>(r.key.data() + 1), r.key.size() - 1));
    if (const int16_t rc = put_record(session_, key, record_, ORD_PUT_ADD);
        rc != ORD_OK) {
      const ErrorWord word = session_.take_error_word();
      if (word.read == ORD_OK && dataset_full(rc, word.word)) {
        return "the new dataset is full (16,379 pages): " + code_name(rc);
      }
      return "the put refused it: " + code_name(rc);
    }
    return {};
  }

 private:
  const DatasetSession& session_;
  RecordVariable record_;
  HostString layout_;
};

int write_records(const DatasetSession& session, const Target& target,
                  const SalvageSource& source, Tally& tally) {
  RecordLayout layout;
  if (const std::string why = read_record_layout(target.layout, layout);
      !why.empty()) {
    return report_tool_failure("the layout '" + target.layout +
                               "' cannot be used: " + why);
  }
  RecordWriter writer(session, layout, target.layout);
  if (!writer.ready()) return report_tool_failure("out of memory");
  for (const chk::ScannedRecord& r : source.scan.records) {
    if (r.key.empty() || r.key[0] != kRecordKeyTag) continue;
    if (const std::string why = writer.put(r); !why.empty()) {
      lose(tally, "record '" + shown_key(r.key) + "' (page " +
                      std::to_string(r.first.page) + ") is lost: " + why);
    } else {
      ++tally.salvaged;
    }
  }
  return kExitOk;
}

void write_notes(const DatasetSession& session, const SalvageSource& source,
                 Tally& tally) {
  for (const SalvageNote& n : source.notes) {
    const HostString name(n.name);
    const HostString value(n.value);
    const int16_t rc = ODXWRITENOTE(session.handle(), name.get(), value.get());
    if (rc != ORD_OK) {
      std::cerr << "ordx: salvage: note '" << escape_bytes(n.name)
                << "' is lost: " << code_name(rc) << '\n';
      ++tally.otherLosses;
    }
  }
}

// What could not be read from the damaged dataset, on stderr.
void report_source(const SalvageSource& source, Tally& tally) {
  for (const std::string& r : source.remarks) {
    std::cerr << "ordx: salvage: note: " << r << '\n';
  }
  for (const std::string& l : source.losses) {
    std::cerr << "ordx: salvage: " << l << '\n';
    ++tally.otherLosses;
  }
  for (const chk::UnreadablePage& p : source.scan.unreadable) {
    std::cerr << "ordx: salvage: page " << p.page
              << " cannot be read: " << p.why << '\n';
  }
  for (const chk::BrokenRecord& b : source.scan.broken) {
    if (b.key.empty() || b.key[0] != kRecordKeyTag) continue;
    lose(tally, "record '" + shown_key(b.key) + "' (page " +
                    std::to_string(b.first.page) +
                    ") is lost: its fragments do not chain up (" + b.why + ")");
  }
}

int run_salvage(const SalvageOptions& o) {
  fil::DatasetNames from{};
  fil::DatasetNames to{};
  if (const int status = names_of(o.name, from); status != 0) return status;
  if (const int status = names_of(o.newName, to); status != 0) return status;
  if (const int status = refuse_existing(o.newName, to); status != 0) {
    return status;
  }
  SalvageSource source;
  if (const int status = read_salvage_source(o.name, from, source);
      status != 0) {
    return status;
  }
  Target target;
  if (const int status = choose_target(o, source, target); status != 0) {
    return status;
  }
  if (const int status = create_target(o.newName, target); status != 0) {
    return status;
  }
  Tally tally;
  report_source(source, tally);
  const int status = with_dataset(o.newName, [&](DatasetSession& session) {
    const int written = write_records(session, target, source, tally);
    write_notes(session, source, tally);
    return written;
  });
  if (status != 0) return status;
  const std::size_t unreadable = source.scan.unreadable.size();
  std::cout << tally.salvaged << " records salvaged, " << unreadable
            << " pages unreadable, " << tally.lost << " records lost\n";
  const bool whole =
      unreadable == 0 && tally.lost == 0 && tally.otherLosses == 0;
  return whole ? kExitOk : kExitNotFound;
}

}  // namespace

Command add_salvage_command(CLI::App& app) {
  auto o = std::make_shared<SalvageOptions>();
  CLI::App* sub = app.add_subcommand(
      "salvage",
      "Read every record whose fragments chain up on the data pages of a "
      "closed, possibly damaged dataset, whatever its page map and first-key "
      "file say, and write them and its notes into the new dataset NEWNAME "
      "of the same layout and key length; what cannot be read is reported "
      "on stderr; exit 0 when everything was read, 1 when something was "
      "lost");
  sub->add_option("NAME", o->name, "The damaged dataset's name or path")
      ->required();
  sub->add_option("NEWNAME", o->newName, "The new dataset (must not exist)")
      ->required();
  sub->add_option("--layout", o->layout,
                  "The layout of the new dataset, when the damaged one's "
                  "layout note cannot be read");
  sub->add_option("--key-length", o->keyLength,
                  "The primary key length of the new dataset, when the "
                  "damaged one's layout note cannot be read")
      ->check(CLI::Range(1, 252));
  return {sub, [o] { return run_salvage(*o); }};
}

}  // namespace tools
