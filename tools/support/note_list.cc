// tools/support/note_list.cc - reading every note of a dataset.
#include "tools/support/note_list.h"

#include "include/ordxmgr.h"
#include "tools/support/escape.h"
#include "tools/support/exit_status.h"
#include "tools/support/host_values.h"

namespace tools {

std::vector<std::string> split_note_names(const std::string& list) {
  std::vector<std::string> names;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = list.find(',', from);
    // When no comma is left, `comma - from` is huge and substr takes the rest, so "a,b" gives "a"
    // and "b", "a," gives "a" and "", and "" gives one empty name.
    names.push_back(list.substr(from, comma - from));
    if (comma == std::string::npos) return names;
    from = comma + 1;
  }
}

namespace {

// ODXREADNOTE of `name` into `value`; returns its code.
int16_t read_note(const DatasetSession& session, const std::string& name,
                  std::string& value) {
  const HostString key(name);
  const HostString out("");
  // When either host string could not be made, the call is never made and ORD_OUT_OF_MEMORY is
  // returned as if the record manager had given it.
  if (!key.made() || !out.made()) return ORD_OUT_OF_MEMORY;
  const int16_t rc = ODXREADNOTE(session.handle(), key.get(), out.get());
  // `value` is set whatever the code, so a caller must check `rc` before trusting it.
  value = out.text();
  return rc;
}

}  // namespace

int read_notes(const DatasetSession& session, std::vector<Note>& notes) {
  notes.clear();
  std::string list;
  // The empty name asks for the comma-separated list of names; ORD_NOT_FOUND there means no note
  // at all and is not a failure.
  int16_t rc = read_note(session, "", list);
  if (rc == ORD_NOT_FOUND) return kExitOk;  // the dataset has no notes
  if (rc != ORD_OK) return session.report("ODXREADNOTE", rc);
  for (std::string& name : split_note_names(list)) {
    std::string value;
    rc = read_note(session, name, value);
    if (rc != ORD_OK) {
      return session.report("cannot read note '" + escape_bytes(name) + "'",
                            rc);
    }
    // The names come from a temporary vector, so they are moved rather than copied.
    notes.push_back({std::move(name), std::move(value)});
  }
  return kExitOk;
}

}  // namespace tools
