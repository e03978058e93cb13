#include "fax/modem/ModulationCodes.h"

#include <algorithm>
#include <cctype>

namespace Fax {

namespace {

// V.17: {long training, short training}; the older ones have one number. The lead times are
// lower bounds of the training a modem sends before the data (V.17's long training about 1.4 s,
// its short one about 0.2 s, V.29's about 0.25 s, with the modem's own tails).
struct RateNumbers {
    T30::SignallingRate rate;
    unsigned training;
    unsigned page;
    unsigned trainingLeadMs;
    unsigned pageLeadMs;
};

const RateNumbers kRateNumbers[] = {
    {{14400, T30::Modulation::V17}, 145, 146, 1300, 100}, {{12000, T30::Modulation::V17}, 121, 122, 1300, 100},
    {{9600, T30::Modulation::V17}, 97, 98, 1300, 100},    {{7200, T30::Modulation::V17}, 73, 74, 1300, 100},
    {{9600, T30::Modulation::V29}, 96, 96, 200, 200},     {{7200, T30::Modulation::V29}, 72, 72, 200, 200},
    {{4800, T30::Modulation::V27ter}, 48, 48, 600, 600},  {{2400, T30::Modulation::V27ter}, 24, 24, 800, 800},
};

const RateNumbers* Find(const T30::SignallingRate& rate) {
    for (const RateNumbers& entry : kRateNumbers)
        if (entry.rate == rate) return &entry;
    return nullptr;
}

constexpr unsigned kLargestNumber = 1000;

}  // namespace

unsigned TrainingModulation(const T30::SignallingRate& rate) {
    const RateNumbers* entry = Find(rate);
    return entry != nullptr ? entry->training : 0;
}

unsigned PageModulation(const T30::SignallingRate& rate) {
    const RateNumbers* entry = Find(rate);
    return entry != nullptr ? entry->page : 0;
}

unsigned TrainingLeadMs(unsigned modulation) {
    for (const RateNumbers& entry : kRateNumbers) {
        if (entry.training == modulation) return entry.trainingLeadMs;
        if (entry.page == modulation) return entry.pageLeadMs;
    }
    return 0;
}

bool ParseModulationList(const std::string& text, std::vector<unsigned>& codes) {
    codes.clear();
    unsigned value = 0;
    bool inNumber = false;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            value = value * 10 + static_cast<unsigned>(c - '0');
            if (value > kLargestNumber) return false;
            inNumber = true;
        } else if (c == ',' && inNumber) {
            codes.push_back(value);
            value = 0;
            inNumber = false;
        } else if (c != ' ') {
            return false;
        }
    }
    if (inNumber) codes.push_back(value);
    return !codes.empty();
}

bool ModemHasRate(const std::vector<unsigned>& codes, const T30::SignallingRate& rate) {
    const RateNumbers* entry = Find(rate);
    auto has = [&codes](unsigned code) { return std::find(codes.begin(), codes.end(), code) != codes.end(); };
    return entry != nullptr && has(entry->training) && has(entry->page);
}

}  // namespace Fax
