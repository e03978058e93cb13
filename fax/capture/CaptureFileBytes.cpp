#include "fax/capture/CaptureFileBytes.h"

namespace Fax::Capture {

bool CaptureFileBytes::ReadSome(void* into, size_t size, size_t& got, std::string& failure) {
    DWORD piece = 0;
    got = 0;
    if (!ReadFile(m_file, into, static_cast<DWORD>(size), &piece, nullptr)) {
        failure = "system error " + std::to_string(GetLastError());
        return false;
    }
    got = piece;
    return true;
}

}  // namespace Fax::Capture
