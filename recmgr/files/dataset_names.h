// recmgr/files/dataset_names.h - the file names of a dataset, derived from
// the name the host passes, and those of a compaction beside it. Part of
// the file layer.
//
// The host's name loses its extension (the text from the last '.' after the
// last '/'), gains ".OXD" and becomes a full path; the first-key, map and
// lock files differ only in the last letter: ".OXF", ".OXM", ".OXL"; so
// does the write-ahead log an open dataset keeps, ".OXJ". Letter case is
// kept. A dot inside a directory name is not an extension, and the
// host may pass the name with or without one ("cust.dat" and "cust" name
// the same dataset).
#ifndef ORDX_RECMGR_FILES_DATASET_NAMES_H
#define ORDX_RECMGR_FILES_DATASET_NAMES_H

#include <span>

#include "platform/files.h"

namespace recmgr::files {

inline constexpr char kDataExtension[] = ".OXD";
inline constexpr char kDataLetter = 'D';     // .OXD data pages
inline constexpr char kIndexLetter = 'F';    // .OXF first-key slots
inline constexpr char kMapLetter = 'M';      // .OXM header and page map
inline constexpr char kLockLetter = 'L';     // .OXL held while open
inline constexpr char kJournalLetter = 'J';  // .OXJ write-ahead log, while open
inline constexpr char kSwapLetter = 'C';     // .OXC a compaction's swap record
// A compaction builds the dataset anew beside it under the same names with
// ".NX" in place of ".OX" (NAME.NXD, .NXF, .NXM), never a dataset's own:
// every host name becomes NAME.OXD.
inline constexpr char kNewFileMark = 'N';

// Full paths of the four files, NUL-terminated.
struct DatasetNames {
  char data[ORDX_PATH_MAX];
  char index[ORDX_PATH_MAX];
  char map[ORDX_PATH_MAX];
  char lock[ORDX_PATH_MAX];
  char journal[ORDX_PATH_MAX];
};

// The files of a compaction beside the dataset (file_swap.h in the
// lifecycle), NUL-terminated: the new data, first-key and map files and
// the swap record that commits them.
struct SwapNames {
  char data[ORDX_PATH_MAX];    // NAME.NXD
  char index[ORDX_PATH_MAX];   // NAME.NXF
  char map[ORDX_PATH_MAX];     // NAME.NXM
  char record[ORDX_PATH_MAX];  // NAME.OXC
};

// Derives the four names from the host's name (its bytes, not
// NUL-terminated). Returns 0, or kOrdDosError (13) when the name holds a
// 00h byte, has no base name before the extension (empty, or ending in
// '/'), or does not fit a path buffer once extended and made a full path
// (nothing is ever cut), or when the full path cannot be built. On failure
// `names` holds empty texts.
[[nodiscard]] int derive_dataset_names(std::span<const char> host_name,
                                       DatasetNames& names);

// Writes `data_path` with its last character replaced by `letter` into
// `out` (NUL-terminated): the lock file of a data file, say. Returns 0, or
// kOrdDosError (13) when the path is empty or does not fit `out` (`out` is
// then empty). REQUIRES: `data_path` is NUL-terminated.
[[nodiscard]] int sibling_name(const char* data_path, char letter,
                               std::span<char> out);

// The compaction's names beside the dataset of `names`. Returns 0, or
// kOrdDosError (13) when `names` holds no data file name ending in ".OXD"
// (`swap` then holds empty texts).
[[nodiscard]] int derive_swap_names(const DatasetNames& names, SwapNames& swap);

}  // namespace recmgr::files

#endif  // ORDX_RECMGR_FILES_DATASET_NAMES_H
