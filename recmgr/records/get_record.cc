// recmgr/records/get_record.cc - ODXGET: search, outputs, record. Part of
// the record operations layer.
#include "recmgr/records/get_record.h"

#include "recmgr/codes/return_codes.h"
#include "recmgr/layout/key_descriptor.h"
#include "recmgr/lifecycle/attach.h"
#include "recmgr/records/dataset_use.h"
#include "recmgr/records/key_condition.h"
#include "recmgr/records/key_search.h"
#include "recmgr/records/read_record.h"

namespace recmgr::records {

namespace {

// Assigns `text` to the output `variable`; `missing` when there is none.
int assign_output(HSTR variable, const KeyText& text, int missing) {
  if (variable == 0) return missing;
  return assign_text(variable, text.view());
}

// Assigns the key found, then the primary key. A stepping search tests
// the condition on the key it reached after assigning it (kOrdNotFound
// when it fails); an equal search assigns the key as the caller gave it.
int assign_keys(const GetRequest& request, const GetArguments& args,
                const KeyText& given, const KeyHit& hit) {
  const bool equal = request.mode == SearchMode::kEqual;
  if (!equal) {
    if (const int rc =
            assign_output(args.keyFound, hit.found, kSteppingKeyOutputNull);
        rc != 0) {
      return rc;
    }
    if (!condition_holds(request.condition, hit.found.view(), given.view())) {
      return kOrdNotFound;
    }
  } else if (const int rc =
                 assign_output(args.keyFound, hit.found, kExactKeyOutputNull);
             rc != 0) {
    return rc;
  }
  return assign_output(args.primaryKey, hit.primary, kPrimaryKeyOutputNull);
}

int get_attached(files::ControlBlock& cb, int key_number,
                 const GetRequest& request, const GetArguments& args) {
  layout::KeyDescriptor* d = layout::descriptor_for_key(cb, key_number);
  if (d == nullptr) return kOrdBadParameterValue;
  KeyText given;
  if (const int rc = read_key_argument(args.key, given); rc != 0) return rc;
  KeyHit hit;
  if (const int rc = run_search(cb, *d, request.mode, given, hit); rc != 0) {
    return rc;
  }
  if (const int rc = assign_keys(request, args, given, hit); rc != 0) {
    return rc;
  }
  if (!request.withRecord) return 0;
  const int rc = read_record_into(cb, hit.primary.view(), args.record);
  return rc == kOrdNotFound && key_number > 0 ? kSecondaryWithoutRecord : rc;
}

}  // namespace

int get_record(uint16_t handle, int key_number, const GetRequest& request,
               const GetArguments& args) {
  DatasetCall call(handle);
  files::ControlBlock* cb = call.block();
  if (cb == nullptr) return call.attach_failure();
  const int rc = get_attached(*cb, key_number, request, args);
  call.end_read();
  return rc;
}

}  // namespace recmgr::records
