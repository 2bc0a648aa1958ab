// tools/support/export_writers.cc - the CSV and JSON lines of ordx export.
#include "tools/support/export_writers.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "tools/support/csv_writer.h"
#include "tools/support/transfer_escape.h"
#include "tools/support/transfer_form.h"

namespace tools {
namespace {

// Field columns are numbered from 1: index 0 gives the prefix followed by "1".
std::string field_column_name(std::size_t index) {
  std::string name = kFieldColumnPrefix;
  name += std::to_string(index + 1);
  return name;
}

class CsvWriter : public ExportWriter {
 public:
  explicit CsvWriter(const RecordLayout& layout) : layout_(layout) {}

  std::string header() const override {
    // The key column comes first, then one column for each layout field. record() writes as many
    // columns as it is given fields.
    std::vector<std::string> names{kKeyColumnName};
    for (std::size_t i = 0; i < layout_.fields.size(); ++i) {
      names.push_back(field_column_name(i));
    }
    return csv_line(names);
  }

  std::string record(const std::string& primary,
                     const std::vector<std::string>& fields) const override {
    const std::string key = escape_for_transfer(primary);
    // A key written #note could otherwise be taken for a note's row.
    std::vector<std::string> columns{key.starts_with('#') ? csv_quoted(key)
                                                          : csv_field(key)};
    for (const std::string& f : fields) {
      columns.push_back(csv_field(escape_for_transfer(f)));
    }
    return csv_line(columns);
  }

  std::string note(const std::string& name,
                   const std::string& value) const override {
    // A note row always has three columns, marker, name and value, whatever the layout holds.
    return csv_line({kNoteMarker, csv_field(escape_for_transfer(name)),
                     csv_field(escape_for_transfer(value))});
  }

 private:
  RecordLayout layout_;
};

using Json = nlohmann::ordered_json;

// The JSON value of a field of type `type` whose text is `text`.
Json json_field(FieldType type, const std::string& text) {
  switch (type) {
    case FieldType::kInt16:
    case FieldType::kInt32:
      // strtoll reads base 10; text with no leading digits gives 0.
      return std::strtoll(text.c_str(), nullptr, 10);
    case FieldType::kFloat:
    case FieldType::kDouble:
      // The shortest text that reads back as the field's value; as a
      // double it prints the same digits.
      if (const double value = std::strtod(text.c_str(), nullptr);
          std::isfinite(value)) {
        return value;
      }
      return text;
    case FieldType::kCurrency:
      // Currency is kept as text, never turned into a floating-point number.
      return text;
    case FieldType::kString:
    case FieldType::kFixedString:
      break;
  }
  // String fields get the same escaping as in CSV.
  return escape_for_transfer(text);
}

std::string json_line(const Json& object) {
  // dump(-1) writes the object on one line. With ensure_ascii off, bytes are written as they are,
  // and the strict handler throws on invalid UTF-8.
  return object.dump(-1, ' ', false, Json::error_handler_t::strict) + '\n';
}

class JsonWriter : public ExportWriter {
 public:
  explicit JsonWriter(const RecordLayout& layout) : layout_(layout) {}

  // JSON lines have no header line.
  std::string header() const override { return {}; }

  std::string record(const std::string& primary,
                     const std::vector<std::string>& fields) const override {
    return json_line(json_record(layout_, primary, fields));
  }

  std::string note(const std::string& name,
                   const std::string& value) const override {
    Json object;
    object["note"] = escape_for_transfer(name);
    object["value"] = escape_for_transfer(value);
    return json_line(object);
  }

 private:
  RecordLayout layout_;
};

}  // namespace

Json json_record(const RecordLayout& layout, const std::string& primary,
                 const std::vector<std::string>& fields) {
  Json object;
  // ordered_json keeps insertion order, so the key comes before the fields, which follow in layout
  // order.
  object[kKeyColumnName] = escape_for_transfer(primary);
  // The loop stops at the shorter of the values and the layout. Extra values are dropped, and
  // fields without a value are left out of the object.
  for (std::size_t i = 0; i < fields.size() && i < layout.fields.size(); ++i) {
    object[field_column_name(i)] = json_field(layout.fields[i].type, fields[i]);
  }
  return object;
}

std::unique_ptr<ExportWriter> make_csv_writer(const RecordLayout& layout) {
  return std::make_unique<CsvWriter>(layout);
}

std::unique_ptr<ExportWriter> make_json_writer(const RecordLayout& layout) {
  return std::make_unique<JsonWriter>(layout);
}

}  // namespace tools
