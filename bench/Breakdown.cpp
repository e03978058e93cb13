#include "bench/Breakdown.h"

#include <windows.h>

#include <cstdio>
#include <ctime>
#include <cwchar>
#include <string>

#include "bench/Harness.h"
#include "bench/Limits.h"
#include "bench/LogFiles.h"
#include "utils/Handles.h"

namespace Bench {

namespace {

constexpr uint64_t kRounds = 2000;
constexpr wchar_t kMissingKey[] = L"Software\\Daxtel\\Orvik\\Logging\\trelwin_bench_missing";

struct Probe {
    const char* name;
    void (*run)(const std::wstring& file);
};

void PrintProbe(const Probe& probe, const std::wstring& file) {
    HarnessPlan plan;
    const double micros = MedianMicrosPerOp(
        [&] {
            return TimeCall([&] {
                for (uint64_t i = 0; i < kRounds; ++i) probe.run(file);
                return kRounds;
            });
        },
        plan);
    std::printf("%-52s %10.3f us\n", probe.name, micros);
}

void AppendOnce(const std::wstring& file, int writes, bool askPosition) {
    OrvikUtils::UniqueFile handle(
        ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER zero{}, position{};
    ::SetFilePointerEx(handle.get(), zero, &position, FILE_END);
    if (askPosition) ::SetFilePointerEx(handle.get(), zero, &position, FILE_CURRENT);
    static const wchar_t piece[] = L"0123456789012345678901234567890123\r\n";
    for (int i = 0; i < writes; ++i) {
        DWORD written = 0;
        ::WriteFile(handle.get(), piece, sizeof(piece) - sizeof(wchar_t), &written, nullptr);
    }
}

}  // namespace

void PrintCostBreakdown() {
    static NamedMutex mutex;
    static OrvikUtils::CriticalSection section;
    section.Initialize();
    const Probe probes[] = {
        {"named mutex: wait + release", [](const std::wstring&) { mutex.Pass(); }},
        {"RegOpenKeyExW of a missing key",
         [](const std::wstring&) {
             OrvikUtils::UniqueKey key;
             ::RegOpenKeyExW(HKEY_CURRENT_USER, kMissingKey, 0, KEY_READ, key.put());
         }},
        {"critical section: enter + leave (uncontended)",
         [](const std::wstring&) { const auto hold = section.Enter(); }},
        {"QueryPerformanceCounter",
         [](const std::wstring&) {
             LARGE_INTEGER now;
             ::QueryPerformanceCounter(&now);
         }},
        {"GetTickCount", [](const std::wstring&) { ::GetTickCount(); }},
        {"heap text of 20 characters (std::wstring)",
         [](const std::wstring&) { std::wstring text(L"KavrelFax::WriteBulk"); }},
        {"open, seek to end, 1 write, close", [](const std::wstring& file) { AppendOnce(file, 1, false); }},
        {"open, seek to end, ask position, 1 write, close",
         [](const std::wstring& file) { AppendOnce(file, 1, true); }},
        {"open, seek to end, ask position, 3 writes, close",
         [](const std::wstring& file) { AppendOnce(file, 3, true); }},
        {"localtime + date and time through wcsftime",
         [](const std::wstring&) {
             std::time_t now = std::time(nullptr);
             const std::tm* local = std::localtime(&now);
             wchar_t text[64];
             if (local) {
                 std::wcsftime(text, 64, L"%Y/%m/%d ", local);
                 std::wcsftime(text, 64, L"%H:%M:%S ", local);
             }
         }},
        {"GetLocalTime",
         [](const std::wstring&) {
             SYSTEMTIME local;
             ::GetLocalTime(&local);
         }},
        {"localtime (C runtime)",
         [](const std::wstring&) {
             std::time_t now = std::time(nullptr);
             (void)std::localtime(&now);
         }},
        {"OutputDebugStringW (no debugger)", [](const std::wstring&) { ::OutputDebugStringW(L"bench\r\n"); }},
    };
    const std::wstring file = TempPath(L"trelwin_bench_breakdown.log");
    for (const Probe& probe : probes) PrintProbe(probe, file);
    ::DeleteFileW(file.c_str());
}

}  // namespace Bench
