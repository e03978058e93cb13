#include "tools/faxbulk/LogFlagNames.h"

#include <cstdint>

#include "logging/Settings.h"
#include "tools/common/NumberArgument.h"

namespace FaxBulk {

namespace {

using namespace OrvikLogging;

struct BitName {
    const char* name;
    uint32_t bit;
};

const BitName kOptionNames[] = {
    {"overwrite", LOGO_OVERWRITE},  {"unique", LOGO_UNIQUE_NAME}, {"debugger", LOGO_DEBUGGER},
    {"modules", LOGO_LIST_MODULES}, {"indent", LOGO_INDENT},      {"duration", LOGO_DURATION},
    {"compact", LOGO_COMPACT_TIME}, {"date", LOGO_DATE},          {"time", LOGO_TIME},
    {"pid", LOGO_PROCESS_ID},       {"tid", LOGO_THREAD_ID},      {"elapsed", LOGO_ELAPSED},
    {"counter", LOGO_COUNTER},
};

const BitName kCategoryNames[] = {
    {"info", LOGF_INFO},
    {"ex", LOGF_EX},
    {"wn", LOGF_WN},
    {"hash", LOGF_HASH},
    {"st", LOGF_ST},
    {"db", LOGF_DB},
    {"entry", LOGF_ENTRY},
    {"exit", LOGF_EXIT},
    {"lk", LOGF_LK},
    {"ip", LOGF_IP},
    {"debugger", LOGF_DEBUGGER},
    {"error", LOGF_ERROR_TEXT},
    {"header", LOGF_HEADER},
    {"create-module-key", LOGF_CREATE_MODULE_KEY},
};

const char kLimitPrefix[] = "limit=";

template <size_t N>
bool FindBit(const BitName (&names)[N], const std::string& name, uint32_t& bit) {
    for (const BitName& entry : names) {
        if (name == entry.name) {
            bit = entry.bit;
            return true;
        }
    }
    return false;
}

bool ParseNumber(const std::string& text, uint64_t max, uint32_t& value) {
    uint64_t number = 0;
    if (!Tools::ParseNumberArgument(text, max, Tools::NumberBase::kDecimalOrHex, number)) return false;
    value = static_cast<uint32_t>(number);
    return true;
}

bool IsLimit(BitWord word, const std::string& item) {
    return word == BitWord::Options && item.compare(0, sizeof(kLimitPrefix) - 1, kLimitPrefix) == 0;
}

bool ParseOne(BitWord word, const std::string& item, uint32_t& bits) {
    if (ParseNumber(item, UINT32_MAX, bits)) return true;
    if (IsLimit(word, item)) return ParseNumber(item.substr(sizeof(kLimitPrefix) - 1), LOGO_SIZE_LIMIT_KB, bits);
    return word == BitWord::Options ? FindBit(kOptionNames, item, bits) : FindBit(kCategoryNames, item, bits);
}

std::string ItemError(BitWord word, const std::string& item) {
    if (IsLimit(word, item)) {
        return Tools::NumberArgumentError(item.substr(0, sizeof(kLimitPrefix) - 2), "limit needs a size in KB",
                                          item.substr(sizeof(kLimitPrefix) - 1), LOGO_SIZE_LIMIT_KB,
                                          Tools::NumberBase::kDecimalOrHex);
    }
    return "unknown " + std::string(word == BitWord::Options ? "option" : "category") + " \"" + item +
           "\" (known: " + AllBitNames(word) + ", or a number)";
}

template <size_t N>
std::string Describe(const BitName (&names)[N], uint32_t value) {
    std::string out;
    for (const BitName& entry : names) {
        if (value & entry.bit) out += std::string(out.empty() ? "" : ",") + entry.name;
    }
    return out;
}

template <size_t N>
std::string ListNames(const BitName (&names)[N]) {
    std::string out;
    for (const BitName& entry : names) out += std::string(out.empty() ? "" : " ") + entry.name;
    return out;
}

}  // namespace

bool ParseBitList(BitWord word, const std::string& list, uint32_t& value, std::string& error) {
    value = 0;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        uint32_t bits = 0;
        if (!ParseOne(word, item, bits)) {
            error = ItemError(word, item);
            return false;
        }
        value |= bits;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

std::string DescribeBits(BitWord word, uint32_t value) {
    if (word == BitWord::Categories) {
        std::string names = Describe(kCategoryNames, value);
        uint32_t level = value & LOGF_LEVEL_MASK;
        if (level) names += (names.empty() ? "levels=" : ",levels=") + std::to_string(level);
        return names;
    }
    std::string names = Describe(kOptionNames, value);
    uint32_t limit = value & LOGO_SIZE_LIMIT_KB;
    if (limit) names += (names.empty() ? "" : ",") + std::string(kLimitPrefix) + std::to_string(limit);
    return names;
}

std::string AllBitNames(BitWord word) {
    return word == BitWord::Options ? ListNames(kOptionNames) + " limit=KB" : ListNames(kCategoryNames);
}

}  // namespace FaxBulk
