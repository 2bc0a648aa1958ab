// bench/peers/lmdb_store.h - LMDB as a peer of the record manager.
#ifndef ORDX_BENCH_PEERS_LMDB_STORE_H
#define ORDX_BENCH_PEERS_LMDB_STORE_H

#include <memory>

#include "bench/peers/store.h"

namespace peer_bench {

std::unique_ptr<Store> make_lmdb_store();

}  // namespace peer_bench

#endif  // ORDX_BENCH_PEERS_LMDB_STORE_H
