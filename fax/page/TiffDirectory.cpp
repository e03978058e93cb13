#include "fax/page/TiffDirectory.h"

#include "fax/page/TiffClassF.h"

namespace Fax {

namespace {

constexpr size_t kEntrySize = 12;

size_t TypeSize(uint16_t type) {
    static const size_t sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return type < sizeof sizes / sizeof sizes[0] ? sizes[type] : 0;
}

}  // namespace

void TiffBytes::Require(size_t offset, size_t length, const char* what) const {
    if (offset > m_bytes.size() || length > m_bytes.size() - offset) {
        throw TiffFault{std::string("truncated: ") + what + " lies beyond the end of the file"};
    }
}

uint64_t TiffBytes::Unsigned(size_t offset, unsigned width) const {
    Require(offset, width, "a value");
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
        const unsigned shift = m_bigEndian ? 8 * (width - 1 - i) : 8 * i;
        value |= static_cast<uint64_t>(m_bytes[offset + i]) << shift;
    }
    return value;
}

TiffDirectory::TiffDirectory(const TiffBytes& file, size_t offset) : m_file(file) {
    const uint32_t count = file.U16(offset);
    file.Require(offset + 2, count * kEntrySize + 4, "an image directory");
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = offset + 2 + i * kEntrySize;
        Entry entry;
        entry.type = static_cast<uint16_t>(file.U16(at + 2));
        entry.count = file.U32(at + 4);
        const uint64_t bytes = uint64_t{entry.count} * TypeSize(entry.type);
        entry.valueOffset = bytes <= 4 ? at + 8 : file.U32(at + 8);
        m_entries[static_cast<uint16_t>(file.U16(at))] = entry;
    }
    m_next = file.U32(offset + 2 + count * kEntrySize);
}

uint32_t TiffDirectory::Number(uint16_t tag, uint32_t fallback, uint32_t index) const {
    const auto found = m_entries.find(tag);
    if (found == m_entries.end()) {
        return fallback;
    }
    const Entry& entry = found->second;
    if (index >= entry.count || (entry.type != TiffType::Short && entry.type != TiffType::Long)) {
        throw TiffFault{"field " + std::to_string(tag) + " is not a number"};
    }
    return entry.type == TiffType::Short ? m_file.U16(entry.valueOffset + 2 * index)
                                         : m_file.U32(entry.valueOffset + 4 * index);
}

uint32_t TiffDirectory::Count(uint16_t tag) const {
    const auto found = m_entries.find(tag);
    return found == m_entries.end() ? 0 : found->second.count;
}

double TiffDirectory::Ratio(uint16_t tag, double fallback) const {
    const auto found = m_entries.find(tag);
    if (found == m_entries.end()) {
        return fallback;
    }
    if (found->second.type != TiffType::Rational || found->second.count == 0) {
        throw TiffFault{"field " + std::to_string(tag) + " is not a rational"};
    }
    const uint32_t denominator = m_file.U32(found->second.valueOffset + 4);
    return denominator == 0 ? fallback : double(m_file.U32(found->second.valueOffset)) / denominator;
}

}  // namespace Fax
