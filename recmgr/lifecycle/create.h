// recmgr/lifecycle/create.h - making a new, empty dataset on disk and
// giving it its record layout. Part of the dataset lifecycle.
//
// A new dataset: the data file holds initialPages empty pages (used length
// 10, every other byte 0), the first-key file initialPages zero slots, the
// map file the new header and a page map whose first entry is page 1. The
// create then opens the dataset once, defines its layout (which may raise
// keySlotSize and rebuild the first-key file) and releases it, so that no
// lock file remains; it holds the lock file from before the first file is
// made until that release. A create that fails after making the data file
// leaves no file behind.
#ifndef ORDX_RECMGR_LIFECYCLE_CREATE_H
#define ORDX_RECMGR_LIFECYCLE_CREATE_H

#include <cstdint>
#include <span>
#include <string_view>

namespace recmgr::lifecycle {

// What every dataset a host creates gets, besides its page size
// (format::kCreatedPageSize).
inline constexpr uint16_t kCreateInitialPages = 1;
inline constexpr uint16_t kCreateGrowthPages = 1;
// Data pages besides the initial and growth pages that the free-space
// check asks room for.
inline constexpr uint32_t kCreateSparePages = 5;
// First-key bytes besides the key length that each initial page needs.
inline constexpr uint32_t kCreateSlotAllowance = 4;

// The bytes a create needs free: P x (I + G + 5) + I x (L + 4).
constexpr uint64_t create_space_needed(uint16_t page_size, uint16_t key_length,
                                       uint16_t initial_pages,
                                       uint16_t growth_pages) {
  return uint64_t{page_size} *
             (uint64_t{initial_pages} + growth_pages + kCreateSparePages) +
         uint64_t{initial_pages} *
             (uint64_t{key_length} + kCreateSlotAllowance);
}

// Writes the files of a new dataset `name` (the host's name, not
// NUL-terminated) with pages of `page_size` bytes, keySlotSize
// min(key_length + 3, 255), `initial_pages` pages written and
// `growth_pages` pages per growth. The lock file is made when missing and
// held, never through a symbolic link, while the files are written and
// forced to the disk, so that no open or kill meets them half made; it
// stays after a success (the open that follows takes it over). Returns 0;
// 12 (memory); 13 (no full path, a file cannot be created, the lock file
// included; the lock file is a symbolic link: open diagnostic 209); 3
// (another open or kill holds the lock file: open diagnostic 4); 9 (the
// data file exists: nothing is touched); 11 (not enough free space in the
// directory of the files, or a write of the data
// or map file failed); 14 (a write to the first-key file failed, or a
// file cannot be forced to the disk); 18 in
// place of 13, 11 or 14 when the DOS extended error is then 4. After a
// failure every file this call made is deleted again.
// REQUIRES: the frame lock is held; 1024 <= page_size <= 32768;
// 1 <= key_length <= 255; initial_pages >= 1; growth_pages >= 1.
[[nodiscard]] int create_dataset_files(std::span<const char> name,
                                       uint16_t page_size, uint16_t key_length,
                                       uint16_t initial_pages,
                                       uint16_t growth_pages);

// The layout argument of a create as the export read it.
struct LayoutArgument {
  std::string_view text;  // the layout's bytes; empty for no string
  int refusal = 0;        // 5 when the string was too long or unreadable
};

// The create a host asks for: create_dataset_files with `page_size` and the
// initial and growth pages above, open_dataset_files with the key length as
// cache setting (taking over the lock file the create still holds),
// define_layout, release_dataset (which commits what the layout wrote),
// then the commit of the directory's entries: when it returns 0 the files
// and their entries survive a power loss. Returns 0 with the dataset
// closed on disk and no lock file; or the first failure: the codes of
// create_dataset_files and open_dataset_files, `layout.refusal`, the codes
// of define_layout (5 for an empty or invalid layout), of the attach and of
// the release; 13 when the directory cannot be committed. Every failure
// after the data file was made deletes
// the dataset's files again (delete_dataset_files).
// REQUIRES: the frame lock is held; 1 <= key_length <= 255;
// is_creatable_page_size(page_size).
[[nodiscard]] int create_dataset(std::span<const char> name, uint16_t page_size,
                                 uint16_t key_length,
                                 const LayoutArgument& layout);

}  // namespace recmgr::lifecycle

#endif  // ORDX_RECMGR_LIFECYCLE_CREATE_H
