// The external monitor: a COM object named by its class identifier in the
// registry that receives function entries and exits. Its settings are the content
// of the module's "ExtMonitor" block.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>

#include <cstdint>

#include "logging/BlockText.h"
#include "logging/LayoutPin.h"
#include "logging/SharedMemBlock.h"

namespace OrvikLogging {

// Notification kinds (the first argument of Notify).
constexpr int EXTMON_START = 0;
constexpr int EXTMON_STOP = 1;
constexpr int EXTMON_CLASS = 2;
constexpr int EXTMON_ENTRY = 3;
constexpr int EXTMON_EXIT = 4;

// ExtMonitorFlags bits.
constexpr uint32_t EXTMON_FLAG_CLASS = 0x1;
constexpr uint32_t EXTMON_FLAG_ENTRY = 0x2;
constexpr uint32_t EXTMON_FLAG_EXIT = 0x4;

// {46C071BD-4AB9-4CED-B72B-9976370F007E}
inline constexpr GUID IID_IExtMonitor = {0x46C071BD, 0x4AB9, 0x4CED, {0xB7, 0x2B, 0x99, 0x76, 0x37, 0x0F, 0x00, 0x7E}};

// The monitor's COM interface. No virtual destructor: it would shift every slot.
struct IExtMonitor : public IUnknown {
    // Slots 3 to 6: never called by this library.
    virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0;
    virtual HRESULT STDMETHODCALLTYPE Start(BSTR parmFile, BSTR parmFileOrUnknown) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE Stop(BSTR executableName) = 0;                     // 8
    virtual HRESULT STDMETHODCALLTYPE ClassNotify(BSTR className) = 0;                   // 9
    virtual HRESULT STDMETHODCALLTYPE EntryNotify(BSTR displayName) = 0;                 // 10
    virtual HRESULT STDMETHODCALLTYPE ExitNotify(BSTR displayName) = 0;                  // 11
};

// Registry values read from the executable's key.
inline constexpr wchar_t kExtMonitorClsidValue[] = L"ExtMonitorCLSID";
inline constexpr wchar_t kExtMonitorFlagsValue[] = L"ExtMonitorFlags";
inline constexpr wchar_t kExtMonitorParmFileValue[] = L"ExtMonitorParmFile";
inline constexpr wchar_t kUnknownName[] = L"<unknown>";

class CExtMonitorSettings : public CSharedMemBlockBase {
public:
    CExtMonitorSettings() = default;
    // Runs in place when the last module detaches from the block.
    virtual ~CExtMonitorSettings();
    CExtMonitorSettings(const CExtMonitorSettings&) = delete;
    CExtMonitorSettings& operator=(const CExtMonitorSettings&) = delete;

    // After a registry poll: connects, replaces or keeps the monitor. Throws
    // std::bad_alloc while texts are copied.
    void Refresh(const wchar_t* processName, HKEY executableKey);
    // Sends one notification; the method's result, or E_NOTIMPL when none was called.
    HRESULT Notify(int kind, const wchar_t* text);
    bool IsConnected() const { return monitor != nullptr; }
    uint32_t Flags() const { return flags; }

    // The module's teardown: gives back the COM initialisation this block made, but
    // only on the thread that made it and only when it succeeded.
    void UninitializeCom();
    bool IsComInitialized() const { return comInitialized; }

private:
    friend struct CExtMonitorSettingsLayout;
    enum class MonitorCall { Start, Stop, ClassNotify, EntryNotify, ExitNotify, Release };

    void InitializeComOnce();
    HRESULT NotifyClass(const wchar_t* text, BSTR name);
    // The two ways into foreign code: every call of a monitor method passes through
    // CallMonitor, the creation (which runs the server's own code) through CreateMonitor.
    HRESULT CallMonitor(MonitorCall call, BSTR first, BSTR second);
    HRESULT CreateMonitor(const CLSID& classIdentifier);

    // Layout of the block: table address at 0, attach count at 4.
    uint32_t comThreadId = 0;        // the thread whose CoInitialize succeeded
    IExtMonitor* monitor = nullptr;  // one reference held
    bool comInitialized = false;     // CoInitialize was called (at most once per block)
    bool comBalanceOwed = false;     // ... and succeeded, so CoUninitialize balances it
    CBlockText classIdText;          // ExtMonitorCLSID text last acted on
    CBlockText lastClassName;        // class name of the last class decision
    uint32_t flags = 0;              // ExtMonitorFlags
};

struct CExtMonitorSettingsLayout {
    static_assert(sizeof(CExtMonitorSettings) == kExtMonitorBlockSize, "ExtMonitor block is 80 bytes");
    ORVIK_PIN_OFFSET(CExtMonitorSettings, attachCount, 4)
    ORVIK_PIN_OFFSET(CExtMonitorSettings, comThreadId, 8)
    ORVIK_PIN_OFFSET(CExtMonitorSettings, monitor, 12)
    ORVIK_PIN_OFFSET(CExtMonitorSettings, comInitialized, 16)
    ORVIK_PIN_OFFSET(CExtMonitorSettings, comBalanceOwed, 17)
    ORVIK_PIN_OFFSET(CExtMonitorSettings, classIdText, 20)
    ORVIK_PIN_OFFSET(CExtMonitorSettings, lastClassName, 48)
    ORVIK_PIN_OFFSET(CExtMonitorSettings, flags, 76)
};

}  // namespace OrvikLogging
