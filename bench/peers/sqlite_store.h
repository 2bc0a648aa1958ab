// bench/peers/sqlite_store.h - SQLite as a peer of the record manager.
#ifndef ORDX_BENCH_PEERS_SQLITE_STORE_H
#define ORDX_BENCH_PEERS_SQLITE_STORE_H

#include <memory>

#include "bench/peers/store.h"

namespace peer_bench {

std::unique_ptr<Store> make_sqlite_store();

}  // namespace peer_bench

#endif  // ORDX_BENCH_PEERS_SQLITE_STORE_H
