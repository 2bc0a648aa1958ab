// recmgr/engine/page_buffer.h - the one page buffer of a dataset: bringing
// the page at a position into it and writing it back. Part of the page
// engine.
//
// States of the buffer (currentPage, pageDirty):
//
//            load_page ok                 a change to the page
//   empty ----------------> loaded clean ---------------------> dirty
//   (0,0) <---------------- (p,0)        <--------------------- (p,1)
//         load_page failed        write_page (or load_page of another
//         (cursor dropped)        page, which writes it first)
#ifndef ORDX_RECMGR_ENGINE_PAGE_BUFFER_H
#define ORDX_RECMGR_ENGINE_PAGE_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "recmgr/files/control_block.h"

namespace recmgr::engine {

// The physical page number of a page map entry. Returns 0, or
// kPageMapInconsistent (1014) when the entry's flag byte is set or its
// page number is 0 or beyond pageCount + freePages.
[[nodiscard]] int physical_page(const files::ControlBlock& cb,
                                uint32_t map_entry, uint32_t& page);

// Reads the page at `position` (1-based, key order) into `image`, which
// holds pageSize bytes, leaving the page buffer and the cursor alone, and
// gives its physical page number in `page`; the page is not validated.
// Returns 0, 1014 for a position outside
// 1..pageCount or a refused map entry, 14 for a failed or short read.
// REQUIRES: `cb` is attached.
[[nodiscard]] int read_page_copy(files::ControlBlock& cb, uint16_t position,
                                 std::span<uint8_t> image, uint32_t& page);

// Brings the page at `position` (1-based, key order) into the buffer,
// writing a dirty page first. Does nothing (0, lastError untouched) when it
// is already there. Returns and stores in lastError: 0; 1014 for a position
// outside 1..pageCount or a refused map entry; 14 when a seek or read fails;
// a write_page code. A page that fails validation is read again; a second
// failure returns 15 and keeps 2000 + n in lastError (when it was clear).
// After any failure past the map lookup currentPage and cursorOffset are 0.
// Never moves the cursor otherwise.
// REQUIRES: `cb` is attached.
[[nodiscard]] int load_page(files::ControlBlock& cb, uint16_t position);

// Tells the pager that the buffered page's bytes [from, from + length)
// move to `to` (offsets within the page), as a gap opened or closed for an
// entry moves them, before the page is written: its log record then holds
// the move rather than every byte moved. A hint, which the pager may not
// take; it reads nothing.
// REQUIRES: `cb` is attached and a page is in the buffer.
void note_page_shift(files::ControlBlock& cb, std::size_t from, std::size_t to,
                     std::size_t length);

// Writes the buffered page to its slot with the header's writeStamp as its
// page stamp, clears pageDirty, records its first key (first-key file when
// firstKeyChanged, cache always; `shift` > 0 moves the cached positions
// after it up by one). Returns 1014 with no page (lastError untouched);
// otherwise stores the result in lastError: 0, 14, or the first-key
// record's code; 13, writing nothing, when the first key changed and the
// first-key file blocks writes (first_key_file.h).
// REQUIRES: `cb` is attached.
[[nodiscard]] int write_page(files::ControlBlock& cb, int shift);

}  // namespace recmgr::engine

#endif  // ORDX_RECMGR_ENGINE_PAGE_BUFFER_H
