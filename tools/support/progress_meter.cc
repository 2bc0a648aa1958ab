// tools/support/progress_meter.cc - the progress line on a terminal's stderr.
#include "tools/support/progress_meter.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>

namespace tools {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 20;

std::string bar(uint64_t bytes, uint64_t total) {
  // A total of zero counts as done; otherwise bytes 50 of 200 give 25%, capped at 100 when the
  // input grew past its stated size.
  const uint64_t done =
      total == 0 ? 100 : std::min<uint64_t>(bytes * 100 / total, 100);
  // 25% of a 20-character bar fills 5 of its places with '#'.
  const auto filled = static_cast<int>(done * kBarWidth / 100);
  std::string text = "  [";
  text.append(static_cast<std::size_t>(filled), '#');
  text.append(static_cast<std::size_t>(kBarWidth - filled), ' ');
  text += "]  ";
  text += std::to_string(done);
  text += '%';
  return text;
}

}  // namespace

// Whether stderr is a terminal is decided once, here; `last_` starts at `start_` so the first
// redraw waits a full interval.
ProgressMeter::ProgressMeter(std::optional<uint64_t> total_bytes)
    : shown_(isatty(STDERR_FILENO) == 1),
      total_(total_bytes),
      start_(Clock::now()),
      last_(start_) {}

ProgressMeter::~ProgressMeter() { finish(); }

void ProgressMeter::update(uint64_t rows, uint64_t bytes) {
  if (!shown_) return;
  const Clock::time_point now = Clock::now();
  // Calls within 100 ms of the last drawing are dropped, and `last_` moves only when a line is
  // drawn.
  if (now - last_ < kRedrawEvery) return;
  last_ = now;
  draw(rows, bytes);
}

void ProgressMeter::draw(uint64_t rows, uint64_t bytes) {
  const double seconds = std::chrono::duration<double>(last_ - start_).count();
  const auto rate =
      seconds > 0 ? static_cast<uint64_t>(static_cast<double>(rows) / seconds)
                  : 0;
  // The carriage return sends the cursor back to the line's start, so each drawing overwrites the
  // one before.
  std::string line = "\r";
  line += std::to_string(rows);
  line += " rows  ";
  line += std::to_string(rate);
  line += " rows/s";
  if (total_) line += bar(bytes, *total_);
  line += "\x1b[K";  // clears what a longer line left
  std::cerr << line << std::flush;
  drawn_ = true;
}

void ProgressMeter::finish() {
  if (!drawn_) return;
  // Only a drawn line is cleared, and `drawn_` is reset so the destructor after an explicit finish
  // writes nothing.
  std::cerr << "\r\x1b[K" << std::flush;
  drawn_ = false;
}

}  // namespace tools
