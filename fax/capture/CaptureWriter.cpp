#include "fax/capture/CaptureWriter.h"

#include "fax/capture/PerformanceClock.h"
#include "fax/channel/FileOpen.h"

namespace Fax {

namespace {

void PutLittleEndian(uint8_t* out, uint64_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

bool CaptureWriter::Open(const std::string& path, std::string& error) {
    std::string reason;
    m_file.reset(OpenFileByName(path, "wb", reason));
    if (!m_file) {
        error = "cannot create capture file " + path + ": " + reason;
        return false;
    }
    m_failed = false;
    if (!WriteAll(kMagic, kMagicSize)) {
        error = "cannot write capture file " + path;
        return false;
    }
    return true;
}

void CaptureWriter::Record(CaptureDirection direction, const uint8_t* data, size_t size) {
    if (IsOpen()) RecordAt(PerformanceMicroseconds(), direction, data, size);
}

void CaptureWriter::RecordAt(uint64_t micros, CaptureDirection direction, const uint8_t* data, size_t size) {
    if (!IsOpen() || m_failed || size > UINT32_MAX) return;
    uint8_t header[kRecordHeaderSize];
    PutLittleEndian(header, micros, 8);
    header[8] = static_cast<uint8_t>(direction);
    PutLittleEndian(header + 9, size, 4);
    if (WriteAll(header, sizeof header)) WriteAll(data, size);
}

bool CaptureWriter::WriteAll(const void* data, size_t size) {
    // Each piece reaches the file at once, so a session that ends badly leaves it all.
    if (!m_failed && size > 0 && (std::fwrite(data, 1, size, m_file.get()) != size || std::fflush(m_file.get()) != 0)) {
        m_failed = true;
    }
    return !m_failed;
}

}  // namespace Fax
