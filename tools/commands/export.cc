// tools/commands/export.cc - `ordx export`: every record in the order of one
// key as CSV that `ordx import` reads back, or as JSON lines; the notes
// after the records with --with-notes.
#include <CLI/CLI.hpp>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/commands/commands.h"
#include "tools/support/dataset_info.h"
#include "tools/support/dataset_session.h"
#include "tools/support/exit_status.h"
#include "tools/support/export_writers.h"
#include "tools/support/key_walk.h"
#include "tools/support/note_list.h"
#include "tools/support/record_variable.h"
#include "tools/support/report.h"

namespace tools {
namespace {

enum class ExportFormat { kCsv, kJson };

// A keyNumber of 0 orders by the primary key; the parser limits keyNumber to 0..255.
struct ExportOptions {
  std::string name;
  ExportFormat format = ExportFormat::kCsv;
  int keyNumber = 0;
  bool header = false;
  bool withNotes = false;
};

// All notes are read before any is written, so if the read fails, its status is returned with no
// note printed.
int write_notes(const DatasetSession& session, const ExportWriter& writer) {
  std::vector<Note> notes;
  if (const int status = read_notes(session, notes); status != 0) {
    return status;
  }
  for (const Note& n : notes) std::cout << writer.note(n.name, n.value);
  return kExitOk;
}

int export_records(const DatasetSession& session, const ExportOptions& o) {
  RecordLayout layout;
  if (const int status = read_dataset_layout(session, layout); status != 0) {
    return status;
  }
  RecordVariable record(layout);
  if (!record.made()) {
    return report_tool_failure("cannot make the record variable");
  }
  // The writer is chosen once from --format and writes the header, every record and the notes, so
  // all of them come out in the same form.
  const std::unique_ptr<ExportWriter> writer = o.format == ExportFormat::kCsv
                                                   ? make_csv_writer(layout)
                                                   : make_json_writer(layout);
  if (o.header) std::cout << writer->header();
  WalkPlan plan;
  // The cast keeps the value, since CLI::Range(0, 255) bounds it.
  plan.keyNumber = static_cast<int16_t>(o.keyNumber);
  // For each record of the walk, the lambda writes one line from the primary key and the field
  // texts of the record variable that walk_keys was given.
  const int status = walk_keys(session, plan, &record, [&](const GetResult& r) {
    std::cout << writer->record(r.primary, record.field_texts());
    return kExitOk;
  });
  // Notes are written only after a walk that ended with status 0; a failed walk returns its status
  // with no notes written.
  if (status != 0 || !o.withNotes) return status;
  return write_notes(session, *writer);
}

int run_export(const ExportOptions& o) {
  // This check runs before the dataset is opened, so --header with --format json is a usage error
  // that never touches the dataset.
  if (o.header && o.format != ExportFormat::kCsv) {
    return report_usage("--header applies to CSV only");
  }
  return with_dataset(o.name, [&](DatasetSession& session) {
    return export_records(session, o);
  });
}

}  // namespace

Command add_export_command(CLI::App& app) {
  auto o = std::make_shared<ExportOptions>();
  CLI::App* sub = app.add_subcommand(
      "export",
      "Write every record in key order as CSV (the form ordx import reads) "
      "or as JSON lines");
  sub->add_option("NAME", o->name, "The dataset's name or path")->required();
  // The names are matched ignoring case, so CSV or Json is accepted. default_str shows csv as the
  // default, matching the field's initial kCsv.
  const std::map<std::string, ExportFormat> formats = {
      {"csv", ExportFormat::kCsv}, {"json", ExportFormat::kJson}};
  sub->add_option("--format", o->format, "csv or json")
      ->transform(CLI::CheckedTransformer(formats, CLI::ignore_case))
      ->default_str("csv");
  sub->add_option("--key-number", o->keyNumber,
                  "The order: 0 the primary key; n the secondary key of "
                  "layout field n (records with field n empty are left out)")
      ->check(CLI::Range(0, 255))
      ->capture_default_str();
  sub->add_flag("--header", o->header,
                "CSV: a first row of column names (key, field1, ...)");
  sub->add_flag("--with-notes", o->withNotes,
                "Write the notes after the records");
  return {sub, [o] { return run_export(*o); }};
}

}  // namespace tools
