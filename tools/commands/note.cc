// tools/commands/note.cc - `ordx note`: reads one note (ODXREADNOTE), or
// writes it (ODXWRITENOTE) when a value is given; an empty value removes it.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "include/ordxmgr.h"
#include "tools/commands/commands.h"
#include "tools/support/dataset_session.h"
#include "tools/support/escape.h"
#include "tools/support/exit_status.h"
#include "tools/support/host_values.h"
#include "tools/support/record_line.h"

namespace tools {
namespace {

struct NoteOptions {
  std::string name;
  std::string note;
  std::string value;
  // The count tells a write from a read: VALUE given, even as an empty string, means a write;
  // VALUE absent means a read. The string alone cannot tell these apart.
  CLI::Option* valueOption = nullptr;  // counts whether VALUE was given
};

int read_note(const DatasetSession& session, const NoteOptions& o,
              const HostString& note) {
  // The value starts empty and ODXREADNOTE fills it. It goes through check_argument first, so if
  // it cannot be made the call is never reached.
  const HostString value("");
  if (const int status = check_argument("the note value", "", value);
      status != 0) {
    return status;
  }
  if (const int16_t rc = ODXREADNOTE(session.handle(), note.get(), value.get());
      rc != ORD_OK) {
    // The note name is escaped before it goes into the message, so any bytes in it print as text.
    return session.report("cannot read note '" + escape_bytes(o.note) + "'",
                          rc);
  }
  print_line({value.text()});
  return kExitOk;
}

int write_note(const DatasetSession& session, const NoteOptions& o,
               const HostString& note) {
  // An empty VALUE passes through unchanged; only the check can stop it before the write.
  const HostString value(o.value);
  if (const int status = check_argument("VALUE", o.value, value); status != 0) {
    return status;
  }
  if (const int16_t rc =
          ODXWRITENOTE(session.handle(), note.get(), value.get());
      rc != ORD_OK) {
    return session.report("cannot write note '" + escape_bytes(o.note) + "'",
                          rc);
  }
  return kExitOk;
}

int run_note(const NoteOptions& o) {
  // The note name is checked before the dataset is opened, so a name that cannot be held never
  // opens it.
  const HostString note(o.note);
  if (const int status = check_argument("NOTENAME", o.note, note);
      status != 0) {
    return status;
  }
  const bool writing = o.valueOption->count() > 0;
  return with_dataset(o.name, [&](DatasetSession& session) {
    return writing ? write_note(session, o, note) : read_note(session, o, note);
  });
}

}  // namespace

Command add_note_command(CLI::App& app) {
  auto o = std::make_shared<NoteOptions>();
  CLI::App* sub = app.add_subcommand(
      "note",
      "Print a note, or with VALUE store it (an empty VALUE removes it)");
  sub->add_option("NAME", o->name, "The dataset's name or path")->required();
  sub->add_option("NOTENAME", o->note, "The note's name")->required();
  o->valueOption = sub->add_option("VALUE", o->value, "The note's new value");
  return {sub, [o] { return run_note(*o); }};
}

}  // namespace tools
