#include "fax/capture/CaptureWriter.h"

#include <windows.h>

#include "fax/capture/PerformanceClock.h"
#include "fax/channel/Utf8Name.h"

namespace Fax {

namespace {

void PutLittleEndian(uint8_t* out, uint64_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

bool CaptureWriter::Open(const std::string& path, std::string& error) {
    std::wstring widePath;
    if (!Utf8NameToWide(path, widePath)) {
        error = "capture file name is empty or not UTF-8";
        return false;
    }
    m_file.reset(::CreateFileW(widePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!m_file) {
        error = "cannot create capture file " + path + " (error " + std::to_string(::GetLastError()) + ")";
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
    const char* next = static_cast<const char*>(data);
    while (size > 0 && !m_failed) {
        DWORD written = 0;
        if (!::WriteFile(m_file.get(), next, static_cast<DWORD>(size), &written, nullptr) || written == 0) {
            m_failed = true;
            break;
        }
        next += written;
        size -= written;
    }
    return !m_failed;
}

}  // namespace Fax
