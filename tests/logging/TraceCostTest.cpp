// What a trace scope costs while nobody wants its lines: no heap allocation at all,
// so that a traced data path stays free of allocations with logging off. Every
// allocation of this program is counted, hence a program of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>

#include "logging/LogFunction.h"
#include "logging/LogModule.h"
#include "logging/RegistryConfig.h"
#include "logging/Settings.h"
#include "tests/support/TraceTestSupport.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t bytes) {
    ++g_allocations;
    if (void* block = ::HeapAlloc(::GetProcessHeap(), 0, bytes ? bytes : 1)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    if (block) ::HeapFree(::GetProcessHeap(), 0, block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

using namespace OrvikLogging;

namespace {

OrvikLogging::CLogSourceFile g_tag(L"C:\\work\\TraceCostTest");

// Names longer than a short text keeps inline, with and without template arguments.
const wchar_t* const kNames[] = {L"KavrelFax::BytesAvailable", L"Outer::Box<Key<a::b>>::Put",
                                 L"NoClassPartAtAllInThisName"};

// A scope as the standard constructor makes it (this program has no library module),
// then, when given one, the same scope on a module.
template <typename Body>
long AllocationsOf(Body body) {
    const long before = g_allocations.load();
    body();
    return g_allocations.load() - before;
}

void TracedCall(CLogModule* module, const wchar_t* name) {
    CLogFunction scope(name, 73);
    if (module) scope.Initialize(module, &g_tag, name, 73, 0, false);
}

TEST(TraceScopeCost, LinesNobodyWantsAllocateNothing) {
    const std::wstring moduleName = L"TraceCostModule";
    TraceTests::CModuleSettingsKey settings(moduleName);
    TraceTests::CTempLogFile log(L"trace-cost");
    settings.SetString(kLogFileNameValue, log.Path());
    settings.SetDword(kCategoriesValue, LOGF_INFO);  // entry and exit lines are refused
    CLogModule refusing("TraceCostModule");
    CLogModule notReady("TraceCostIdleModule");
    notReady.ready = false;
    {
        // The first line polls the registry and prepares the log file.
        CLogFunction warmUp(L"Warm::Up", 1);
        warmUp.Initialize(&refusing, &g_tag, L"Warm::Up", 1, 0, false);
        warmUp.Trace(LOGF_INFO, 0, L"prepares the file", true);
    }
    ASSERT_EQ(log.Lines().size(), 1u);

    struct Case {
        const char* what;
        CLogModule* module;
    } cases[] = {{"no module", nullptr}, {"module not ready", &notReady}, {"lines refused", &refusing}};
    for (const Case& row : cases) {
        for (const wchar_t* name : kNames) {
            SCOPED_TRACE(std::string(row.what) + ", " + std::string(name, name + wcslen(name)));
            EXPECT_EQ(AllocationsOf([&] { TracedCall(row.module, name); }), 0);
        }
    }
    EXPECT_EQ(log.Lines().size(), 1u);
}

}  // namespace

OrvikLogging::CLogModule* const OrvikLogging::g_pLogModule = nullptr;
OrvikLogging::CLogSourceFile* OrvikLogging::LibrarySourceFile() { return &g_tag; }
