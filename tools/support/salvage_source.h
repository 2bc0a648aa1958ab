// tools/support/salvage_source.h - what `ordx salvage` reads from a damaged
// dataset: its records gathered straight from the data pages, its notes and
// its layout, each as far as the files allow, through the structural
// checker's readers (the record manager is never asked to open it, and
// nothing is written to it). Part of the command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_SALVAGE_SOURCE_H
#define ORDX_TOOLS_SUPPORT_SALVAGE_SOURCE_H

#include <cstdint>
#include <string>
#include <vector>

#include "recmgr/check/layout_note.h"
#include "recmgr/check/record_scan.h"
#include "recmgr/files/dataset_names.h"
#include "recmgr/format/header_format.h"

namespace tools {

struct SalvageNote {
  std::string name;
  std::string value;
};

struct SalvageSource {
  // The header's page size and page count were in range and used.
  bool headerUsable = false;
  // When the header does not say, the data file is read by the page size
  // every create gives.
  uint32_t pageSize = recmgr::format::kCreatedPageSize;
  uint32_t pagesScanned = 0;
  // The layout note, when it could be read (`layoutFault` says why not).
  bool haveLayout = false;
  recmgr::check::LayoutNote layout;
  std::string layoutFault;
  std::vector<SalvageNote> notes;  // every note but the layout note
  recmgr::check::RecordScan scan;
  // What was read with doubt or not at all beside pages and records (the
  // notes area, the header), for people; each is a loss.
  std::vector<std::string> losses;
  // What was passed over on purpose (free slots past the pages in use),
  // for people; none is a loss.
  std::vector<std::string> remarks;
};

// Reads the dataset whose files are `names`. Returns 0; kExitFailure
// (reported) when its data file does not exist or cannot be opened;
// kExitBusy (reported) when another program holds its files.
int read_salvage_source(const std::string& name,
                        const recmgr::files::DatasetNames& names,
                        SalvageSource& source);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_SALVAGE_SOURCE_H
