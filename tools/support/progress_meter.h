// tools/support/progress_meter.h - the progress line a long command shows on
// stderr while it works, when stderr is a terminal. Part of the
// command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_PROGRESS_METER_H
#define ORDX_TOOLS_SUPPORT_PROGRESS_METER_H

#include <chrono>
#include <cstdint>
#include <optional>

namespace tools {

// Shows "<rows> rows  <rate> rows/s  [#####     ]  42%" on one line of
// stderr, redrawn at most ten times a second; the bar and the percentage
// only when the input's size is known. Does nothing when stderr is not a
// terminal.
class ProgressMeter {
 public:
  // `total_bytes`: the size of the input, when known.
  explicit ProgressMeter(std::optional<uint64_t> total_bytes);
  ~ProgressMeter();
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  // Records that `rows` rows and `bytes` bytes of the input are done.
  void update(uint64_t rows, uint64_t bytes);

  // Clears the line (also done on destruction); the next update that
  // redraws shows it again.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;
  void draw(uint64_t rows, uint64_t bytes);

  bool shown_;
  bool drawn_ = false;
  std::optional<uint64_t> total_;
  Clock::time_point start_;
  Clock::time_point last_;
};

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_PROGRESS_METER_H
