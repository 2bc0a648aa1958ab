// tests/support/dynamic_symbols.h - reads the names that a shared library
// defines in its dynamic symbol table (what `nm -D --defined-only` lists).
#ifndef ORDX_TESTS_SUPPORT_DYNAMIC_SYMBOLS_H
#define ORDX_TESTS_SUPPORT_DYNAMIC_SYMBOLS_H

#include <set>
#include <string>

namespace ordx_test {

// The global and weak symbols that the 64-bit little-endian ELF file at
// `path` defines in its .dynsym section. Sets `*error` and returns an empty
// set when the file cannot be read or is not such a file.
std::set<std::string> defined_dynamic_symbols(const std::string& path,
                                              std::string* error);

}  // namespace ordx_test

#endif  // ORDX_TESTS_SUPPORT_DYNAMIC_SYMBOLS_H
