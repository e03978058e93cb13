#include "fax/capture/CaptureReader.h"

#include <cstring>

namespace Fax::Capture {

namespace {

uint64_t LittleEndian(const uint8_t* bytes, size_t count) {
    uint64_t value = 0;
    for (size_t i = count; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

void CaptureReader::Fail(const std::string& what) {
    if (m_problem.empty()) m_problem = what + " (at byte " + std::to_string(m_offset) + ")";
}

bool CaptureReader::ReadExactly(void* into, size_t size, size_t& got) {
    got = 0;
    auto* bytes = static_cast<uint8_t*>(into);
    while (got < size) {
        size_t piece = 0;
        std::string failure;
        if (!m_source.ReadSome(bytes + got, size - got, piece, failure)) {
            Fail("read failed, " + failure);
            return false;
        }
        if (piece == 0) break;
        got += piece;
    }
    m_offset += got;
    return got == size;
}

bool CaptureReader::CheckMagic() {
    m_started = true;
    char magic[CaptureWriter::kMagicSize];
    size_t got = 0;
    if (!ReadExactly(magic, sizeof magic, got) || std::memcmp(magic, CaptureWriter::kMagic, sizeof magic) != 0) {
        m_offset = 0;
        Fail("not a fax session capture: it does not start with TWFCAP1");
        return false;
    }
    return true;
}

bool CaptureReader::Next(CaptureRecord& record) {
    if (!m_problem.empty()) return false;
    if (!m_started && !CheckMagic()) return false;
    uint8_t header[CaptureWriter::kRecordHeaderSize];
    size_t got = 0;
    if (!ReadExactly(header, sizeof header, got)) {
        if (got > 0) Fail("the capture ends inside the header of record " + std::to_string(m_records + 1));
        return false;
    }
    record.timeUs = LittleEndian(header, 8);
    record.direction = static_cast<char>(header[8]);
    uint64_t length = LittleEndian(header + 9, 4);
    if (record.direction != kToModem && record.direction != kFromModem) {
        Fail("record " + std::to_string(m_records + 1) + " has no direction T or R: damaged or not a capture");
        return false;
    }
    if (length > kLongestRecord) {
        Fail("record " + std::to_string(m_records + 1) + " claims " + std::to_string(length) +
             " bytes: damaged or not a capture");
        return false;
    }
    record.bytes.resize(static_cast<size_t>(length));
    if (!ReadExactly(record.bytes.data(), record.bytes.size(), got)) {
        Fail("the capture ends inside record " + std::to_string(m_records + 1) + " (" + std::to_string(got) + " of " +
             std::to_string(length) + " bytes)");
        return false;
    }
    ++m_records;
    return true;
}

}  // namespace Fax::Capture
