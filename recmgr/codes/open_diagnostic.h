// recmgr/codes/open_diagnostic.h - the library-wide open diagnostic: one
// 16-bit word that the open and attach routines set as they go and that
// ODXEXTENDEDERROR with handle 0 reports and clears. Part of recmgr/codes/,
// the bottom layer.
#ifndef ORDX_RECMGR_CODES_OPEN_DIAGNOSTIC_H
#define ORDX_RECMGR_CODES_OPEN_DIAGNOSTIC_H

#include <cstdint>

namespace recmgr::codes {

// Values the open and attach routines store (the last store wins).
inline constexpr int kDiagNoFullPath = 201;        // name gives no full path
inline constexpr int kDiagDataMissingBase = 1000;  // + DOS error of the probe
inline constexpr int kDiagLockFileNotMade = 8;     // lock file cannot be made
inline constexpr int kDiagLockProbeBase = 100;     // + lock-support probe
inline constexpr int kDiagLockFileHeld = 4;        // lock file open elsewhere
inline constexpr int kDiagLockFileLinked = 209;    // lock file a symbolic link
inline constexpr int kDiagNoDrive = 5;             // lock file's drive unknown
inline constexpr int kDiagMapOpenBase = 9000;      // + DOS error of the open
inline constexpr int kDiagReopenData = 202;        // attach: data file reopen
inline constexpr int kDiagReopenMap = 203;         // attach: map file reopen
inline constexpr int kDiagLogReplay = 204;         // a crash's log not replayed
inline constexpr int kDiagLogOtherDataset = 205;   // another dataset's log
inline constexpr int kDiagLogOlder = 206;          // a log older than the files
inline constexpr int kDiagLogNewer = 207;          // a log newer than the files
inline constexpr int kDiagLogNoRoom = 208;         // no room on disk to replay
inline constexpr int kDiagLogLinked = 210;         // the log is a symbolic link
inline constexpr int kDiagSwapLinked = 220;        // a swap file is a link
inline constexpr int kDiagSwapMismatch = 221;      // a new file's length wrong
inline constexpr int kDiagSwapFailed = 222;        // a swap not finished
inline constexpr int kDiagUndoDataClosed = 6;      // attach undo: no data file
inline constexpr int kDiagUndoMapClosed = 7;       // attach undo: no map file

// The ordinal-35 function: with `set_flag` non-zero stores `value` and
// returns it; with 0 returns the stored value unchanged. Safe from any
// thread (the word is atomic), so it needs no frame lock.
int16_t open_diagnostic(int16_t set_flag, int16_t value);

// Stores `value` (the open and attach routines' store).
void set_open_diagnostic(int value);

// Returns the stored value and resets it to 0 in one step.
int16_t take_open_diagnostic();

}  // namespace recmgr::codes

#endif  // ORDX_RECMGR_CODES_OPEN_DIAGNOSTIC_H
