// tests/recmgr/files/files_fixture.h - the fixture of the file layer's
// tests: the scratch fixture (a directory of each test's own, disarmed
// platform hooks, leak checks) and bytes to write.
#ifndef ORDX_TESTS_RECMGR_FILES_FILES_FIXTURE_H
#define ORDX_TESTS_RECMGR_FILES_FILES_FIXTURE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/test_hooks.h"
#include "tests/support/scratch_fixture.h"

namespace recmgr::files::testing {

class FilesTest : public ordx_test::ScratchTest {
 protected:
  // `n` bytes counting 0, 1, 2, ... (wrapping at 256).
  static std::vector<uint8_t> counting_bytes(std::size_t n) {
    std::vector<uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
  }
};

}  // namespace recmgr::files::testing

#endif  // ORDX_TESTS_RECMGR_FILES_FILES_FIXTURE_H
