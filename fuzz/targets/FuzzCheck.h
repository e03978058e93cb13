// What the fuzz targets share: a check that is a finding when it fails (the message, then
// abort, which libFuzzer keeps as a crash), and the cuts of one input into reads, so that a
// target can ask whether a stream decoder answers the same however its stream is cut.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#define FUZZ_CHECK(condition, what)                                                      \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, __FILE__, __LINE__); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

namespace FuzzSupport {

// Piece lengths (each at least 1) covering size bytes, drawn from seed: the same seed gives
// the same cuts, so a finding replays.
inline std::vector<size_t> Cuts(size_t size, uint32_t seed) {
    std::vector<size_t> pieces;
    uint32_t state = seed | 1;
    for (size_t done = 0; done < size;) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        size_t piece = 1 + state % 17;  // short pieces: every boundary gets cut somewhere
        if (piece > size - done) piece = size - done;
        pieces.push_back(piece);
        done += piece;
    }
    return pieces;
}

// The input's first four bytes as a seed for Cuts (0 when it is shorter).
inline uint32_t SeedOf(const uint8_t* data, size_t size) {
    uint32_t seed = 0;
    for (size_t i = 0; i < 4 && i < size; ++i) seed = seed << 8 | data[i];
    return seed;
}

}  // namespace FuzzSupport
