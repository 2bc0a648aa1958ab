// bench/peers/faulty_store.cc - one wrong answer on purpose.
#include "bench/peers/faulty_store.h"

namespace peer_bench {
namespace {

// The only call that goes wrong is the 100th call of the chosen kind.
constexpr int kStrikeAt = 100;

enum class Fault { kLostPut, kWrongValue, kSkippedRecord, kKeptRecord };

class FaultyStore : public Store {
 public:
  FaultyStore(Fault fault, std::unique_ptr<Store> inner)
      : fault_(fault), inner_(std::move(inner)) {}

  void create(const std::string& dir) override { inner_->create(dir); }
  void close() override { inner_->close(); }

  bool put(std::string_view key, std::string_view value) override {
    // lost-put: answers true without calling the inner store.
    if (strikes(Fault::kLostPut, puts_)) return true;
    return inner_->put(key, value);
  }

  bool get(std::string_view key, std::string_view& value) override {
    if (!inner_->get(key, value)) return false;
    // Only lookups that found a record reach strikes, so misses are not counted.
    if (strikes(Fault::kWrongValue, gets_)) {
      wrong_.assign(value);
      // The value is copied, because the inner store's view may not be written. Its last byte then
      // flips between 'x' and 'y', so the answer surely differs from the stored value.
      wrong_.back() = wrong_.back() == 'x' ? 'y' : 'x';
      value = wrong_;
    }
    return true;
  }

  bool remove(std::string_view key) override {
    if (strikes(Fault::kKeptRecord, removes_)) return true;
    return inner_->remove(key);
  }

  void scan_begin(bool forwards) override { inner_->scan_begin(forwards); }
  bool scan_step(std::string_view& key, std::string_view& value) override {
    if (!inner_->scan_step(key, value)) return false;
    // Only steps that produced a record are counted. The 100th record is replaced by the following
    // step's result, which is false if it was the last.
    if (strikes(Fault::kSkippedRecord, steps_))
      return inner_->scan_step(key, value);
    return true;
  }
  void scan_end() override { inner_->scan_end(); }

 private:
  // Counts a call of `kind`; true for the one call that goes wrong.
  bool strikes(Fault kind, int& calls) {
    // The counter moves only when fault_ matches; && stops before the increment otherwise. Past
    // 100 it never equals kStrikeAt again, so the fault strikes once.
    return fault_ == kind && ++calls == kStrikeAt;
  }

  Fault fault_;
  std::unique_ptr<Store> inner_;
  int puts_ = 0;
  int gets_ = 0;
  int removes_ = 0;
  int steps_ = 0;
  std::string wrong_;
};

}  // namespace

std::unique_ptr<Store> make_faulty_store(const std::string& kind,
                                         std::unique_ptr<Store> inner) {
  static const std::pair<const char*, Fault> kinds[] = {
      {"lost-put", Fault::kLostPut},
      {"wrong-value", Fault::kWrongValue},
      {"skipped-record", Fault::kSkippedRecord},
      {"kept-record", Fault::kKeptRecord}};
  // A null inner gives null before the kind is checked. For an unknown kind, inner is destroyed on
  // return.
  if (inner == nullptr) return nullptr;
  for (const auto& [name, fault] : kinds) {
    if (kind == name)
      return std::make_unique<FaultyStore>(fault, std::move(inner));
  }
  return nullptr;
}

}  // namespace peer_bench
