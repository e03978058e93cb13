// The data signalling rates of a fax page and the modulations that carry them.
#pragma once
#include <cstddef>

namespace Fax::T30 {

enum class Modulation { V27ter, V29, V17 };

struct SignallingRate {
    unsigned bitsPerSecond;
    Modulation modulation;
};

inline bool operator==(const SignallingRate& a, const SignallingRate& b) {
    return a.bitsPerSecond == b.bitsPerSecond && a.modulation == b.modulation;
}

// The order in which a sender falls back after a failed training: V.17, then V.29, then V.27ter.
constexpr SignallingRate kFallbackOrder[] = {
    {14400, Modulation::V17}, {12000, Modulation::V17},   {9600, Modulation::V29},
    {7200, Modulation::V29},  {4800, Modulation::V27ter}, {2400, Modulation::V27ter},
};
constexpr size_t kRateCount = sizeof kFallbackOrder / sizeof kFallbackOrder[0];

const char* ModulationName(Modulation modulation);

}  // namespace Fax::T30
