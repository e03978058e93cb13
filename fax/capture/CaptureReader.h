// Reading a capture of a fax session (docs/capture-format.md), as CaptureWriter writes it:
// record by record in bounded memory; a file cut inside a record, or one that is no
// capture, is said to be so.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fax/capture/CaptureWriter.h"

namespace Fax::Capture {

constexpr char kToModem = static_cast<char>(CaptureDirection::ToModem);
constexpr char kFromModem = static_cast<char>(CaptureDirection::FromModem);
// No record of a real session comes near this: a larger length means a damaged file.
constexpr uint32_t kLongestRecord = 16u * 1024 * 1024;

struct CaptureRecord {
    uint64_t timeUs = 0;
    char direction = kToModem;
    std::vector<uint8_t> bytes;
};

// Where a capture's bytes come from: an open file (CaptureFileBytes), or bytes in memory.
class CaptureBytes {
public:
    // Up to size bytes into `into`; got 0 at the end. False (with the reason) when reading failed.
    virtual bool ReadSome(void* into, size_t size, size_t& got, std::string& failure) = 0;

protected:
    ~CaptureBytes() = default;
};

class CaptureReader {
public:
    // The caller keeps the source while reading.
    explicit CaptureReader(CaptureBytes& source) : m_source(source) {}

    // The next record; false at the end of the file or on a problem (Problem() says which).
    bool Next(CaptureRecord& record);
    // Empty after a clean end; else what is wrong, with the byte offset.
    const std::string& Problem() const { return m_problem; }
    uint64_t RecordsRead() const { return m_records; }

private:
    // Reads exactly size bytes; a short read is the end (got tells how many came).
    bool ReadExactly(void* into, size_t size, size_t& got);
    bool CheckMagic();
    void Fail(const std::string& what);

    CaptureBytes& m_source;
    bool m_started = false;
    uint64_t m_offset = 0;
    uint64_t m_records = 0;
    std::string m_problem;
};

}  // namespace Fax::Capture
