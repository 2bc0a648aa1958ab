// tools/support/record_put.cc - filling a record from text values and storing
// it.
#include "tools/support/record_put.h"

#include <CLI/CLI.hpp>
#include <map>

#include "include/ordxmgr.h"

namespace tools {

std::string fill_record(const RecordLayout& layout,
                        const std::vector<std::string>& values,
                        RecordVariable& record) {
  // The count is checked here because set_fields stores only as many values as there are fields on
  // both sides, and would otherwise leave fields unset or drop values.
  if (values.size() != layout.fields.size()) {
    return "the layout has " + std::to_string(layout.fields.size()) +
           " field(s), but " + std::to_string(values.size()) +
           " value(s) were given";
  }
  return record.set_fields(values);
}

int16_t put_record(const DatasetSession& session, const HostString& key,
                   RecordVariable& record, int mode) {
  // ODXPUT takes the mode through a pointer to a 16-bit value, so the option's int is narrowed
  // into a local whose address is passed.
  const auto put_mode = static_cast<int16_t>(mode);
  return ODXPUT(session.handle(), key.get(), record.address(), &put_mode);
}

void add_put_mode_option(CLI::App& sub, int& mode) {
  // CheckedTransformer with ignore_case turns any letter case of these words into its ORD_PUT_
  // value and rejects every other word.
  const std::map<std::string, int> modes = {
      {"any", ORD_PUT_ANY}, {"add", ORD_PUT_ADD}, {"replace", ORD_PUT_REPLACE}};
  sub.add_option("--mode", mode,
                 "any: add or replace; add: the key must be new; replace: "
                 "the key must be stored")
      ->transform(CLI::CheckedTransformer(modes, CLI::ignore_case))
      ->default_str("any");
}

}  // namespace tools
