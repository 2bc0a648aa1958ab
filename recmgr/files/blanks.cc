// recmgr/files/blanks.cc - trimming and blank normalisation. Part of the
// file layer.
#include "recmgr/files/blanks.h"

#include <cstring>

namespace recmgr::files {

char* trim_right(char* text) {
  std::size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == kBlank) text[--n] = '\0';
  return text;
}

char* trim_left(char* text) {
  std::size_t lead = 0;
  while (text[lead] == kBlank) ++lead;
  // The copy includes the NUL, and memmove is needed because source and destination overlap.
  if (lead > 0) std::memmove(text, text + lead, std::strlen(text + lead) + 1);
  return text;
}

char* normalize_blanks(char* text) {
  trim_left(trim_right(text));
  std::size_t out = 0;
  for (std::size_t in = 0; text[in] != '\0'; ++in) {
    // A blank is dropped when the last byte kept is also a blank, so "a   b" becomes "a b";
    // writing never overtakes reading, since out stays at most in.
    if (text[in] == kBlank && out > 0 && text[out - 1] == kBlank) continue;
    text[out++] = text[in];
  }
  text[out] = '\0';
  return text;
}

}  // namespace recmgr::files
