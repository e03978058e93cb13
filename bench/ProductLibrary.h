// trelwinfax32.dll loaded from the reference folder, beside the reference device library,
// and the direct way to the same devices that the limits use.
#pragma once
#include <windows.h>

#include <string>

#include "bulk/io/KavrelAbi.h"
#include "trelwinfax32.h"
#include "utils/Handles.h"

namespace Bench {

// The folder that holds trelwinfax32.dll and the reference trelwin32.dll.
std::wstring ReferenceFolder();

class ProductLibrary {
public:
    // Loads the library anew, so that its log module reads the registry as it is now.
    ProductLibrary();
    ProductLibrary(const ProductLibrary&) = delete;
    ProductLibrary& operator=(const ProductLibrary&) = delete;

    decltype(&::OpenBulk) openBulk = nullptr;
    decltype(&::WriteBulk) writeBulk = nullptr;
    decltype(&::ReadBulk) readBulk = nullptr;
    decltype(&::CloseBulk) closeBulk = nullptr;

private:
    OrvikUtils::UniqueModule m_module;
};

// A loop-device stream reached without trelwinfax32.dll: the same two stream calls.
class DirectLoopStream {
public:
    DirectLoopStream();
    ~DirectLoopStream();
    DirectLoopStream(const DirectLoopStream&) = delete;
    DirectLoopStream& operator=(const DirectLoopStream&) = delete;

    Kavrel::Stream* stream() const { return m_stream; }

private:
    OrvikUtils::UniqueModule m_devices;
    Kavrel::Address* m_address = nullptr;
    Kavrel::Stream* m_stream = nullptr;
};

// Dies with a message: a benchmark without its subject has nothing to say.
[[noreturn]] void Fail(const char* what);

}  // namespace Bench
