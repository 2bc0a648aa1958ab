// strkit/text/space_runs.h - the inner step of trimming: a text copied
// without the spaces that follow a space, 64 bytes at a time. Three ways:
// one for every x86-64 processor (SSE2), one with the byte shuffle of SSSE3
// and one with the byte compress of AVX-512 (VBMI2); the fastest that the
// processor runs is used.
#ifndef ORDX_STRKIT_TEXT_SPACE_RUNS_H
#define ORDX_STRKIT_TEXT_SPACE_RUNS_H

#include <cstddef>
#include <string_view>

namespace strkit::text {

// Bytes past the returned length that drop_repeated_spaces may write.
inline constexpr std::size_t kSpaceRunsOverrun = 15;

// Writes `text` to `out` without every space whose preceding byte is a
// space (the first space of each run stays); returns the length written.
// Chooses the way once, by the processor.
// REQUIRES: room for text.size() + kSpaceRunsOverrun bytes at `out`.
std::size_t drop_repeated_spaces(std::string_view text, char* out);

// The three ways, for the tests. Same contract as drop_repeated_spaces;
// the second needs processor_shuffles_bytes(), the third
// processor_compresses_bytes().
std::size_t drop_repeated_spaces_sse2(std::string_view text, char* out);
std::size_t drop_repeated_spaces_shuffle(std::string_view text, char* out);
std::size_t drop_repeated_spaces_compress(std::string_view text, char* out);

// True when the processor runs SSSE3.
bool processor_shuffles_bytes();
// True when the processor (and the system) run AVX-512 BW and VBMI2.
bool processor_compresses_bytes();

}  // namespace strkit::text

#endif  // ORDX_STRKIT_TEXT_SPACE_RUNS_H
