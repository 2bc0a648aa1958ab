// tools/support/key_refusal.h - why the record manager refused a key or a
// secondary key value, worked out from the dataset's key length and layout so
// that the message states the limit. Part of the command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_KEY_REFUSAL_H
#define ORDX_TOOLS_SUPPORT_KEY_REFUSAL_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/support/dataset_session.h"

namespace tools {

// Why `key` cannot be a value of a key (a secondary key when `secondary`)
// that holds at most `max_length` bytes ("the key is 15 bytes long; the
// dataset's keys hold at most 10 bytes"), or an empty text when it can.
// `what` names it in the text ("the key").
std::string key_fault(std::string_view what, std::string_view key,
                      uint32_t max_length, bool secondary);

// Reports the failure `code` of the call `what`, given the key `key` of
// key number `key_number` (an ODXGET, ODXPUT or ODXDELETE). For
// ORD_INVALID_KEY the reason and the limit are stated and the status is
// kExitUsage; any other code is reported as session.report does.
int report_key_call(const DatasetSession& session, std::string_view what,
                    int16_t code, std::string_view key, int key_number = 0);

// Why the ODXPUT of the record whose field values are `values` (text, in
// layout order) under `key` gave ORD_INVALID_KEY or
// ORD_INVALID_SECONDARY_KEY: the key or value at fault and its limit, as
// key_fault says it. Empty for another code or when no fault is found.
std::string put_fault(const DatasetSession& session, int16_t code,
                      std::string_view key,
                      const std::vector<std::string>& values);

// Reports the failure `code` of the ODXPUT `what` of the record whose field
// values are `values` (text, in layout order) under `key`. For
// ORD_INVALID_KEY and ORD_INVALID_SECONDARY_KEY the value at fault and its
// limit are stated and the status is kExitUsage.
int report_put(const DatasetSession& session, std::string_view what,
               int16_t code, std::string_view key,
               const std::vector<std::string>& values);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_KEY_REFUSAL_H
