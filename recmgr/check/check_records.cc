// recmgr/check/check_records.cc - what only the records and the layout
// tell: recordCount, the notes walk, each record decoded by the layout, and
// the secondary index against the records' fields. Part of the structural
// checker.
#include <algorithm>
#include <map>
#include <string>

#include "recmgr/check/check_internal.h"
#include "recmgr/check/layout_note.h"
#include "recmgr/check/notes_walk.h"
#include "recmgr/check/record_scan.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header_format.h"
#include "recmgr/format/page_format.h"

namespace recmgr::check {

namespace {

using Span = std::span<const uint8_t>;

// Checks what only the records and the layout can show. check_records scans the data pages and
// reads the layout note from the header's notes. It then compares recordCount with the primary
// records counted, and the secondary index with the records' fields through IndexCheck. IndexCheck
// is fed every primary record before any index key: add_record fills expected_ with the index keys
// the fields call for, add_index_key marks each matching key found or reports it as stray, and
// report_missing reports what stays unfound. A record's kind is its key's first byte: kPrimaryTag,
// or a tag in the secondary range.
constexpr uint8_t kPrimaryTag = 0xFE;
// A secondary key's tag is kSecondaryTagBase plus its 1-based field number, so field 3's keys
// begin with kSecondaryTagBase + 3.
constexpr uint8_t kSecondaryTagBase = 0x60;
constexpr uint8_t kLastSecondaryTag = 0xFD;
// Sits between the value and the primary key inside a secondary key, which is why a field value
// holding this byte cannot be indexed.
constexpr uint8_t kKeySeparator = 0x01;

std::string at(const EntryPlace& place) {
  return "page " + std::to_string(place.page) + ", entry " +
         std::to_string(place.entry);
}

// A value with its blanks normalised as a put keeps it: no leading or
// trailing blanks, inner runs made one.
Bytes normalized(Span value) {
  Bytes out;
  for (const uint8_t b : value) {
    // A blank is dropped when nothing is kept yet or the last kept byte is a blank. So "  a  b "
    // keeps "a", one blank, "b" and one trailing blank, and the pop below leaves "a b".
    if (b == ' ' && (out.empty() || out.back() == ' ')) continue;
    out.push_back(b);
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// An index key the records call for: where its record stands and what
// its field holds.
struct Expected {
  // Points at an element of the scanned records, so the scan must outlive the IndexCheck.
  const ScannedRecord* record = nullptr;
  std::size_t field = 0;  // 1-based
  Bytes value;
  bool found = false;
};

class IndexCheck {
 public:
  IndexCheck(const LayoutNote& note, Report& report)
      : note_(note), report_(report) {}

  // Decodes a primary record and notes the index keys its fields call for.
  void add_record(const ScannedRecord& r);
  // Matches a secondary index key against the records' fields.
  void add_index_key(const ScannedRecord& k);
  // Reports the index keys no entry gave.
  void report_missing();

 private:
  void add_value(const ScannedRecord& r, std::size_t field, Span value);
  std::string stray_reason(const ScannedRecord& k) const;

  const LayoutNote& note_;
  Report& report_;
  std::map<std::string, Expected> expected_;             // by folded index key
  // Holds every primary record, decoded or not, so stray_reason can name the record a stray key
  // points at.
  std::map<std::string, const ScannedRecord*> records_;  // by folded key
  // The normalised value of each indexed field, by folded primary key and 1-based field. It is
  // kept even when empty, so stray_reason can say what the field holds.
  std::map<std::pair<std::string, std::size_t>, Bytes> values_;
};

void IndexCheck::add_record(const ScannedRecord& r) {
  // The first byte is the kPrimaryTag tag; the rest is the primary key.
  const Span primary = Span(r.key).subspan(1);
  records_[format::folded_key(primary)] = &r;
  std::vector<Span> values;
  // A record the layout cannot decode calls for no keys, so index keys naming it come out as
  // strays.
  if (const std::string why = split_record(r.data, note_.fields, values);
      !why.empty()) {
    report_.add(ProblemKind::kRecordDecode, r.first.page,
                "record '" + show_key(primary) + "' (" + at(r.first) +
                    ") cannot be decoded with the layout: " + why);
    return;
  }
  // values is shorter than the layout when the record ends early, and the later fields then call
  // for no keys.
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (note_.fields[i].keyLength != 0) add_value(r, i + 1, values[i]);
  }
}

void IndexCheck::add_value(const ScannedRecord& r, std::size_t field,
                           Span value) {
  const Span primary = Span(r.key).subspan(1);
  const std::string where = "record '" + show_key(primary) + "' (" +
                            at(r.first) + ") field " + std::to_string(field);
  // A value longer than keyLength, or holding a 0 or separator byte, is reported. Neither its
  // value nor an expected key is kept.
  if (value.size() > note_.fields[field - 1].keyLength ||
      std::any_of(value.begin(), value.end(),
                  [](uint8_t b) { return b == 0 || b == kKeySeparator; })) {
    report_.add(ProblemKind::kSecondaryValue, r.first.page,
                where + " holds '" + show_key(value) +
                    "', which its secondary key cannot take");
    return;
  }
  Bytes v = normalized(value);
  values_[{format::folded_key(primary), field}] = v;
  // An empty value, such as one of blanks only, calls for no index key.
  if (v.empty()) return;
  // For example, field 2 holding "ab" of record "K1" gives the tag kSecondaryTagBase + 2, then
  // 'a', 'b', the separator, 'K', '1'.
  Bytes key{static_cast<uint8_t>(kSecondaryTagBase + field)};
  key.insert(key.end(), v.begin(), v.end());
  key.push_back(kKeySeparator);
  key.insert(key.end(), primary.begin(), primary.end());
  if (key.size() > format::kMaxKeyLength) return;  // no put stores it
  // A later record whose key folds the same replaces the earlier entry.
  expected_[format::folded_key(key)] = {&r, field, std::move(v), false};
}

void IndexCheck::add_index_key(const ScannedRecord& k) {
  const auto found = expected_.find(format::folded_key(k.key));
  // A second index key with the same folded form also lands here and is not reported.
  if (found != expected_.end()) {
    found->second.found = true;
    return;
  }
  report_.add(ProblemKind::kSecondaryStray, k.first.page,
              "secondary key '" + show_key(k.key) + "' (" + at(k.first) + ") " +
                  stray_reason(k));
}

std::string IndexCheck::stray_reason(const ScannedRecord& k) const {
  // Only keys that is_secondary accepts reach here, with a tag above kSecondaryTagBase. So field
  // is at least 1, and field - 1 indexes fields once field is within the layout.
  const std::size_t field = k.key[0] - kSecondaryTagBase;
  if (field > note_.fields.size() || note_.fields[field - 1].keyLength == 0) {
    return "is under field " + std::to_string(field) +
           ", which is no secondary key field";
  }
  // The primary key follows the first separator after the tag; add_value keeps no value holding
  // one.
  const auto separator =
      std::find(k.key.begin() + 1, k.key.end(), kKeySeparator);
  if (separator == k.key.end()) return "has no separator 01h";
  const Span primary(&*separator + 1,
                     static_cast<std::size_t>(k.key.end() - separator - 1));
  const auto record = records_.find(format::folded_key(primary));
  if (record == records_.end()) return "names no stored record";
  // record->first is the folded primary key, the same form add_value stored values under.
  const auto value = values_.find({record->first, field});
  std::string holds = "nothing";
  if (value != values_.end() && !value->second.empty()) {
    holds = '\'';
    holds += show_key(value->second);
    holds += '\'';
  }
  return "names record '" + show_key(primary) + "' (" +
         at(record->second->first) + ") whose field " + std::to_string(field) +
         " holds " + holds;
}

void IndexCheck::report_missing() {
  for (const auto& [key, e] : expected_) {
    if (e.found) continue;
    const Span primary = Span(e.record->key).subspan(1);
    report_.add(ProblemKind::kSecondaryMissing, e.record->first.page,
                "record '" + show_key(primary) + "' (" + at(e.record->first) +
                    ") field " + std::to_string(e.field) + " holds '" +
                    show_key(e.value) +
                    "' but the secondary index has no key "
                    "for it");
  }
}

bool is_secondary(const ScannedRecord& r) {
  return r.key.size() > 1 && r.key[0] > kSecondaryTagBase &&
         r.key[0] <= kLastSecondaryTag;
}

bool is_primary(const ScannedRecord& r) {
  return !r.key.empty() && r.key[0] == kPrimaryTag;
}

void check_record_count(Span header, const RecordScan& scan, Report& report) {
  // With unreadable or broken pages the stored records cannot all be counted, so no verdict is
  // given.
  if (!scan.unreadable.empty() || !scan.broken.empty()) return;
  const auto records = static_cast<uint32_t>(
      std::count_if(scan.records.begin(), scan.records.end(), is_primary));
  const uint32_t stated = format::load_u32(header, format::kRecordCountOffset);
  if (stated != records) {
    report.add(ProblemKind::kRecordCount, 0,
               "recordCount is " + std::to_string(stated) + " but " +
                   std::to_string(records) + " records are stored");
  }
}

// The layout note, when the notes hold a readable one.
bool read_layout(Span header, LayoutNote& note, Report& report) {
  std::vector<NoteEntry> notes;
  if (const std::string fault = walk_notes(header, notes); !fault.empty()) {
    report.add(ProblemKind::kNotes, 0, "notes: " + fault);
    return false;
  }
  Span value;
  // A dataset without a layout note gets no report here, and check_records checks nothing further.
  if (!find_layout_note(notes, value)) return false;
  if (const std::string why = read_layout_note(value, note); !why.empty()) {
    report.add(ProblemKind::kLayoutNote, 0, why);
    return false;
  }
  return true;
}

void check_index(const LayoutNote& note, const RecordScan& scan,
                 Report& report) {
  IndexCheck index(note, report);
  // All primary records go in first, so expected_ and records_ are complete before any index key
  // is matched.
  for (const ScannedRecord& r : scan.records) {
    if (is_primary(r)) index.add_record(r);
  }
  // Without those keys every one of them would be reported missing, so neither strays nor missing
  // keys are reported.
  if (!scan.unreadable.empty()) return;  // index keys may stand there
  for (const ScannedRecord& r : scan.records) {
    if (is_secondary(r)) index.add_index_key(r);
  }
  index.report_missing();
}

}  // namespace

void check_records(std::span<const uint8_t> map_file, const Layout& layout,
                   ReadFile& data, Report& report) {
  const Span header = map_file.first(format::kHeaderSize);
  // The scan runs before the layout is read. When the layout note is absent or unreadable, neither
  // the count nor the index is checked.
  const RecordScan scan = scan_records(data, layout.pageSize, layout.pageCount);
  LayoutNote note;
  if (!read_layout(header, note, report)) return;
  // recordCount counts what the record operations stored, which only a
  // dataset with a layout holds; an older header keeps it inside the notes.
  if (format::load_i16(header, format::kNotesCapacityOffset) <=
      format::kNotesCapacity) {
    check_record_count(header, scan, report);
  }
  check_index(note, scan, report);
}

}  // namespace recmgr::check
