// bench/peers/ordx_export_store.h - the record manager measured through
// its public exports (include/ordxmgr.h).
#ifndef ORDX_BENCH_PEERS_ORDX_EXPORT_STORE_H
#define ORDX_BENCH_PEERS_ORDX_EXPORT_STORE_H

#include <memory>

#include "bench/peers/store.h"

namespace peer_bench {

std::unique_ptr<Store> make_ordx_export_store();

}  // namespace peer_bench

#endif  // ORDX_BENCH_PEERS_ORDX_EXPORT_STORE_H
