// tools/support/transfer_form.h - what the CSV files of `ordx export` and
// `ordx import` hold besides the records' values. Part of the command-line
// tool.
#ifndef ORDX_TOOLS_SUPPORT_TRANSFER_FORM_H
#define ORDX_TOOLS_SUPPORT_TRANSFER_FORM_H

namespace tools {

// The first column of a row that holds a note (`#note,NAME,VALUE`), never
// quoted; export quotes every first field that starts with '#', so that no
// record's row can be taken for a note's.
inline constexpr const char* kNoteMarker = "#note";

// The names of the header row: the primary key's column, then "field"
// followed by the field's number from 1.
inline constexpr const char* kKeyColumnName = "key";
inline constexpr const char* kFieldColumnPrefix = "field";

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_TRANSFER_FORM_H
