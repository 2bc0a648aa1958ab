// bench/peers/faulty_store.h - a store that gives one wrong answer on
// purpose, wrapped round a real one: what the smoke tests use to show
// that the workloads' checks catch a fast wrong result.
#ifndef ORDX_BENCH_PEERS_FAULTY_STORE_H
#define ORDX_BENCH_PEERS_FAULTY_STORE_H

#include <memory>
#include <string>

#include "bench/peers/store.h"

namespace peer_bench {

// `inner` with the fault `kind`: "lost-put" (a put answers true and
// stores nothing), "wrong-value" (a lookup answers another value),
// "skipped-record" (a scan passes over a record), "kept-record" (a delete
// answers true and deletes nothing). Each strikes once, at the 100th call
// of its kind (so a run needs 100 records or more). Null for an unknown
// kind.
std::unique_ptr<Store> make_faulty_store(const std::string& kind,
                                         std::unique_ptr<Store> inner);

}  // namespace peer_bench

#endif  // ORDX_BENCH_PEERS_FAULTY_STORE_H
