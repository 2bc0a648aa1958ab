// tools/support/note_list.h - every note of a dataset, name and value. Part of
// the command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_NOTE_LIST_H
#define ORDX_TOOLS_SUPPORT_NOTE_LIST_H

#include <string>
#include <vector>

#include "tools/support/dataset_session.h"

namespace tools {

struct Note {
  std::string name;
  std::string value;
};

// The names in the comma-separated list that ODXREADNOTE gives for an empty
// name. A name that holds a comma cannot be told from two names.
std::vector<std::string> split_note_names(const std::string& list);

// Reads the names of the notes (ODXREADNOTE with an empty name: a list
// separated by commas), then each note's value. A name that holds a comma
// cannot be told from two names, and is read as two. Returns 0, or the
// exit status of the failure it reported.
int read_notes(const DatasetSession& session, std::vector<Note>& notes);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_NOTE_LIST_H
