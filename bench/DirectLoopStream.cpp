#include "bench/DirectLoopStream.h"

#include "bench/Fail.h"
#include "tests/support/ProgramFile.h"

namespace Bench {

namespace {

constexpr wchar_t kLoopPort[] = L"loop";

HMODULE LoadDeviceLibrary() {
    HMODULE module = ::LoadLibraryW(TrelwinTest::BesideProgram(L"trelwin32.dll").c_str());
    if (!module) Fail("cannot load the reference device library");
    return module;
}

template <typename Function>
Function Resolve(HMODULE module, const char* name) {
    FARPROC found = ::GetProcAddress(module, name);
    if (!found) Fail(name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

}  // namespace

DirectLoopStream::DirectLoopStream() : m_devices(LoadDeviceLibrary()) {
    using CreateAddress = Kavrel::Address*(__cdecl*)(const wchar_t*);
    auto create = Resolve<CreateAddress>(m_devices.get(), "CreateAddressFromPortName");
    m_address = create(kLoopPort);
    if (!m_address || Kavrel::CreateStream(m_address, 0, &m_stream) != 0 || !m_stream || Kavrel::Open(m_stream) != 0) {
        Fail("the loop device does not open");
    }
}

DirectLoopStream::~DirectLoopStream() {
    if (m_stream) Kavrel::Dispose(m_stream);
    if (m_address) Kavrel::Dispose(m_address);
}

}  // namespace Bench
