// tools/support/dataset_info.h - what ODXINFO tells of an open dataset, and the
// record layout read from it. Part of the command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_DATASET_INFO_H
#define ORDX_TOOLS_SUPPORT_DATASET_INFO_H

#include <cstdint>
#include <string>

#include "tools/support/dataset_session.h"
#include "tools/support/record_layout.h"

namespace tools {

// The information record, field by field.
struct DatasetInfo {
  int32_t records = 0;
  int16_t pagesInUse = 0;
  int16_t freePages = 0;
  int16_t keyLength = 0;  // 0 when the dataset has no layout note
  uint16_t pageSize = 0;  // the field read unsigned: 32768 fits
  int16_t reserved = 0;
  int16_t initialPages = 0;
  int16_t growthPages = 0;
  int16_t freeNoteBytes = 0;
  std::string layout;  // empty when the dataset has none
};

// Fills `info` with ODXINFO and returns its code, reporting nothing
// (ORD_OUT_OF_MEMORY when the information record cannot be made).
int16_t read_dataset_info_quietly(const DatasetSession& session,
                                  DatasetInfo& info);

// Fills `info` with ODXINFO. Returns 0, or the exit status of the failure
// it reported.
int read_dataset_info(const DatasetSession& session, DatasetInfo& info);

// The dataset's record layout, field by field. Returns 0, or the exit
// status of the failure it reported (ODXINFO failed, the dataset has no
// layout, or the tool cannot use it).
int read_dataset_layout(const DatasetSession& session, RecordLayout& layout);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_DATASET_INFO_H
