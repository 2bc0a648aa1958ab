// tests/support/dynamic_symbols.cc - a small reader of an ELF file's dynamic
// symbol table, bounds-checked against the file's bytes.
#include "tests/support/dynamic_symbols.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace ordx_test {
namespace {

using Bytes = std::vector<char>;

// Copies a T from `offset`; false when it does not lie inside `file`.
template <typename T>
bool read_at(const Bytes& file, size_t offset, T* out) {
  // The offset test runs first so that file.size() - offset cannot wrap: with a 100-byte file,
  // offset 96 and an 8-byte T, 4 < 8 fails.
  if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
  std::memcpy(out, file.data() + offset, sizeof(T));
  return true;
}

bool read_section(const Bytes& file, const Elf64_Ehdr& eh, size_t index,
                  Elf64_Shdr* out) {
  if (index >= eh.e_shnum) return false;
  // Both e_shoff and index come from the file itself, so read_at's bounds check is what rejects a
  // section table lying past the end.
  return read_at(file, eh.e_shoff + index * sizeof(Elf64_Shdr), out);
}

// The NUL-terminated name at `offset` of the string table `strtab`.
bool name_at(const Bytes& file, const Elf64_Shdr& strtab, size_t offset,
             std::string* out) {
  // The name offset is checked against the table's size and the table's end against the file, so
  // memchr only scans bytes that exist, and a name must meet its NUL inside its table.
  if (offset >= strtab.sh_size) return false;
  const size_t start = strtab.sh_offset + offset;
  const size_t end = strtab.sh_offset + strtab.sh_size;
  if (end > file.size()) return false;
  const void* nul = std::memchr(file.data() + start, 0, end - start);
  if (nul == nullptr) return false;
  out->assign(file.data() + start, static_cast<const char*>(nul));
  return true;
}

}  // namespace

std::set<std::string> defined_dynamic_symbols(const std::string& path,
                                              std::string* error) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as empty, which read_at then rejects as not ELF.
  const Bytes file((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  Elf64_Ehdr eh;
  if (!read_at(file, 0, &eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) ||
      eh.e_ident[EI_CLASS] != ELFCLASS64) {
    *error = "not a 64-bit ELF file: " + path;
    return {};
  }
  std::set<std::string> names;
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh, strtab;
    if (!read_section(file, eh, i, &sh)) break;
    if (sh.sh_type != SHT_DYNSYM) continue;
    // sh_link gives the index of the string table that holds these symbols' names.
    if (!read_section(file, eh, sh.sh_link, &strtab)) break;
    for (size_t at = sizeof(Elf64_Sym); at + sizeof(Elf64_Sym) <= sh.sh_size;
         at += sizeof(Elf64_Sym)) {  // entry 0 is the null symbol
      Elf64_Sym sym;
      std::string name;
      if (!read_at(file, sh.sh_offset + at, &sym) ||
          !name_at(file, strtab, sym.st_name, &name)) {
        *error = "damaged dynamic symbol table: " + path;
        return {};
      }
      const int bind = ELF64_ST_BIND(sym.st_info);
      // Keeps symbols that have a section index, and so are defined, with global or weak binding;
      // local and undefined ones are dropped.
      if (sym.st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK))
        names.insert(name);
    }
    // Only the first SHT_DYNSYM section is read.
    return names;
  }
  *error = "no dynamic symbol table: " + path;
  return {};
}

}  // namespace ordx_test
