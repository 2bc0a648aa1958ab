// recmgr/files/dataset_names.cc - derivation of a dataset's file names and
// of a compaction's beside them. Part of the file layer.
#include "recmgr/files/dataset_names.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "recmgr/codes/return_codes.h"
#include "recmgr/files/file_probes.h"

namespace recmgr::files {

namespace {

// Where the extension of `name` starts: its last '.' when that lies after
// the last '/', else the end of the name.
std::size_t extension_start(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.rfind('/');
  if (dot == std::string_view::npos) return name.size();
  if (slash != std::string_view::npos && dot < slash) return name.size();
  return dot;
}

// The name with ".OXD" in place of its extension, NUL-terminated in `out`.
// Returns false when the name cannot be used (see derive_dataset_names).
bool with_data_extension(std::string_view name, std::span<char> out) {
  if (name.find('\0') != std::string_view::npos) return false;
  const std::size_t stem = extension_start(name);
  const std::size_t slash = name.rfind('/', stem);
  const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  if (stem == base) return false;  // no base name
  const std::size_t ext = sizeof kDataExtension - 1;
  if (name.size() >= out.size() || stem + ext >= out.size()) return false;
  std::copy_n(name.begin(), stem, out.begin());
  std::copy_n(kDataExtension, ext + 1, out.begin() + stem);
  return true;
}

void clear_names(DatasetNames& names) {
  for (char* text :
       {names.data, names.index, names.map, names.lock, names.journal}) {
    text[0] = '\0';
  }
}

void clear_swap_names(SwapNames& swap) {
  for (char* text : {swap.data, swap.index, swap.map, swap.record}) {
    text[0] = '\0';
  }
}

// `data_path` (NAME.OXD) with ".NX" + `letter` for its extension.
int new_file_name(const char* data_path, char letter, std::span<char> out) {
  if (const int rc = sibling_name(data_path, letter, out); rc != 0) return rc;
  const std::size_t ext = sizeof kDataExtension - 1;
  const std::size_t n = std::strlen(out.data());
  out[n - ext + 1] = kNewFileMark;
  return 0;
}

}  // namespace

int derive_dataset_names(std::span<const char> host_name, DatasetNames& names) {
  clear_names(names);
  std::array<char, ORDX_PATH_MAX> work{};
  if (!with_data_extension({host_name.data(), host_name.size()}, work) ||
      full_path_of(work.data(), names.data) == 0 ||
      sibling_name(names.data, kIndexLetter, names.index) != 0 ||
      sibling_name(names.data, kMapLetter, names.map) != 0 ||
      sibling_name(names.data, kLockLetter, names.lock) != 0 ||
      sibling_name(names.data, kJournalLetter, names.journal) != 0) {
    clear_names(names);
    return kOrdDosError;
  }
  return 0;
}

int sibling_name(const char* data_path, char letter, std::span<char> out) {
  if (out.empty()) return kOrdDosError;
  out[0] = '\0';
  const std::size_t n = std::strlen(data_path);
  if (n == 0 || n >= out.size()) return kOrdDosError;
  std::copy_n(data_path, n + 1, out.begin());
  out[n - 1] = letter;
  return 0;
}

int derive_swap_names(const DatasetNames& names, SwapNames& swap) {
  clear_swap_names(swap);
  const std::string_view data(names.data);
  if (!data.ends_with(kDataExtension) ||
      new_file_name(names.data, kDataLetter, swap.data) != 0 ||
      new_file_name(names.data, kIndexLetter, swap.index) != 0 ||
      new_file_name(names.data, kMapLetter, swap.map) != 0 ||
      sibling_name(names.data, kSwapLetter, swap.record) != 0) {
    clear_swap_names(swap);
    return kOrdDosError;
  }
  return 0;
}

}  // namespace recmgr::files
