/* The external monitor of trelwinfax32's diagnostic logging: an in-process COM server that
 * the user names for a program in the registry, below
 * HKEY_CURRENT_USER\Software\Daxtel\Orvik\Logging\<program.exe>:
 *   ExtMonitorCLSID     REG_SZ     the monitor's class, "{...}"
 *   ExtMonitorFlags     REG_DWORD  which notifications it gets (EXTMON_FLAG_ bits below)
 *   ExtMonitorParmFile  REG_SZ     a text handed to Start, by its name a parameter file
 * The library creates the class with CoCreateInstance(CLSCTX_ALL) and asks for IExtMonitor.
 * Methods are called from every thread that logs, through the one interface pointer, so
 * register the class with ThreadingModel "Both" or "Free". Every BSTR is the library's and
 * freed right after the call: copy what you keep. Results are not looked at.
 *
 * C and C++. Include <unknwn.h> and <oleauto.h> first, or let this header include them;
 * code built without the Windows SDK headers defines ORVIK_EXTMONITOR_OWN_COM_TYPES and
 * declares IUnknown, IID, REFIID, HRESULT, ULONG, BSTR and STDMETHODCALLTYPE itself. */
#ifndef ORVIK_EXTMONITOR_H
#define ORVIK_EXTMONITOR_H

#ifndef ORVIK_EXTMONITOR_OWN_COM_TYPES
#  include <unknwn.h>
#  include <oleauto.h>
#endif

#if defined(__GNUC__) || defined(__clang__)
#  define ORVIK_EXTMONITOR_UNUSED __attribute__((unused))
#else
#  define ORVIK_EXTMONITOR_UNUSED
#endif

/* ExtMonitorFlags bits. Start and Stop do not depend on them. */
enum ExtMonitorFlagBits {
    EXTMON_FLAG_CLASS = 0x1, /* ClassNotify when the class of the entered function changes */
    EXTMON_FLAG_ENTRY = 0x2, /* EntryNotify after each entry line of a traced function */
    EXTMON_FLAG_EXIT = 0x4   /* ExitNotify after each exit line */
};

/* {46C071BD-4AB9-4CED-B72B-9976370F007E} */
static const IID IID_IExtMonitor ORVIK_EXTMONITOR_UNUSED = {
    0x46C071BD, 0x4AB9, 0x4CED, {0xB7, 0x2B, 0x99, 0x76, 0x37, 0x0F, 0x00, 0x7E}};

#ifdef __cplusplus

/* The slots, in order after IUnknown's three: four the library never calls (3-6), then
 * Start (7), Stop (8), ClassNotify (9), EntryNotify (10), ExitNotify (11). No virtual
 * destructor: it would take a slot. */
#  if defined(_MSC_VER)
struct __declspec(uuid("46C071BD-4AB9-4CED-B72B-9976370F007E")) IExtMonitor : public IUnknown {
#  else
struct IExtMonitor : public IUnknown {
#  endif
    virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0;
    /* Once the monitor is created: the ExtMonitorParmFile text (may be empty), and the same
     * text or "<unknown>" when it is empty. */
    virtual HRESULT STDMETHODCALLTYPE Start(BSTR parmFile, BSTR parmFileOrUnknown) = 0;
    /* Before the monitor is released for another class: the program's file name. */
    virtual HRESULT STDMETHODCALLTYPE Stop(BSTR executableName) = 0;
    /* The class part of the entered function ("KavrelFax"), or "<unknown>" without one. */
    virtual HRESULT STDMETHODCALLTYPE ClassNotify(BSTR className) = 0;
    /* The entered function ("KavrelFax::OpenBulk"). */
    virtual HRESULT STDMETHODCALLTYPE EntryNotify(BSTR displayName) = 0;
    /* The function being left. */
    virtual HRESULT STDMETHODCALLTYPE ExitNotify(BSTR displayName) = 0;
};

#else /* C */

typedef struct IExtMonitor IExtMonitor;
typedef struct IExtMonitorVtbl {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(IExtMonitor* self, REFIID iid, void** object);
    ULONG(STDMETHODCALLTYPE* AddRef)(IExtMonitor* self);
    ULONG(STDMETHODCALLTYPE* Release)(IExtMonitor* self);
    HRESULT(STDMETHODCALLTYPE* Reserved3)(IExtMonitor* self);
    HRESULT(STDMETHODCALLTYPE* Reserved4)(IExtMonitor* self);
    HRESULT(STDMETHODCALLTYPE* Reserved5)(IExtMonitor* self);
    HRESULT(STDMETHODCALLTYPE* Reserved6)(IExtMonitor* self);
    HRESULT(STDMETHODCALLTYPE* Start)(IExtMonitor* self, BSTR parmFile, BSTR parmFileOrUnknown);
    HRESULT(STDMETHODCALLTYPE* Stop)(IExtMonitor* self, BSTR executableName);
    HRESULT(STDMETHODCALLTYPE* ClassNotify)(IExtMonitor* self, BSTR className);
    HRESULT(STDMETHODCALLTYPE* EntryNotify)(IExtMonitor* self, BSTR displayName);
    HRESULT(STDMETHODCALLTYPE* ExitNotify)(IExtMonitor* self, BSTR displayName);
} IExtMonitorVtbl;
struct IExtMonitor {
    const IExtMonitorVtbl* lpVtbl;
};

#endif /* __cplusplus */

#undef ORVIK_EXTMONITOR_UNUSED
#endif /* ORVIK_EXTMONITOR_H */
