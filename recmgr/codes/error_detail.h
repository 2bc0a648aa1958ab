// recmgr/codes/error_detail.h - what a dataset's saved error word holds
// after a put that ran out of room: the full dataset or the full disk,
// which ORD_DISK_FULL and 348 alone do not tell apart. ODXEXTENDEDERROR
// reports and clears the word. Part of recmgr/codes/, the bottom layer.
#ifndef ORDX_RECMGR_CODES_ERROR_DETAIL_H
#define ORDX_RECMGR_CODES_ERROR_DETAIL_H

#include <cstdint>

namespace recmgr::codes {

// Every page slot the map can hold is in use: the dataset is full at its
// page size, whatever room the disk has. Not a DOS error, so it cannot be
// taken for one.
inline constexpr uint16_t kDetailDatasetFull = 1100;
// The disk holding the dataset has no room for what the put needs: the DOS
// error the platform gives for a full disk.
inline constexpr uint16_t kDetailDiskFull = 39;

}  // namespace recmgr::codes

#endif  // ORDX_RECMGR_CODES_ERROR_DETAIL_H
