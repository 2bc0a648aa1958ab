// tools/support/code_meaning.h - what each return code of the record manager
// means, in words for the person at the terminal. Part of the command-line
// tool.
#ifndef ORDX_TOOLS_SUPPORT_CODE_MEANING_H
#define ORDX_TOOLS_SUPPORT_CODE_MEANING_H

#include <cstdint>
#include <string>

namespace tools {

// What `code` means, in a few words without a final stop ("no record has
// this key", "a stored record ends inside one of its fields; the dataset
// may be damaged (see ordx check)"); a generic sentence for a code the
// record manager does not document.
std::string code_meaning(int16_t code);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_CODE_MEANING_H
