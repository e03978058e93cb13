// The Windows functions the example monitor calls, declared as the SDK does (freestanding
// build: no SDK headers, no C runtime).
#pragma once
#include "ComBase.h"

typedef void* HANDLE;
typedef struct HKEY__* HKEY;
typedef long LSTATUS;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<unsigned long>(0x80000001)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<unsigned long>(0x80000002)))

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201);
constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD KEY_WRITE = 0x20006;
constexpr DWORD REG_SZ = 1;

extern "C" {
__declspec(dllimport) void __stdcall OutputDebugStringW(LPCWSTR text);
__declspec(dllimport) DWORD __stdcall GetModuleFileNameW(void* module, wchar_t* path, DWORD capacity);
__declspec(dllimport) HANDLE __stdcall GetProcessHeap();
__declspec(dllimport) void* __stdcall HeapAlloc(HANDLE heap, DWORD flags, unsigned long bytes);
__declspec(dllimport) BOOL __stdcall HeapFree(HANDLE heap, DWORD flags, void* memory);
__declspec(dllimport) long __stdcall InterlockedIncrement(volatile long* value);
__declspec(dllimport) long __stdcall InterlockedDecrement(volatile long* value);
__declspec(dllimport) LSTATUS
    __stdcall RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, wchar_t* keyClass, DWORD options, DWORD access,
                              void* security, HKEY* result, DWORD* disposition);
__declspec(dllimport) LSTATUS
    __stdcall RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const void* data, DWORD bytes);
__declspec(dllimport) LSTATUS __stdcall RegCloseKey(HKEY key);
__declspec(dllimport) LSTATUS __stdcall RegDeleteTreeW(HKEY key, LPCWSTR subKey);
__declspec(dllimport) unsigned int __stdcall SysStringLen(BSTR text);
// The linker's symbol at the start of this DLL's image: its module handle.
extern char __ImageBase;
}
