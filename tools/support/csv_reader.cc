// tools/support/csv_reader.cc - reading rows of comma-separated values.
#include "tools/support/csv_reader.h"

namespace tools {
namespace {

constexpr int kEnd = std::char_traits<char>::eof();

bool ends_field(int c) {
  return c == ',' || c == '\n' || c == '\r' || c == kEnd;
}

}  // namespace

int CsvReader::take() {
  const int c = in_.sbumpc();
  if (c == kEnd) return c;
  ++bytes_;
  if (c == '\n') ++line_;
  return c;
}

// After `c`, a byte that ends a row (LF, CR or the end): takes the LF of a
// CR LF. False when `c` ends no row.
bool CsvReader::end_of_row(int c) {
  if (c == '\r') {
    if (peek() == '\n') {
      (void)take();
    } else {
      ++line_;  // a CR alone ends a line too
    }
    return true;
  }
  return c == '\n' || c == kEnd;
}

void CsvReader::skip_line() {
  for (int c = take(); !end_of_row(c); c = take()) {
  }
}

bool CsvReader::read_unquoted(std::string& field, std::string& error) {
  for (int c = peek(); !ends_field(c); c = peek()) {
    if (c == '"') {
      error = "a double quote inside a field that does not start with one";
      return false;
    }
    field += static_cast<char>(take());
  }
  return true;
}

bool CsvReader::read_quoted(std::string& field, std::string& error) {
  (void)take();  // the opening quote
  for (;;) {
    const int c = take();
    if (c == kEnd) {
      error = "a quoted field is not closed before the end of the input";
      return false;
    }
    if (c != '"') {
      field += static_cast<char>(c);
    } else if (peek() == '"') {
      field += static_cast<char>(take());
    } else if (ends_field(peek())) {
      return true;
    } else {
      error = "text after the closing double quote of a field";
      return false;
    }
  }
}

bool CsvReader::next(CsvRow& row) {
  row = {};
  for (int c = peek(); c == '\n' || c == '\r'; c = peek()) {
    (void)end_of_row(take());  // an empty line
  }
  if (peek() == kEnd) return false;
  row.line = line_;
  for (;;) {
    std::string field;
    const bool quoted = peek() == '"';
    if (row.fields.empty()) row.firstQuoted = quoted;
    const bool read = quoted ? read_quoted(field, row.error)
                             : read_unquoted(field, row.error);
    row.fields.push_back(std::move(field));
    if (!read) {
      skip_line();
      return true;
    }
    const int c = take();
    if (c != ',') {
      (void)end_of_row(c);
      return true;
    }
  }
}

}  // namespace tools
