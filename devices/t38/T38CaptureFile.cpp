#include "T38CaptureFile.h"

namespace Devices {

namespace {

// n / d and n % d by shifts: the freestanding library has no 64-bit division of its own.
unsigned long long Divide(unsigned long long n, unsigned long long d, unsigned long long* remainder) {
    unsigned long long quotient = 0, rest = 0;
    for (int bit = 63; bit >= 0; --bit) {
        rest = (rest << 1) | ((n >> bit) & 1u);
        if (rest >= d) {
            rest -= d;
            quotient |= 1ull << bit;
        }
    }
    *remainder = rest;
    return quotient;
}

const unsigned long long kMicrosecondsPerSecond = 1000000ull;

}  // namespace

bool T38CaptureFile::Start(const wchar_t* path, unsigned version) {
    m_file.Reset(Win32::CreateFileW(path, Win32::GENERIC_WRITE_ACCESS, Win32::FILE_SHARE_READ_MODE, nullptr,
                                    Win32::CREATE_ALWAYS_DISPOSITION, Win32::FILE_ATTRIBUTE_NORMAL_FLAG, nullptr));
    if (!m_file.IsValid()) return false;
    if (!Win32::QueryPerformanceFrequency(&m_frequency) || m_frequency <= 0) m_frequency = 1;
    unsigned char header[kT38CaptureHeaderOctets];
    for (unsigned i = 0; i < sizeof kT38CaptureMagic; ++i) header[i] = kT38CaptureMagic[i];
    header[sizeof kT38CaptureMagic] = static_cast<unsigned char>(version);
    Win32::DWORD written = 0;
    return Win32::WriteFile(m_file.Get(), header, sizeof header, &written, nullptr) && written == sizeof header;
}

unsigned long long T38CaptureFile::NowUs() {
    long long count = 0;
    Win32::QueryPerformanceCounter(&count);
    const unsigned long long frequency = static_cast<unsigned long long>(m_frequency);
    unsigned long long rest = 0, ignored = 0;
    const unsigned long long seconds = Divide(static_cast<unsigned long long>(count), frequency, &rest);
    return seconds * kMicrosecondsPerSecond + Divide(rest * kMicrosecondsPerSecond, frequency, &ignored);
}

void T38CaptureFile::Write(unsigned char kind, unsigned short sequence, unsigned char flags, const unsigned char* ifp,
                           unsigned short length) {
    if (!m_file.IsValid()) return;
    T38Record record;
    record.timeUs = NowUs();
    record.kind = kind;
    record.flags = flags;
    record.sequence = sequence;
    record.length = length;
    unsigned char header[kT38RecordHeaderOctets];
    EncodeT38RecordHeader(record, header);
    Win32::DWORD written = 0;
    Win32::WriteFile(m_file.Get(), header, sizeof header, &written, nullptr);
    if (ifp && length > 0 && kind != kT38RecordLost) Win32::WriteFile(m_file.Get(), ifp, length, &written, nullptr);
}

}  // namespace Devices
