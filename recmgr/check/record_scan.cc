// recmgr/check/record_scan.cc - gathering records from the data pages by
// their keys and fragment numbers. Part of the structural checker.
#include "recmgr/check/record_scan.h"

#include <algorithm>
#include <map>
#include <span>

#include "recmgr/check/page_walk.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/key_order.h"
#include "recmgr/format/page_format.h"

namespace recmgr::check {

namespace {

using Bytes = std::vector<uint8_t>;

// One fragment as found on a page.
struct Piece {
  Bytes key;
  int16_t fragment = 0;
  Bytes data;
  EntryPlace place;
  uint32_t stamp = 0;
};

// The fragments found under one key, by fragment number.
using PieceSet = std::map<int16_t, Piece>;

// True when `a` replaces `b` as the copy of one fragment.
bool newer(const Piece& a, const Piece& b) {
  if (a.stamp != b.stamp) return a.stamp > b.stamp;
  return a.place.page < b.place.page;
}

uint32_t page_stamp(std::span<const uint8_t> image) {
  const std::size_t used = page_used_length(image);
  return format::load_u32(image, used - format::kStampFromEnd);
}

// The entries of one walked page into the sets by key.
void take_page(std::span<const uint8_t> image, uint32_t page,
               const std::vector<PageEntry>& entries,
               std::map<std::string, PieceSet>& sets) {
  const uint32_t stamp = page_stamp(image);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PageEntry& e = entries[i];
    Piece piece{Bytes(e.key.begin(), e.key.end()),
                e.fragment,
                Bytes(e.data.begin(), e.data.end()),
                {page, static_cast<uint32_t>(i + 1)},
                stamp};
    PieceSet& set = sets[format::folded_key(e.key)];
    const auto found = set.find(e.fragment);
    if (found == set.end()) {
      set.emplace(e.fragment, std::move(piece));
    } else if (newer(piece, found->second)) {
      found->second = std::move(piece);
    }
  }
}

// An only fragment beside fragments of several is two versions of the
// record: the one written last stays.
void drop_older_version(PieceSet& set) {
  const auto only = set.find(format::kOnlyFragment);
  if (only == set.end() || set.size() == 1) return;
  const bool only_newest =
      std::all_of(set.begin(), set.end(), [&](const auto& item) {
        return item.first == format::kOnlyFragment ||
               !newer(item.second, only->second);
      });
  if (only_newest) {
    const Piece kept = std::move(only->second);
    set.clear();
    set.emplace(format::kOnlyFragment, kept);
  } else {
    set.erase(only);
  }
}

// The fragments in chain order: 1, 2, ..., then the negative last one.
std::vector<const Piece*> chain_order(const PieceSet& set) {
  std::vector<const Piece*> chain;
  for (const auto& item : set) chain.push_back(&item.second);
  std::sort(chain.begin(), chain.end(), [](const Piece* a, const Piece* b) {
    const int pa = a->fragment < 0 ? -a->fragment : a->fragment;
    const int pb = b->fragment < 0 ? -b->fragment : b->fragment;
    return pa != pb ? pa < pb : a->fragment > b->fragment;
  });
  return chain;
}

bool chains_up(const std::vector<const Piece*>& chain) {
  const auto n = static_cast<int>(chain.size());
  for (int i = 0; i + 1 < n; ++i) {
    if (chain[static_cast<std::size_t>(i)]->fragment != i + 1) return false;
  }
  return chain.back()->fragment == -n;
}

std::string fragments_found(const std::vector<const Piece*>& chain) {
  std::string text = "fragments found:";
  for (const Piece* p : chain) {
    text += ' ';
    text += std::to_string(p->fragment);
  }
  return text;
}

void gather(PieceSet& set, RecordScan& scan) {
  drop_older_version(set);
  const std::vector<const Piece*> chain = chain_order(set);
  if (!chains_up(chain)) {
    scan.broken.push_back(
        {chain.front()->key, chain.front()->place, fragments_found(chain)});
    return;
  }
  ScannedRecord record{chain.front()->key, {}, chain.front()->place};
  for (const Piece* p : chain) {
    record.data.insert(record.data.end(), p->data.begin(), p->data.end());
  }
  scan.records.push_back(std::move(record));
}

}  // namespace

RecordScan scan_records(ReadFile& data, uint32_t page_size, uint32_t pages) {
  RecordScan scan;
  std::map<std::string, PieceSet> sets;
  Bytes image(page_size);
  std::vector<PageEntry> entries;
  for (uint32_t page = 1; page <= pages; ++page) {
    if (!data.read_at(uint64_t{page - 1} * page_size, image)) {
      scan.unreadable.push_back({page, "the data file does not hold it"});
      continue;
    }
    if (std::string fault = walk_page(image, entries); !fault.empty()) {
      scan.unreadable.push_back({page, std::move(fault)});
      continue;
    }
    ++scan.pagesRead;
    take_page(image, page, entries, sets);
  }
  for (auto& item : sets) gather(item.second, scan);
  return scan;
}

}  // namespace recmgr::check
