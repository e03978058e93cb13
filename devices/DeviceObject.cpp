#include "DeviceObject.h"

#include "WideText.h"

namespace Devices {

namespace {
long volatile g_lastObjectId = 0;
}

unsigned long NextObjectId() { return static_cast<unsigned long>(Win32::InterlockedIncrement(&g_lastObjectId)); }

Win32::HRESULT CopyDescription(const wchar_t* text, wchar_t* buffer, unsigned long capacity) {
    if (!buffer) return Win32::E_POINTER_RESULT;
    unsigned int length = WideLength(text, ~0u);
    if (!CopyWide(buffer, capacity, text, length)) {
        if (capacity > 0) buffer[0] = 0;
        return Win32::HresultFromWin32(Win32::ERROR_INSUFFICIENT_BUFFER_CODE);
    }
    return Win32::S_OK_RESULT;
}

}  // namespace Devices
