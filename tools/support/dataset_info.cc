// tools/support/dataset_info.cc - the information record of ODXINFO, read field
// by field, and the dataset's layout taken from it.
#include "tools/support/dataset_info.h"

#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "recmgr/format/byte_order.h"
#include "tools/support/exit_status.h"
#include "tools/support/host_values.h"
#include "tools/support/report.h"

namespace tools {
namespace {

namespace fmt = recmgr::format;

constexpr std::size_t kHandle = 4;
// The layout handle takes the last four bytes of the record. This check keeps ORD_INFO_SIZE equal
// to the layout offset plus the handle, so the 32-bit load at ORD_INFO_LAYOUT stays inside the
// block.
static_assert(ORD_INFO_LAYOUT + kHandle == ORD_INFO_SIZE);

int16_t i16_at(std::span<const uint8_t> info, std::size_t at) {
  return fmt::load_i16(info, at);
}

void take_fields(std::span<const uint8_t> bytes, DatasetInfo& info) {
  info.records = fmt::load_i32(bytes, ORD_INFO_RECORDS);
  info.pagesInUse = i16_at(bytes, ORD_INFO_PAGES_IN_USE);
  info.freePages = i16_at(bytes, ORD_INFO_FREE_PAGES);
  info.keyLength = i16_at(bytes, ORD_INFO_KEY_LENGTH);
  info.pageSize = fmt::load_u16(bytes, ORD_INFO_PAGE_SIZE);
  info.reserved = i16_at(bytes, ORD_INFO_RESERVED);
  info.initialPages = i16_at(bytes, ORD_INFO_INITIAL_PAGES);
  info.growthPages = i16_at(bytes, ORD_INFO_GROWTH_PAGES);
  info.freeNoteBytes = i16_at(bytes, ORD_INFO_FREE_NOTE_BYTES);
}

}  // namespace

int16_t read_dataset_info_quietly(const DatasetSession& session,
                                  DatasetInfo& info) {
  GlobalBlock block(ORD_INFO_SIZE);
  if (!block.made()) return ORD_OUT_OF_MEMORY;
  // The layout field starts as handle 0: ODXINFO then makes a new string,
  // which is ours to free.
  const int16_t rc = ODXINFO(session.handle(), block.data());
  const auto bytes = block.bytes();
  // The handle is read, turned to text and freed whatever rc is, so a string ODXINFO made is
  // always released. The numeric fields below are taken only on ORD_OK.
  const auto layout = static_cast<HSTR>(fmt::load_u32(bytes, ORD_INFO_LAYOUT));
  info.layout = text_of(layout);
  HostStrFree(layout);
  // On a failure `info` keeps its earlier numbers, but its layout has already been replaced by the
  // text of the returned handle.
  if (rc == ORD_OK) take_fields(bytes, info);
  return rc;
}

int read_dataset_info(const DatasetSession& session, DatasetInfo& info) {
  if (const int16_t rc = read_dataset_info_quietly(session, info);
      rc != ORD_OK) {
    // report() reads and clears the dataset's saved error word and turns rc into the exit status
    // it reported.
    return session.report("ODXINFO", rc);
  }
  return kExitOk;
}

int read_dataset_layout(const DatasetSession& session, RecordLayout& layout) {
  DatasetInfo info;
  // read_dataset_info has already reported any failure, so its status is passed on as it is.
  if (const int status = read_dataset_info(session, info); status != 0) {
    return status;
  }
  if (info.layout.empty()) {
    return report_tool_failure("the dataset has no record layout");
  }
  // read_record_layout gives an empty string when the layout can be used, else the reason, which
  // is quoted in the report.
  if (const std::string why = read_record_layout(info.layout, layout);
      !why.empty()) {
    return report_tool_failure("cannot use the layout '" + info.layout +
                               "': " + why);
  }
  return kExitOk;
}

}  // namespace tools
