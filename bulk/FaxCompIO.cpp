// The six exports of the bulk channel: one channel per calling thread, every failure
// shown only as false or 0. Each opens its trace scope as its first statement and lets
// no exception out.
#include <windows.h>

#include <string>

#include "bulk/ChannelRecord.h"
#include "bulk/ChannelStream.h"
#include "bulk/TraceLines.h"
#include "bulk/io/KavrelAbi.h"
#include "logging/LogFunction.h"
#include "trelwinfax32.h"

namespace {

// The result of a device operation that has not succeeded.
constexpr Kavrel::HResult kNotSucceeded = static_cast<Kavrel::HResult>(0x80004005);  // E_FAIL

constexpr TrelBool kTrue = 1;
constexpr TrelBool kFalse = 0;

// FlushBulk drains at most this many reads of this size.
constexpr Kavrel::Count kFlushBufferSize = 2048;
constexpr int kFlushMaxReads = 30;

// BytesAvailable waits this long (time-out B, the read wait) for the first byte to come.
constexpr Kavrel::Count kAvailableReadTimeout = 200;

TrelBool Succeeded(Kavrel::HResult result) { return result == 0 ? kTrue : kFalse; }

// WriteBulk and ReadBulk differ only in the stream operation; the caller's buffer and
// count go straight to the device.
template <typename Buffer, typename Operation>
TrelBool TransferBulk(Operation operation, Buffer buffer, TrelCount* length) {
    // A missing count has nothing to say how large the buffer is: refuse it.
    if (length == nullptr) {
        return kFalse;
    }
    Kavrel::Stream* stream = KavrelFax::GetChannelStream();
    if (stream == nullptr) {
        return kFalse;
    }
    Kavrel::Count transferred = 0;
    const Kavrel::HResult result = operation(stream, buffer, *length, &transferred);
    *length = result == 0 ? transferred : 0;
    return Succeeded(result);
}

// True when a read succeeded and delivered bytes.
bool ReadSomething(Kavrel::Stream* stream, unsigned char (&scratch)[kFlushBufferSize]) {
    Kavrel::Count received = 0;
    return Kavrel::Read(stream, scratch, kFlushBufferSize, &received) == 0 && received > 0;
}

}  // namespace

extern "C" TrelBool __cdecl OpenBulk(const char* portName) {
    OrvikLogging::CLogFunction scope(L"KavrelFax::OpenBulk", KavrelFax::kOpenBulkTraceLine);
    try {
        KavrelFax::EnsureChannelRecord();
        Kavrel::HResult result = kNotSucceeded;
        KavrelFax::ChannelRecord* record = KavrelFax::CurrentChannelRecord();
        if (record != nullptr && record->address != nullptr) {
            CloseBulk();
            KavrelFax::EnsureChannelRecord();
        }
        Kavrel::Address* address = nullptr;
        {
            const std::wstring widePortName = KavrelFax::Utf8ToWide(portName);
            address = CreateAddressFromPortName(widePortName.c_str());
        }
        record = KavrelFax::CurrentChannelRecord();
        if (record != nullptr) {
            record->address = address;
            if (address != nullptr) {
                if (Kavrel::Stream* stream = KavrelFax::GetChannelStream()) {
                    result = Kavrel::Open(stream);
                    FlushBulk();  // drains input whatever Open said
                }
            }
        } else if (address != nullptr) {
            // Nowhere to keep the address (no TLS index or no memory): give it back.
            Kavrel::Dispose(address);
        }
        return Succeeded(result);
    } catch (...) {
        return kFalse;
    }
}

extern "C" TrelBool __cdecl WriteBulk(const void* buffer, TrelCount* length) {
    OrvikLogging::CLogFunction scope(L"KavrelFax::WriteBulk", KavrelFax::kWriteBulkTraceLine);
    try {
        return TransferBulk(&Kavrel::Write, buffer, length);
    } catch (...) {
        return kFalse;
    }
}

extern "C" TrelCount __cdecl BytesAvailable(void) {
    OrvikLogging::CLogFunction scope(L"KavrelFax::BytesAvailable", KavrelFax::kBytesAvailableTraceLine);
    try {
        Kavrel::Stream* stream = KavrelFax::GetChannelStream();
        if (stream == nullptr) {
            return 0;
        }
        const Kavrel::Count savedReadTimeout = Kavrel::GetTimeoutB(stream);
        Kavrel::SetTimeoutB(stream, kAvailableReadTimeout);
        const Kavrel::Count available = Kavrel::QueryAvailable(stream);
        Kavrel::SetTimeoutB(stream, savedReadTimeout);
        return available;
    } catch (...) {
        return 0;
    }
}

extern "C" TrelBool __cdecl ReadBulk(void* buffer, TrelCount* length) {
    OrvikLogging::CLogFunction scope(L"KavrelFax::ReadBulk", KavrelFax::kReadBulkTraceLine);
    try {
        return TransferBulk(&Kavrel::Read, buffer, length);
    } catch (...) {
        return kFalse;
    }
}

extern "C" TrelBool __cdecl FlushBulk(void) {
    OrvikLogging::CLogFunction scope(L"KavrelFax::FlushBulk", KavrelFax::kFlushBulkTraceLine);
    try {
        Kavrel::Stream* stream = KavrelFax::GetChannelStream();
        if (stream == nullptr) {
            return kFalse;
        }
        unsigned char scratch[kFlushBufferSize];
        if (!ReadSomething(stream, scratch)) {
            return kFalse;  // nothing was pending, or the read failed
        }
        for (int reads = 1; reads < kFlushMaxReads && ReadSomething(stream, scratch); ++reads) {
        }
        return kTrue;
    } catch (...) {
        return kFalse;
    }
}

extern "C" TrelBool __cdecl CloseBulk(void) {
    OrvikLogging::CLogFunction scope(L"KavrelFax::CloseBulk", KavrelFax::kCloseBulkTraceLine);
    try {
        if (Kavrel::Stream* stream = KavrelFax::GetChannelStream()) {
            Kavrel::Dispose(stream);
        }
        KavrelFax::ChannelRecord* record = KavrelFax::CurrentChannelRecord();
        if (record != nullptr && record->address != nullptr) {
            Kavrel::Dispose(record->address);
            record->address = nullptr;
        }
        KavrelFax::FreeChannelRecord();
        return kTrue;
    } catch (...) {
        return kTrue;
    }
}
