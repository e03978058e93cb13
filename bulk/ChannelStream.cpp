#include "bulk/ChannelStream.h"

#include <windows.h>

#include <climits>
#include <cstring>
#include <new>

#include "bulk/ChannelRecord.h"

namespace KavrelFax {
namespace {

// Selector 1 is tried only when selector 0 gives no stream.
constexpr Kavrel::Count kFirstSelector = 0;
constexpr Kavrel::Count kSecondSelector = 1;

// Time-outs every new stream gets, in milliseconds: A how long a write may wait for the
// device to take bytes, B how long a read waits for the first byte, C how long opening may
// take to connect.
constexpr Kavrel::Count kWriteTimeout = 18000;
constexpr Kavrel::Count kReadTimeout = 1000;
constexpr Kavrel::Count kConnectTimeout = 3000;

Kavrel::Stream* ObtainStream(Kavrel::Address* address) {
    Kavrel::Stream* stream = nullptr;
    if (Kavrel::CreateStream(address, kFirstSelector, &stream) != 0 &&
        Kavrel::CreateStream(address, kSecondSelector, &stream) != 0) {
        return nullptr;
    }
    if (stream != nullptr) {
        Kavrel::SetTimeoutA(stream, kWriteTimeout);
        Kavrel::SetTimeoutB(stream, kReadTimeout);
        Kavrel::SetTimeoutC(stream, kConnectTimeout);
    }
    return stream;
}

}  // namespace

Kavrel::Stream* GetChannelStream() {
    ChannelRecord* record = CurrentChannelRecord();
    if (record == nullptr || record->address == nullptr) {
        return nullptr;
    }
    if (record->stream == nullptr) {
        record->stream = ObtainStream(record->address);
    }
    return record->stream;
}

std::wstring Utf8ToWide(const char* text) {
    std::wstring wide;
    if (text == nullptr) {
        return wide;
    }
    const size_t length = std::strlen(text);
    if (length >= static_cast<size_t>(INT_MAX)) {
        return wide;
    }
    // The terminating zero is converted too, so that an empty text still converts.
    const int bytes = static_cast<int>(length) + 1;
    const int needed = ::MultiByteToWideChar(CP_UTF8, 0, text, bytes, nullptr, 0);
    if (needed <= 0) {
        return wide;
    }
    try {
        wide.resize(static_cast<size_t>(needed));
    } catch (const std::bad_alloc&) {
        return std::wstring();
    }
    int converted = ::MultiByteToWideChar(CP_UTF8, 0, text, bytes, wide.data(), needed);
    if (converted < 0) {
        converted = 0;
    }
    if (converted > 0 && wide[static_cast<size_t>(converted) - 1] == L'\0') {
        --converted;
    }
    wide.resize(static_cast<size_t>(converted));
    return wide;
}

}  // namespace KavrelFax
