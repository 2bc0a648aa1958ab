// recmgr/exports/dataset_exports.cc - the exports that create, remove,
// compact, open, flush and close datasets: ODXCREATE, ODXCREATEEX, ODXKILL,
// ODXCOMPACT, ODXOPEN, ODXFLUSH and ODXCLOSE. Top of recmgr/exports/: host
// arguments in, the lifecycle and the compaction below.
#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "host/host_string.h"
#include "include/ordxmgr.h"
#include "platform/files.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/compact/compact_dataset.h"
#include "recmgr/exports/dataset_argument.h"
#include "recmgr/exports/frame_lock.h"
#include "recmgr/exports/handle_table.h"
#include "recmgr/format/header_format.h"
#include "recmgr/format/layout_grammar.h"
#include "recmgr/lifecycle/close.h"
#include "recmgr/lifecycle/create.h"
#include "recmgr/lifecycle/dataset_registry.h"
#include "recmgr/lifecycle/flush.h"
#include "recmgr/lifecycle/kill.h"
#include "recmgr/lifecycle/open.h"

namespace recmgr::exports {
namespace {

// What ODXOPEN answers when the handle table is full: the dataset is
// released again and no handle is given out, since a handle outside the
// table could never be used or closed.
constexpr int kHandleTableFull = kOrdOutOfFileHandles;

// The longest key a dataset is created for.
constexpr int kMaxCreateKeyLength = 255;

// A path argument: the host's bytes, copied; a name that does not fit a
// path buffer is refused, never cut.
struct PathArgument {
  std::array<char, ORDX_PATH_MAX> bytes{};
  std::size_t length = 0;

  std::span<const char> name() const {
    return std::span<const char>(bytes).first(length);
  }
};

// Reads the host string `path`. Returns 0, or 13 when its characters cannot
// be had, it does not fit, or (with `refuse_empty`) it is empty.
int read_path(HSTR path, bool refuse_empty, PathArgument& out) {
  const uint16_t length = host::host_string_length(path);
  const char* chars = host::host_string_chars(path);
  if (chars == nullptr || length >= out.bytes.size() ||
      (refuse_empty && length == 0)) {
    return kOrdDosError;
  }
  std::memcpy(out.bytes.data(), chars, length);
  out.length = length;
  return 0;
}

// Reads the layout argument into `buffer`. No string (handle 0) is an
// empty layout; one longer than 250 characters, or whose characters cannot
// be had, is refused with 5.
lifecycle::LayoutArgument read_layout(
    HSTR layout, std::array<char, format::kMaxLayoutLength>& buffer) {
  if (layout == 0) return {};
  const uint16_t length = host::host_string_length(layout);
  if (length > buffer.size()) return {{}, kOrdBadFormat};
  const char* chars = host::host_string_chars(layout);
  if (chars == nullptr) return {{}, kOrdBadFormat};
  std::memcpy(buffer.data(), chars, length);
  return {std::string_view(buffer.data(), length), 0};
}

}  // namespace
}  // namespace recmgr::exports

extern "C" {

int16_t ODXCREATE(HSTR path, const int16_t* key_length, HSTR layout) {
  const int32_t page_size = recmgr::format::kCreatedPageSize;
  return ODXCREATEEX(path, key_length, layout, &page_size);
}

int16_t ODXCREATEEX(HSTR path, const int16_t* key_length, HSTR layout,
                    const int32_t* page_size) {
  using namespace recmgr;
  if (key_length == nullptr || page_size == nullptr) {
    return kOrdBadParameterValue;
  }
  return exports::run_export([&]() -> int16_t {
    const int length = *key_length;
    if (length < 1 || length > exports::kMaxCreateKeyLength ||
        !format::is_creatable_page_size(*page_size)) {
      return kOrdBadParameterValue;
    }
    exports::PathArgument name;
    if (const int rc = exports::read_path(path, false, name); rc != 0)
      return rc;
    std::array<char, format::kMaxLayoutLength> layout_text{};
    const lifecycle::LayoutArgument layout_argument =
        exports::read_layout(layout, layout_text);
    return static_cast<int16_t>(lifecycle::create_dataset(
        name.name(), static_cast<uint16_t>(*page_size),
        static_cast<uint16_t>(length), layout_argument));
  });
}

int16_t ODXKILL(HSTR path) {
  using namespace recmgr;
  return exports::run_export([&]() -> int16_t {
    exports::PathArgument name;
    if (const int rc = exports::read_path(path, true, name); rc != 0) return rc;
    return static_cast<int16_t>(lifecycle::delete_dataset_files(name.name()));
  });
}

int16_t ODXCOMPACT(HSTR path, const int32_t* page_size) {
  using namespace recmgr;
  if (page_size == nullptr) return kOrdBadParameterValue;
  return exports::run_export([&]() -> int16_t {
    if (*page_size != 0 && !format::is_creatable_page_size(*page_size)) {
      return kOrdBadParameterValue;
    }
    exports::PathArgument name;
    if (const int rc = exports::read_path(path, false, name); rc != 0)
      return rc;
    return static_cast<int16_t>(compact::compact_dataset(
        name.name(), static_cast<uint16_t>(*page_size)));
  });
}

int16_t ODXOPEN(HSTR path, int16_t* dataset) {
  using namespace recmgr;
  if (dataset == nullptr) return kOrdBadParameterValue;
  return exports::run_export([&]() -> int16_t {
    exports::PathArgument name;
    if (const int rc = exports::read_path(path, false, name); rc != 0)
      return rc;
    uint16_t handle = 0;
    if (const int rc = lifecycle::open_dataset(name.name(), handle); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    if (exports::library_handle_table().add(handle) != 0) {
      (void)lifecycle::release_dataset(handle);
      return exports::kHandleTableFull;
    }
    *dataset = static_cast<int16_t>(handle);
    return kOrdOk;
  });
}

int16_t ODXFLUSH(const int16_t* dataset) {
  using namespace recmgr;
  return exports::run_export([&]() -> int16_t {
    uint16_t handle = 0;
    if (const int rc = exports::owned_dataset(dataset, &handle); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    return static_cast<int16_t>(lifecycle::flush_dataset(handle));
  });
}

int16_t ODXCLOSE(const int16_t* dataset) {
  using namespace recmgr;
  return exports::run_export([&]() -> int16_t {
    uint16_t handle = 0;
    if (const int rc = exports::owned_dataset(dataset, &handle); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    const int result = lifecycle::release_dataset(handle);
    // A dataset whose log could not be made safe stays open for another
    // close (close.h).
    if (!lifecycle::is_remembered_dataset(handle)) {
      (void)exports::library_handle_table().remove(handle);
    }
    return static_cast<int16_t>(result);
  });
}

}  // extern "C"
