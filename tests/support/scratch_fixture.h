// tests/support/scratch_fixture.h - the base of the test fixtures that use
// the platform: an empty directory of each test's own, the platform's fault
// hooks disarmed before and after every test, a check that the test left
// no global block, host string or open file behind, and the file helpers
// the fixtures share.
#ifndef ORDX_TESTS_SUPPORT_SCRATCH_FIXTURE_H
#define ORDX_TESTS_SUPPORT_SCRATCH_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "include/ordxhost.h"

namespace ordx_test {

using Bytes = std::vector<uint8_t>;

// What is alive in the platform's tables: global blocks, host string
// variables and open file handles.
struct LiveCounts {
  uint32_t blocks = 0;
  uint32_t strings = 0;
  uint32_t files = 0;
};

LiveCounts live_counts();

// Whether a fixture compares the live counts at TearDown with those at
// SetUp. kOff is for suites whose platform calls all run in other
// processes, where the counts of this one say nothing.
enum class LeakCheck { kOn, kOff };

class ScratchTest : public ::testing::Test {
 protected:
  explicit ScratchTest(LeakCheck leak_check = LeakCheck::kOn)
      : leak_check_(leak_check) {}

  // Disarms the hooks, makes the test's directory and notes the live
  // counts. A fixture that makes more calls it after its own set-up of
  // what it does not count as the test's.
  void SetUp() override;

  // Disarms the hooks, lets the fixture free what it owns (release), checks
  // the live counts against those of SetUp and removes the directory.
  void TearDown() override;

  // What a fixture frees at TearDown: called with the hooks disarmed,
  // before the leak check.
  virtual void release() {}

 public:
  // The test's directory: empty at the start of the test, named after its
  // suite and test, under $ORDX_TEST_TMP (else the system's temporary
  // directory), removed with everything in it at the end.
  const std::filesystem::path& dir() const { return dir_; }

  // The path of `file`: a name inside the test's directory, or `file`
  // itself when it is an absolute path. Every helper below takes either.
  std::string path(const std::string& file) const;

  bool exists(const std::string& file) const;
  // The length of `file`, or -1 when it does not exist.
  int64_t file_size(const std::string& file) const;

  // Every byte of `file` (none when it cannot be read).
  Bytes read_file(const std::string& file) const;
  std::string read_text(const std::string& file) const;

  // Makes `bytes` the whole content of `file` (a failure fails the test).
  // Returns the file's path.
  std::string write_file(const std::string& file, const Bytes& bytes) const;
  std::string write_text(const std::string& file, std::string_view text) const;

  // Overwrites bytes of `file` at `offset`, lengthening it with zeros when
  // it is shorter.
  void poke(const std::string& file, std::size_t offset,
            const Bytes& bytes) const;
  // Cuts or lengthens (with zeros) `file` to `size` bytes.
  void truncate_file(const std::string& file, std::size_t size) const;

  // The live counts when SetUp ended.
  const LiveCounts& live_at_setup() const { return at_setup_; }

 private:
  const LeakCheck leak_check_;
  std::filesystem::path dir_;
  LiveCounts at_setup_;
};

// The text of a host string (empty for 0 or an unknown handle).
std::string text_of(HSTR s);

// Runs `body` (returning an exit status 0 to 255) in a forked child that
// ends with _exit, so that no exit-time code of the parent's state runs
// there. Returns the status, or -1 when the child did not exit normally.
template <typename Body>
int run_in_child(Body body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace ordx_test

#endif  // ORDX_TESTS_SUPPORT_SCRATCH_FIXTURE_H
