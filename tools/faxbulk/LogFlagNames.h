// Names for the bits of LogOptions and LogCategories, as faxbulk log reads and shows them.
#pragma once
#include <cstdint>
#include <string>

namespace FaxBulk {

enum class BitWord { Options, Categories };

// A comma-separated list of names and numbers (decimal or 0x hex), OR-ed together;
// for options also limit=KB (the size limit). False with a message on an unknown name.
bool ParseBitList(BitWord word, const std::string& list, uint32_t& value, std::string& error);

// The names of the set bits, comma-separated (the size limit as limit=KB).
std::string DescribeBits(BitWord word, uint32_t value);

// All names of a word, for --help.
std::string AllBitNames(BitWord word);

}  // namespace FaxBulk
