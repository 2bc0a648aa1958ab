// strkit/text/reverse.cc - US_REVERSE: the text's bytes from last to first.
#include <string>

#include "host/export_guard.h"
#include "include/lexorn.h"
#include "strkit/common/host_text.h"

extern "C" LEXORN_API HSTR US_REVERSE(HSTR text) {
  using namespace strkit::common;
  return host::run_guarded<HSTR>(0, [&]() -> HSTR {
    std::string bytes;
    if (read_argument(text, &bytes) != 0) return 0;
    return make_result(bytes.size(), [&bytes](ResultWriter& out) {
      for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) out.put(*it);
    });
  });
}
