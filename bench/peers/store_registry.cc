// bench/peers/store_registry.cc - the stores of this build by name: ours
// twice, each peer that was found at configure time, and any of them with
// a fault for the tests of the checks.
#include <cstdlib>
#include <functional>
#include <utility>

#include "bench/peers/faulty_store.h"
#include "bench/peers/ordx_engine_store.h"
#include "bench/peers/ordx_export_store.h"
#include "bench/peers/store.h"
#if PEER_BENCH_WITH_SQLITE
#include "bench/peers/sqlite_store.h"
#endif
#if PEER_BENCH_WITH_LMDB
#include "bench/peers/lmdb_store.h"
#endif
#if PEER_BENCH_WITH_BDB
#include "bench/peers/bdb_store.h"
#endif

namespace peer_bench {
namespace {

using Maker = std::function<std::unique_ptr<Store>()>;

const std::vector<std::pair<std::string, Maker>>& registry() {
  static const std::vector<std::pair<std::string, Maker>> stores = {
    {"ordx-exports", &make_ordx_export_store},
    {"ordx-engine", &make_ordx_engine_store},
#if PEER_BENCH_WITH_SQLITE
    {"sqlite", &make_sqlite_store},
#endif
#if PEER_BENCH_WITH_LMDB
    {"lmdb", &make_lmdb_store},
#endif
#if PEER_BENCH_WITH_BDB
    {"bdb", &make_bdb_store},
#endif
  };
  return stores;
}

}  // namespace

int ordx_page_size() {
  const char* text = std::getenv("ORDX_BENCH_PAGE_SIZE");
  return text != nullptr && *text != '\0' ? std::atoi(text) : 2048;
}

std::vector<std::string> store_names() {
  std::vector<std::string> names;
  for (const auto& entry : registry()) names.push_back(entry.first);
  return names;
}

std::unique_ptr<Store> make_store(const std::string& name) {
  if (const std::size_t slash = name.find('/'); slash != std::string::npos) {
    return make_faulty_store(name.substr(0, slash),
                             make_store(name.substr(slash + 1)));
  }
  for (const auto& entry : registry()) {
    if (entry.first == name) return entry.second();
  }
  return nullptr;
}

}  // namespace peer_bench
