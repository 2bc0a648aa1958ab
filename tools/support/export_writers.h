// tools/support/export_writers.h - the lines `ordx export` writes for records
// and notes: CSV that `ordx import` reads back, or JSON lines. Part of the
// command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_EXPORT_WRITERS_H
#define ORDX_TOOLS_SUPPORT_EXPORT_WRITERS_H

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/support/record_layout.h"

namespace tools {

// Makes the text of one export line; every text it is given holds the
// stored bytes (numbers as ordx get prints them).
class ExportWriter {
 public:
  virtual ~ExportWriter() = default;
  // The line of column names (CSV only; empty for JSON).
  virtual std::string header() const = 0;
  // The line of one record: its primary key and its fields' texts.
  virtual std::string record(const std::string& primary,
                             const std::vector<std::string>& fields) const = 0;
  // The line of one note.
  virtual std::string note(const std::string& name,
                           const std::string& value) const = 0;
};

// CSV: the key, then the fields; text escaped as transfer_escape says, a
// first field that starts with '#' quoted; a note as `#note,NAME,VALUE`.
std::unique_ptr<ExportWriter> make_csv_writer(const RecordLayout& layout);

// One JSON object per line: {"key": ..., "field1": ..., ...}; strings in
// the transfer escape; % and & fields as integers, ! and # fields as
// numbers (non-finite ones as the strings "inf", "-inf", "nan"), @ fields
// as strings with four decimals; a note as {"note": NAME, "value": VALUE}.
std::unique_ptr<ExportWriter> make_json_writer(const RecordLayout& layout);

// The object of one record as the JSON writer writes it (`fields` empty:
// the key alone).
nlohmann::ordered_json json_record(const RecordLayout& layout,
                                   const std::string& primary,
                                   const std::vector<std::string>& fields);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_EXPORT_WRITERS_H
