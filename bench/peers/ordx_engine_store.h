// bench/peers/ordx_engine_store.h - the record manager measured beneath
// its exports: the key engine's entry points on a dataset that the
// lifecycle layer opened, one attach and detach per call as the record
// operations do, so that the difference to the exports' figures is their
// own cost (host strings, key checks, the layout's encoding and decoding,
// the frame lock and handle table).
#ifndef ORDX_BENCH_PEERS_ORDX_ENGINE_STORE_H
#define ORDX_BENCH_PEERS_ORDX_ENGINE_STORE_H

#include <memory>

#include "bench/peers/store.h"

namespace peer_bench {

std::unique_ptr<Store> make_ordx_engine_store();

}  // namespace peer_bench

#endif  // ORDX_BENCH_PEERS_ORDX_ENGINE_STORE_H
