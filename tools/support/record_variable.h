// tools/support/record_variable.h - a host record variable of a dataset's
// layout: filled from command-line values for ODXPUT, read back as text after
// ODXGET. Part of the command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_RECORD_VARIABLE_H
#define ORDX_TOOLS_SUPPORT_RECORD_VARIABLE_H

#include <string>
#include <vector>

#include "tools/support/host_values.h"
#include "tools/support/record_layout.h"

namespace tools {

// The variable lies in a global memory block of its own. The host strings
// its `$` fields hold (made by set_fields or by the record manager's
// decoding) belong to it and are freed by clear() and with it.
class RecordVariable {
 public:
  explicit RecordVariable(const RecordLayout& layout);
  ~RecordVariable();
  RecordVariable(const RecordVariable&) = delete;
  RecordVariable& operator=(const RecordVariable&) = delete;

  // False when the memory block could not be made.
  bool made() const { return block_.made(); }
  // The address the exports take. REQUIRES: made().
  void* address() { return block_.data(); }

  // Frees the strings of the `$` fields and zeroes the variable.
  void clear();

  // Stores `values`, one per field in layout order. Returns an empty text,
  // or which value cannot be stored in its field and why (the variable is
  // then partly filled). REQUIRES: made(), one value per field.
  std::string set_fields(const std::vector<std::string>& values);

  // The fields as text: numbers in decimal, `$` fields as their bytes,
  // `$*n` fields without their trailing blanks. REQUIRES: made().
  std::vector<std::string> field_texts();

 private:
  std::string set_field(const LayoutField& field, const std::string& value);
  std::string field_text(const LayoutField& field);

  RecordLayout layout_;
  GlobalBlock block_;
};

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_RECORD_VARIABLE_H
