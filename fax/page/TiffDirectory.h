// A TIFF file's bytes and one image directory, every offset and count checked against the
// file's size; a fault throws TiffFault with its reason.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Fax {

struct TiffFault {
    std::string reason;
};

class TiffBytes {
public:
    // bytes start with "II" or "MM" and hold at least the header.
    explicit TiffBytes(const std::vector<uint8_t>& bytes) : m_bytes(bytes), m_bigEndian(bytes[0] == 'M') {}

    uint32_t U16(size_t offset) const { return static_cast<uint32_t>(Unsigned(offset, 2)); }
    uint32_t U32(size_t offset) const { return static_cast<uint32_t>(Unsigned(offset, 4)); }
    size_t Size() const { return m_bytes.size(); }
    const uint8_t* At(size_t offset) const { return m_bytes.data() + offset; }
    // Throws "truncated: <what> lies beyond the end of the file" unless the range is inside.
    void Require(size_t offset, size_t length, const char* what) const;

private:
    uint64_t Unsigned(size_t offset, unsigned width) const;
    const std::vector<uint8_t>& m_bytes;
    bool m_bigEndian;
};

class TiffDirectory {
public:
    TiffDirectory(const TiffBytes& file, size_t offset);

    uint32_t Next() const { return m_next; }
    bool Has(uint16_t tag) const { return m_entries.count(tag) != 0; }
    // The index-th value of an integer field, or fallback when the field is absent.
    uint32_t Number(uint16_t tag, uint32_t fallback, uint32_t index = 0) const;
    uint32_t Count(uint16_t tag) const;
    // A rational field as a number, or fallback when absent.
    double Ratio(uint16_t tag, double fallback) const;

private:
    struct Entry {
        uint16_t type = 0;
        uint32_t count = 0;
        size_t valueOffset = 0;  // where the values are: inside the entry when they fit in four bytes
    };
    const TiffBytes& m_file;
    std::map<uint16_t, Entry> m_entries;
    uint32_t m_next = 0;
};

}  // namespace Fax
