// tools/support/json_output.cc - printing JSON values.
#include "tools/support/json_output.h"

#include <iostream>

#include "tools/support/transfer_escape.h"

namespace tools {

Json json_bytes(std::string_view bytes) { return escape_for_transfer(bytes); }

void print_json(const Json& value) {
  // Every string went through json_bytes, so none should be invalid UTF-8;
  // should one be, it is replaced rather than thrown.
  std::cout << value.dump(-1, ' ', false, Json::error_handler_t::replace)
            << '\n';
}

}  // namespace tools
