#include "bench/ProductLibrary.h"

#include <cstdio>
#include <cstdlib>

namespace Bench {

namespace {

constexpr wchar_t kLoopPort[] = L"loop";

HMODULE LoadFromReferenceFolder(const wchar_t* fileName) {
    const std::wstring path = ReferenceFolder() + L"\\" + fileName;
    // The DLL's own folder comes first for its imports: the reference trelwin32.dll.
    HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) Fail("cannot load a library of the reference folder (is the loop device built?)");
    return module;
}

template <typename Function>
Function Resolve(HMODULE module, const char* name) {
    FARPROC found = ::GetProcAddress(module, name);
    if (!found) Fail(name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

}  // namespace

void Fail(const char* what) {
    std::fprintf(stderr, "bench: %s\n", what);
    std::exit(2);
}

std::wstring ReferenceFolder() {
    wchar_t path[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) Fail("executable path");
    std::wstring folder(path, length);
    folder.resize(folder.find_last_of(L'\\'));
    return folder + L"\\reference";
}

ProductLibrary::ProductLibrary() : m_module(LoadFromReferenceFolder(L"trelwinfax32.dll")) {
    openBulk = Resolve<decltype(openBulk)>(m_module.get(), "OpenBulk");
    writeBulk = Resolve<decltype(writeBulk)>(m_module.get(), "WriteBulk");
    readBulk = Resolve<decltype(readBulk)>(m_module.get(), "ReadBulk");
    closeBulk = Resolve<decltype(closeBulk)>(m_module.get(), "CloseBulk");
}

DirectLoopStream::DirectLoopStream() : m_devices(LoadFromReferenceFolder(L"trelwin32.dll")) {
    using CreateAddress = Kavrel::Address*(__cdecl*)(const wchar_t*);
    auto create = Resolve<CreateAddress>(m_devices.get(), "CreateAddressFromPortName");
    m_address = create(kLoopPort);
    if (!m_address || Kavrel::CreateStream(m_address, 0, &m_stream) != 0 || !m_stream ||
        Kavrel::Open(m_stream) != 0) {
        Fail("the loop device does not open");
    }
}

DirectLoopStream::~DirectLoopStream() {
    if (m_stream) Kavrel::Dispose(m_stream);
    if (m_address) Kavrel::Dispose(m_address);
}

}  // namespace Bench
