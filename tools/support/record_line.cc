// tools/support/record_line.cc - printing tab-separated lines.
#include "tools/support/record_line.h"

#include <iostream>

#include "tools/support/escape.h"

namespace tools {

// Builds the whole line in one string so it reaches stdout in a single insertion; an empty
// `columns` prints only the line break.
void print_line(const std::vector<std::string>& columns) {
  std::string line;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i != 0) line += '\t';
    line += escape_bytes(columns[i]);
  }
  line += '\n';
  std::cout << line;
}

void print_record(std::vector<std::string> keys,
                  const std::vector<std::string>& fields) {
  // `keys` is the function's own copy, so appending the fields to it leaves the caller's vector as
  // it was.
  keys.insert(keys.end(), fields.begin(), fields.end());
  print_line(keys);
}

}  // namespace tools
