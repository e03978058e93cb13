#include "logging/ExtMonitor.h"

#include <objbase.h>

#include <string>

#include "logging/RegistryValues.h"
#include "utils/FaultTranslator.h"
#include "utils/Handles.h"

namespace OrvikLogging {

CExtMonitorSettings::~CExtMonitorSettings() {
    // A monitor still connected is neither told nor released here: the module's
    // teardown has no business calling foreign code on its way out.
    UninitializeCom();
}

void CExtMonitorSettings::Refresh(const wchar_t* processName, HKEY executableKey) {
    std::wstring classId;
    ReadRegString(executableKey, kExtMonitorClsidValue, classId);
    if (classId.empty()) return;
    ReadRegDword(executableKey, kExtMonitorFlagsValue, flags);
    if (classIdText.Equals(classId)) return;
    // Stored before it is tried, so a text that fails is not tried again at every poll.
    classIdText.Assign(classId);
    CLSID classIdentifier{};
    if (FAILED(::CLSIDFromString(classId.c_str(), &classIdentifier))) return;
    InitializeComOnce();
    Notify(EXTMON_STOP, processName);
    if (FAILED(CreateMonitor(classIdentifier))) return;
    std::wstring parmFile;
    ReadRegString(executableKey, kExtMonitorParmFileValue, parmFile);
    Notify(EXTMON_START, parmFile.c_str());
}

HRESULT CExtMonitorSettings::Notify(int kind, const wchar_t* text) {
    if (!monitor || !text) return E_NOTIMPL;
    OrvikUtils::UniqueBstr name(::SysAllocString(*text ? text : kUnknownName));
    if (!name) return E_NOTIMPL;
    switch (kind) {
        case EXTMON_START: {
            OrvikUtils::UniqueBstr parmFile(::SysAllocString(text));
            if (!parmFile) return E_NOTIMPL;
            return CallMonitor(MonitorCall::Start, parmFile.get(), name.get());
        }
        case EXTMON_STOP: {
            HRESULT result = CallMonitor(MonitorCall::Stop, name.get(), nullptr);
            CallMonitor(MonitorCall::Release, nullptr, nullptr);
            monitor = nullptr;
            return result;
        }
        case EXTMON_CLASS: return NotifyClass(text, name.get());
        case EXTMON_ENTRY:
            return (flags & EXTMON_FLAG_ENTRY) ? CallMonitor(MonitorCall::EntryNotify, name.get(), nullptr) : E_NOTIMPL;
        case EXTMON_EXIT:
            return (flags & EXTMON_FLAG_EXIT) ? CallMonitor(MonitorCall::ExitNotify, name.get(), nullptr) : E_NOTIMPL;
        default: return E_NOTIMPL;
    }
}

HRESULT CExtMonitorSettings::NotifyClass(const wchar_t* text, BSTR name) {
    size_t length = std::wstring::traits_type::length(text);
    if (lastClassName.Equals(text, length)) return E_NOTIMPL;
    HRESULT result = (flags & EXTMON_FLAG_CLASS) ? CallMonitor(MonitorCall::ClassNotify, name, nullptr) : E_NOTIMPL;
    lastClassName.Assign(text, length);
    return result;
}

void CExtMonitorSettings::InitializeComOnce() {
    if (comInitialized) return;
    comInitialized = true;
    if (SUCCEEDED(::CoInitialize(nullptr))) {
        comBalanceOwed = true;
        comThreadId = ::GetCurrentThreadId();
    }
}

void CExtMonitorSettings::UninitializeCom() {
    // CoUninitialize only balances our own successful CoInitialize, and only on its
    // thread: anywhere else it would take apart the host's COM state. Called on
    // another thread, the debt stays recorded for a later call on the right one;
    // if none comes, the runtime gives it back when that thread ends.
    if (!comInitialized) return;
    if (comBalanceOwed) {
        if (::GetCurrentThreadId() != comThreadId) return;
        ::CoUninitialize();
        comBalanceOwed = false;
        comThreadId = 0;
    }
    comInitialized = false;
}

HRESULT CExtMonitorSettings::CreateMonitor(const CLSID& classIdentifier) {
    void* created = nullptr;
    HRESULT result = E_FAIL;
    OrvikUtils::CallForeign(
        [&] { result = ::CoCreateInstance(classIdentifier, nullptr, CLSCTX_ALL, IID_IExtMonitor, &created); });
    monitor = SUCCEEDED(result) ? static_cast<IExtMonitor*>(created) : nullptr;
    return monitor ? result : (SUCCEEDED(result) ? E_NOINTERFACE : result);
}

HRESULT CExtMonitorSettings::CallMonitor(MonitorCall call, BSTR first, BSTR second) {
    // The monitor's frames carry no unwind data of ours: a fault inside them resumes here.
    HRESULT result = E_NOTIMPL;
    OrvikUtils::CallForeign([&] {
        switch (call) {
            case MonitorCall::Start: result = monitor->Start(first, second); break;
            case MonitorCall::Stop: result = monitor->Stop(first); break;
            case MonitorCall::ClassNotify: result = monitor->ClassNotify(first); break;
            case MonitorCall::EntryNotify: result = monitor->EntryNotify(first); break;
            case MonitorCall::ExitNotify: result = monitor->ExitNotify(first); break;
            case MonitorCall::Release: result = static_cast<HRESULT>(monitor->Release()); break;
        }
    });
    return result;
}

}  // namespace OrvikLogging
