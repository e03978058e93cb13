// Bad input from a fixed seed: the same cases on every run, so a failure can be replayed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace Hardening {

constexpr uint32_t kFuzzSeed = 20261222;

// Lengths around the library's fixed buffers (255, 260 characters) and the 64 KiB edge.
inline const std::vector<size_t>& EdgeLengths() {
    static const std::vector<size_t> lengths = {0,   1,   2,   3,   4,   5,    7,    8,     63,    64,   254,
                                                255, 256, 259, 260, 261, 1023, 4096, 32767, 65535, 65536};
    return lengths;
}

class FuzzSource {
public:
    explicit FuzzSource(uint32_t seed = kFuzzSeed) : m_engine(seed) {}

    uint32_t Number(uint32_t low, uint32_t high) {
        return std::uniform_int_distribution<uint32_t>(low, high)(m_engine);
    }
    bool Chance(uint32_t inEvery) { return Number(1, inEvery) == 1; }

    // An edge length or, as often, any length up to `most`.
    size_t Length(size_t most) {
        if (Chance(2)) {
            const std::vector<size_t>& edges = EdgeLengths();
            size_t edge = edges[Number(0, static_cast<uint32_t>(edges.size() - 1))];
            return edge <= most ? edge : most;
        }
        return Number(0, static_cast<uint32_t>(most));
    }

    // Bytes 1..255 (a zero would end a C text early).
    std::string Bytes(size_t length) {
        std::string bytes(length, '\0');
        for (char& byte : bytes) byte = static_cast<char>(Number(1, 255));
        return bytes;
    }

    // Raw data of any byte values.
    std::vector<unsigned char> Data(size_t length) {
        std::vector<unsigned char> data(length);
        for (unsigned char& byte : data) byte = static_cast<unsigned char>(Number(0, 255));
        return data;
    }

    // Characters drawn mostly from `alphabet`, now and then any UTF-16 unit but zero
    // (lone surrogates included).
    std::wstring Text(size_t length, const std::wstring& alphabet) {
        std::wstring text(length, L'\0');
        for (wchar_t& c : text) {
            c = Chance(8) ? static_cast<wchar_t>(Number(1, 0xFFFF))
                          : alphabet[Number(0, static_cast<uint32_t>(alphabet.size() - 1))];
        }
        return text;
    }

private:
    std::mt19937 m_engine;
};

}  // namespace Hardening
