// tools/support/csv_reader.h - rows of comma-separated values read from a
// stream, quoted as RFC 4180 has it: a field in double quotes may hold commas,
// line breaks and doubled double quotes. Part of the command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_CSV_READER_H
#define ORDX_TOOLS_SUPPORT_CSV_READER_H

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace tools {

struct CsvRow {
  std::vector<std::string> fields;
  // Whether the first field was written in double quotes.
  bool firstQuoted = false;
  // The line of the input the row starts on, from 1.
  uint64_t line = 0;
  // Empty, or why the row cannot be read (its fields are then incomplete).
  std::string error;
};

// Rows end at LF or CR LF outside quotes. An empty line is passed over.
// A row that cannot be read (a double quote inside an unquoted field,
// text after a closing quote, a quote left open at the end) is handed on
// with its error; reading goes on at the next line.
class CsvReader {
 public:
  explicit CsvReader(std::istream& in) : in_(*in.rdbuf()) {}

  // Reads the next row into `row`. False at the end of the input.
  bool next(CsvRow& row);

  // The bytes read so far.
  uint64_t bytes_read() const { return bytes_; }

 private:
  int take();
  int peek() { return in_.sgetc(); }
  bool read_quoted(std::string& field, std::string& error);
  bool read_unquoted(std::string& field, std::string& error);
  bool end_of_row(int c);
  void skip_line();

  std::streambuf& in_;
  uint64_t bytes_ = 0;
  uint64_t line_ = 1;  // the line the next byte is on
};

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_CSV_READER_H
