// The oracle for a timeline page: its data blocks hold JSON that nothing can end early.
#pragma once
#include <algorithm>
#include <cctype>
#include <string>

#include "fuzz/targets/FuzzCheck.h"
#include "fuzz/targets/JsonCheck.h"

namespace FuzzSupport {

inline std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Each <script type="application/json"> block: valid JSON up to the first end tag.
inline void CheckDataBlocks(const std::string& page) {
    const std::string lower = Lower(page);
    const std::string open = "<script type=\"application/json\"";
    size_t blocks = 0;
    for (size_t at = lower.find(open); at != std::string::npos; at = lower.find(open, at + 1)) {
        const size_t start = lower.find('>', at) + 1;
        const size_t end = lower.find("</script", start);
        FUZZ_CHECK(end != std::string::npos, "a data block ends");
        const std::string content = page.substr(start, end - start);
        FUZZ_CHECK(JsonCheck::IsValid(content), "a data block of the page is valid JSON");
        FUZZ_CHECK(Lower(content).find("<!--") == std::string::npos, "no comment opens in a data block");
        ++blocks;
    }
    FUZZ_CHECK(blocks == 3, "the page has its title, calls and time-source blocks");
}

}  // namespace FuzzSupport
