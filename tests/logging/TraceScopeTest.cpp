// Trace scopes and the logging entry points on a log module of the test's own, with
// settings from the registry and the log file read back.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bulk/TraceLines.h"
#include "logging/EntryPoints.h"
#include "logging/LogFunction.h"
#include "logging/LogModule.h"
#include "logging/RegistryConfig.h"
#include "logging/Settings.h"
#include "tests/logging/NamedObjects.h"
#include "tests/support/DebugOutputCapture.h"
#include "tests/support/ProgramFile.h"
#include "tests/support/TraceTestSupport.h"
#include "utils/FaultTranslator.h"
#include "utils/Win32Exception.h"

using namespace OrvikLogging;
// The scopes here stand in for the exports' and carry their line numbers.
using namespace KavrelFax;
using TraceTests::CModuleSettingsKey;
using TraceTests::Contains;
using TraceTests::CountLinesWith;
using TraceTests::CTempLogFile;
using TrelwinTest::CDebugOutputCapture;

namespace {

// Passed by hand to each Initialize call that has a module, and also handed out as the library's
// tag at the end of the file.
OrvikLogging::CLogSourceFile g_tag(L"C:\\work\\TraceScopeTest");

// With these categories a plain scope gives one entry and one exit line, which the line counts
// below rely on. Tests that need a line refused set a smaller mask.
constexpr uint32_t kTraceCategories = LOGF_ENTRY | LOGF_EXIT | LOGF_INFO | LOGF_IP | LOGF_ERROR_TEXT;

// Valid only while a test is running, which includes the construction of its fixture.
std::string CurrentTestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// One module per test, so that its first line polls the registry afresh.
class TraceScope : public ::testing::Test {
public:
    // The members are initialised in the order of their declaration, so m_moduleName has to stay
    // first: the settings key and the log file take their names from it.
    TraceScope()
        : m_moduleName(CurrentTestName()),
          m_settings(std::wstring(m_moduleName.begin(), m_moduleName.end())),
          m_log(L"trace-" + std::wstring(m_moduleName.begin(), m_moduleName.end())) {
        m_settings.SetString(kLogFileNameValue, m_log.Path());
        m_settings.SetDword(kCategoriesValue, kTraceCategories);
        m_settings.SetDword(kDetailLevelValue, 0);
    }
    // Call this before the first line is written, because that line is what makes the module read
    // its settings.
    void SetOptions(uint32_t options) { m_settings.SetDword(kOptionsValue, options); }
    // The module is made on first use, so a test can still change its settings beforehand.
    CLogModule& Module() {
        if (!m_module) m_module = std::make_unique<CLogModule>(m_moduleName.c_str());
        return *m_module;
    }
    // Opens a scope on the test's module, as the standard constructor does on the library's.
    void Open(CLogFunction& scope, const wchar_t* name, uint32_t line, uint32_t resultCode = 0,
              bool unhandled = false) {
        scope.Initialize(&Module(), &g_tag, name, line, resultCode, unhandled);
    }
    std::vector<std::wstring> Lines() const { return m_log.Lines(); }
    std::string m_moduleName;
    CModuleSettingsKey m_settings;
    CTempLogFile m_log;
    // Declared last, so it is destroyed first, while the settings key and the log file still
    // exist.
    std::unique_ptr<CLogModule> m_module;
};

// Widens character by character, which is right for plain ASCII such as test names but does not
// decode UTF-8.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// A module with a settings key and a log file of its own, for one row of a table: each
// row's first line reads its own settings.
struct RowModule {
    RowModule(const std::string& name, uint32_t categories, uint32_t options, uint32_t detailLevel = 0)
        : settings(Wide(name)), log(L"trace-" + Wide(name)) {
        settings.SetString(kLogFileNameValue, log.Path());
        settings.SetDword(kCategoriesValue, categories);
        settings.SetDword(kOptionsValue, options);
        settings.SetDword(kDetailLevelValue, detailLevel);
        // Made after the settings are stored, so they are in place when the first line reads them.
        module = std::make_unique<CLogModule>(name.c_str());
    }
    CModuleSettingsKey settings;
    CTempLogFile log;
    std::unique_ptr<CLogModule> module;
};

// One reserved, never committed page: any access to it faults.
const wchar_t* UnmappedText() {
    // Reserving the page keeps the address from being given to another allocation, which an
    // invented pointer could not promise. The static makes one reservation serve for the whole
    // run.
    static void* page = ::VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS);
    return static_cast<const wchar_t*>(page);
}

// Being volatile, it forces the quotient to be stored, so the division cannot be dropped as
// unused.
volatile int g_sink;
// cppcheck-suppress zerodiv ; dividing by zero is the fault these tests raise
__attribute__((noipa)) void DivideBy(volatile int divisor) { g_sink = 100 / divisor; }

bool EndsWith(const std::wstring& text, const std::wstring& end) {
    // The length is compared first, because the subtraction would wrap around for a text shorter
    // than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool StartsWith(const std::wstring& text, const std::wstring& start) {
    return text.compare(0, start.size(), start) == 0;
}

TEST_F(TraceScope, EntryAndExitLinesWithAndWithoutDuration) {
    struct Case {
        uint32_t options;
        bool duration;
    } cases[] = {{LOGO_COUNTER | LOGO_DURATION, true}, {LOGO_COUNTER, false}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.options);
        RowModule own(m_moduleName + (row.duration ? "Dur" : "NoDur"), kTraceCategories, row.options);
        {
            CLogFunction scope(L"KavrelFax::OpenBulk",
                               kOpenBulkTraceLine);  // the program's library module is none: no lines
            scope.Initialize(own.module.get(), &g_tag, L"KavrelFax::OpenBulk", kOpenBulkTraceLine, 0, false);
        }
        std::vector<std::wstring> lines = own.log.Lines();
        ASSERT_EQ(lines.size(), 2u);
        // The counter column comes first; then the line number, six blanks for none.
        EXPECT_TRUE(EndsWith(lines[0], L" 0016: (->) KavrelFax::OpenBulk")) << lines[0];
        if (row.duration) {
            EXPECT_TRUE(Contains(lines[1], L"       (<-) KavrelFax::OpenBulk (Dur: ")) << lines[1];
            EXPECT_TRUE(EndsWith(lines[1], L" us) ")) << lines[1];
        } else {
            EXPECT_TRUE(EndsWith(lines[1], L"       (<-) KavrelFax::OpenBulk")) << lines[1];
        }
    }
}

// Gives an entry line, the text and, on return, an exit line, less whatever the mask refuses.
__attribute__((noipa)) void InnerTracedCall(TraceScope& test) {
    CLogFunction inner(L"", 0);
    test.Open(inner, L"Channel::Close", kCloseBulkTraceLine);
    inner.Trace(LOGF_INFO, 0, L"closing", true);
}

TEST_F(TraceScope, NestedScopesStandOneStepDeeper) {
    SetOptions(LOGO_INDENT);
    {
        CLogFunction outer(L"", 0);
        Open(outer, L"Channel::Open", kOpenBulkTraceLine);
        InnerTracedCall(*this);
    }
    std::vector<std::wstring> lines = Lines();
    std::vector<std::wstring> expected = {L"(->) Channel::Open", L"(->)   Channel::Close", L"(I0)     closing",
                                          L"(<-)   Channel::Close", L"(<-) Channel::Open"};
    EXPECT_EQ(lines, expected);
}

// The module is its block's only copy: once its enable test has answered a line, nothing
// but a program outside the library can hold the block's mutex, and such a holder costs
// the module no line.
TEST_F(TraceScope, AnsweredLinesAreWrittenWhileSomethingElseHoldsTheBlocksMutex) {
    constexpr uint32_t kCalls = 2;
    for (uint32_t call = 1; call <= kCalls; ++call) {
        std::unique_ptr<LoggingTests::CMutexHolder> holder;
        if (call > 1) {
            holder = std::make_unique<LoggingTests::CMutexHolder>(
                LoggingTests::BlockObjectName(TrelwinTest::ProgramBaseName(), kRegValuesWord, L"Lock"));
        }
        CLogFunction scope(L"", 0);
        Open(scope, L"Held::Block", call);
    }
    const std::vector<std::wstring> lines = Lines();
    EXPECT_EQ(kCalls, CountLinesWith(lines, L"(->) Held::Block"));
    EXPECT_EQ(kCalls, CountLinesWith(lines, L"(<-) Held::Block"));
}

TEST_F(TraceScope, EntryLinesRefusedByTheMaskMoveNoIndentation) {
    // Without entry lines nothing steps in, so the exit lines must not step out either, or the
    // depth would fall below its start. The three lines therefore stand at the same column.
    m_settings.SetDword(kCategoriesValue, LOGF_EXIT | LOGF_INFO);
    SetOptions(LOGO_INDENT);
    {
        CLogFunction outer(L"", 0);
        Open(outer, L"Channel::Open", kOpenBulkTraceLine);
        InnerTracedCall(*this);
    }
    std::vector<std::wstring> expected = {L"(I0) closing", L"(<-) Channel::Close", L"(<-) Channel::Open"};
    EXPECT_EQ(Lines(), expected);
}

TEST_F(TraceScope, KeepsTheLastErrorAlsoWhenTheLineCreatesTheFile) {
    SetOptions(LOGO_DURATION);
    // Makes sure that the first line really has to create the file, a step whose system calls
    // could change the last error.
    ASSERT_EQ(::GetFileAttributesW(m_log.Path().c_str()), INVALID_FILE_ATTRIBUTES);
    // Makes the module before the error is set, so that its construction cannot disturb the value
    // under test.
    Module();
    ::SetLastError(5);
    {
        CLogFunction scope(L"", 0);
        Open(scope, L"Channel::Open", kOpenBulkTraceLine);
        EXPECT_EQ(::GetLastError(), 5u);
        CLogFunction formatted(L"", 0);
        formatted.Initialize(&Module(), &g_tag, L"Channel::Write", kWriteBulkTraceLine, 0, false, L"%d bytes", 12);
        EXPECT_EQ(::GetLastError(), 5u);
        ::SetLastError(87);
    }
    // The value 87 was set just before both scopes ended, so it has to outlive two exit lines.
    EXPECT_EQ(::GetLastError(), 87u);
    // Two scopes with an entry and an exit line each.
    EXPECT_EQ(Lines().size(), 4u);
}

TEST_F(TraceScope, ExitTextTellsTheExceptionState) {
    struct Case {
        bool unhandled;
        bool handled;
        const wchar_t* ending;
    } cases[] = {{true, false, L"A::F(*unhandled exception*) "},
                 {false, true, L"A::F(handled exception) "},
                 {false, false, L"A::F"}};
    for (const Case& row : cases) {
        {
            CLogFunction scope(L"", 0);
            Open(scope, L"A::F", 1, 0, row.unhandled);
            if (row.handled) scope.MarkHandledException();
        }
        // The rows share one module and one log file, so only the newest line belongs to the
        // current row.
        EXPECT_EQ(Lines().back(), std::wstring(L"(<-) ") + row.ending);
    }
}

__attribute__((noipa)) void TracedCallThatFaults(TraceScope& test) {
    CLogFunction scope(L"", 0);
    test.Open(scope, L"Channel::Read", kReadBulkTraceLine);
    // Control does not come back from here: the fault unwinds through scope, whose destructor
    // writes the exit line while the exception is still alive.
    DivideBy(0);
}

TEST_F(TraceScope, ScopeEndingWhileAFaultUnwindsSaysSo) {
    SetOptions(LOGO_DURATION);
    int32_t before = OrvikUtils::LiveWin32ExceptionCount();
    bool caught = false;
    {
        // Must be in place before the fault, as the handler below catches a C++ exception and not
        // a raw processor fault.
        OrvikUtils::CSeTranslatorScope translator;
        try {
            TracedCallThatFaults(*this);
        } catch (const OrvikUtils::CWin32Exception& fault) {
            caught = std::wstring(fault.GetDescription()) == L"Division by zero";
        }
    }
    EXPECT_TRUE(caught);
    // The exception object is destroyed when the handler ends. One left over would mark the exit
    // lines of later scopes as pending.
    EXPECT_EQ(OrvikUtils::LiveWin32ExceptionCount(), before);
    std::vector<std::wstring> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(StartsWith(lines[1], L"(<-) Channel::Read   *** UNHANDLED EXCEPTION PENDING *** (Dur: ")) << lines[1];
}

__attribute__((noipa)) void TracedCallOnAnotherThread(TraceScope& test) {
    std::thread other([&test] {
        CLogFunction scope(L"", 0);
        test.Open(scope, L"Channel::Flush", kFlushBulkTraceLine);
    });
    // Joining here fixes the order of the lines and keeps test, and any exception held by the
    // caller, alive while the thread uses them.
    other.join();
}

TEST_F(TraceScope, FaultHeldOnOneThreadShowsInExitLinesOfOthers) {
    // A filled-in record is enough to make the exception object; no fault is raised in this test.
    EXCEPTION_RECORD record{};
    record.ExceptionCode = EXCEPTION_INT_DIVIDE_BY_ZERO;
    {
        const OrvikUtils::CWin32Exception held(record);
        TracedCallOnAnotherThread(*this);
    }
    TracedCallOnAnotherThread(*this);
    // The note depends on whether an exception object is alive anywhere in the program, not on the
    // thread that made it. The first call runs while held exists, the second after its end.
    std::vector<std::wstring> expected = {L"(->) Channel::Flush",
                                          L"(<-) Channel::Flush   *** UNHANDLED EXCEPTION PENDING ***",
                                          L"(->) Channel::Flush", L"(<-) Channel::Flush"};
    EXPECT_EQ(Lines(), expected);
}

TEST_F(TraceScope, FailedFunctionGetsAnErrorLine) {
    struct Case {
        uint32_t categories;
        // Without LOGF_ERROR_TEXT the error line is still written, but it loses its (**) mark.
        const wchar_t* errorLineStart;
    } cases[] = {{kTraceCategories, L"(**) [Err: 0x00000005] "},
                 {kTraceCategories & ~LOGF_ERROR_TEXT, L"[Err: 0x00000005] "}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.categories);
        RowModule own(m_moduleName + std::to_string(row.categories), row.categories, 0);
        {
            CLogFunction scope(L"", 0);
            scope.Initialize(own.module.get(), &g_tag, L"Channel::Open", kOpenBulkTraceLine, 5, false);
        }
        std::vector<std::wstring> lines = own.log.Lines();
        // Entry, exit and then the error line, which comes last because the result code 5 is
        // reported when the scope ends.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1], L"(<-) Channel::Open");
        EXPECT_TRUE(StartsWith(lines[2], row.errorLineStart)) << lines[2];
    }
}

TEST_F(TraceScope, TextWaitsUntilALineIsEmitted) {
    {
        CLogFunction scope(L"", 0);
        Open(scope, L"A::F", 1);
        // The last argument tells whether the line is complete. With false the text is kept in the
        // scope, and the next call adds to it.
        scope.Trace(LOGF_INFO, 0, L"first ", false);
        scope.Trace(LOGF_INFO, 0, L"second", true);
    }
    std::vector<std::wstring> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], L"(I0) first second");
}

TEST_F(TraceScope, InformationLinesAboveTheDetailLevelAreDropped) {
    struct Case {
        uint32_t detailLevel;
        // A line is kept when its level is not above the limit: level 3 is dropped at limit 2 and
        // kept at limit 3, while level 2 passes both times.
        size_t levelThreeLines;
    } cases[] = {{2, 0}, {3, 1}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.detailLevel);
        RowModule own(m_moduleName + std::to_string(row.detailLevel), kTraceCategories, 0, row.detailLevel);
        {
            CLogFunction scope(L"", 0);
            scope.Initialize(own.module.get(), &g_tag, L"A::F", 1, 0, false);
            // The level is carried in the low bits of the category value and shows up in the
            // line's mark, here as (I3).
            scope.Trace(LOGF_INFO | 3, 0, L"level three", true);
            scope.Trace(LOGF_INFO | 2, 0, L"level two", true);
        }
        std::vector<std::wstring> lines = own.log.Lines();
        EXPECT_EQ(CountLinesWith(lines, L"level three"), row.levelThreeLines);
        EXPECT_EQ(CountLinesWith(lines, L"(I3) level three"), row.levelThreeLines);
        EXPECT_EQ(CountLinesWith(lines, L"(I2) level two"), 1u);
    }
}

TEST_F(TraceScope, FormattedParametersAreWrittenInFull) {
    // Long enough to show that the formatted text is not cut at a small fixed size.
    const std::wstring longText(600, L'x');
    {
        CLogFunction scope(L"", 0);
        scope.Initialize(&Module(), &g_tag, L"Channel::Write", kWriteBulkTraceLine, 0, false, L"%s=%d, %s", L"count", 3,
                         longText.c_str());
        CLogFunction plain(L"", 0);
        plain.Initialize(&Module(), &g_tag, L"Channel::Flush", kFlushBulkTraceLine, 0, false, L"no parameters");
    }
    std::vector<std::wstring> lines = Lines();
    EXPECT_EQ(CountLinesWith(lines, L"Channel::Write, count=3, " + longText), 1u);
    EXPECT_EQ(CountLinesWith(lines, L"Channel::Flush, no parameters"), 1u);
}

TEST_F(TraceScope, RefusedParameterLineLeavesNothingForTheExitLine) {
    // Only exit lines are wanted. The parameters belong to the refused entry line and must go with
    // it, or "12 bytes" would turn up in the exit line.
    m_settings.SetDword(kCategoriesValue, LOGF_EXIT);
    {
        CLogFunction scope(L"", 0);
        scope.Initialize(&Module(), &g_tag, L"Channel::Write", kWriteBulkTraceLine, 0, false, L"%d bytes", 12);
    }
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"(<-) Channel::Write"});
}

TEST_F(TraceScope, ModuleNotReadyWritesNothing) {
    // Set before the scope is opened, so neither entry nor exit line may appear although the
    // settings ask for both.
    Module().ready = false;
    {
        CLogFunction scope(L"", 0);
        Open(scope, L"A::F", 1);
    }
    EXPECT_TRUE(Lines().empty());
}

struct FaultCase {
    const char* name;
    // Makes the one call that faults, on a scope that is already open.
    std::function<void(CLogFunction&, CLogModule&)> log;
    const wchar_t* intro;
};

TEST_F(TraceScope, FaultWhileALineIsBuiltIsReportedAndTheCallerGoesOn) {
    const FaultCase cases[] = {
        {"plain text", [](CLogFunction& scope, CLogModule&) { scope.Trace(LOGF_INFO, 0, UnmappedText(), true); },
         L"Exception Exit: InternalLogSimpleString ("},
        {"formatted text",
         [](CLogFunction& scope, CLogModule& module) {
             scope.Initialize(&module, &g_tag, L"A::G", 2, 0, false, L"%s", UnmappedText());
         },
         L"Exception Exit: InternalLogFormattedString ("},
    };
    for (const FaultCase& row : cases) {
        SCOPED_TRACE(row.name);
        // A new capture for each row, so that an intro found below cannot come from the row
        // before.
        CDebugOutputCapture debugger;
        Module();
        ::SetLastError(5);
        {
            CLogFunction scope(L"", 0);
            Open(scope, L"A::F", 1);
            // Leaves unfinished text in the scope, to show that the fault discards it instead of
            // letting it run into the next line.
            scope.Trace(LOGF_INFO, 0, L"lost with the faulting line ", false);
            row.log(scope, Module());
            scope.Trace(LOGF_INFO, 0, L"still logging", true);
        }
        EXPECT_EQ(::GetLastError(), 5u);
        // A fault object left alive would put the pending note on later exit lines.
        EXPECT_EQ(OrvikUtils::LiveWin32ExceptionCount(), 0);
        std::vector<std::wstring> pieces = debugger.Strings();
        auto intro = std::find(pieces.begin(), pieces.end(), row.intro);
        ASSERT_NE(intro, pieces.end()) << debugger.Text();
        // The intro, the description and the closing piece are read by index below, so three
        // pieces must be there.
        ASSERT_GE(pieces.end() - intro, 3);
        EXPECT_EQ(intro[1], L"Access violation");
        EXPECT_EQ(intro[2], L")\r\n");
        // The line in progress went with the fault: nothing of it reaches the next line.
        const std::vector<std::wstring> lines = Lines();
        ASSERT_GE(lines.size(), 2u);
        // The scope's exit line is the last one, so the text written after the fault is next to
        // last. Counting from the end also works for the second row, which adds to the same file.
        EXPECT_EQ(lines[lines.size() - 2], L"(I0) still logging");
        EXPECT_EQ(CountLinesWith(lines, L"lost with"), 0u);
    }
}

TEST(SplitFunctionName, Examples) {
    // Too long for the split, which keeps 255 characters: "N::" and 252 of the c's remain, so the
    // real function name is lost and N is taken as the class. Text inside angle brackets does not
    // use up that room, as the last row shows.
    const std::wstring longClass(300, L'c');
    // The last "::" outside angle brackets separates class and function, and template arguments
    // are removed. "A::B::C" gives class B and display name "B::C"; the colons in "Box<a::b>::Put"
    // are skipped, which gives "Box::Put".
    struct Case {
        std::wstring name;
        std::wstring className;
        std::wstring displayName;
    } cases[] = {
        {L"KavrelFax::OpenBulk", L"KavrelFax", L"KavrelFax::OpenBulk"},
        {L"A::B::C", L"B", L"B::C"},
        {L"Outer::Box<int>::Put", L"Box", L"Box::Put"},
        {L"Box<a::b>::Put", L"Box", L"Box::Put"},
        {L"Map<Key<a::b>, c::d>::Find", L"Map", L"Map::Find"},
        {L"Reset", L"", L"Reset"},
        {L"::Reset", L"", L"Reset"},
        {L":Reset", L"", L""},
        // A third colon leaves no class part between the last two boundaries.
        {L"A:::B", L"", L":B"},
        {L"N::" + longClass + L"::Put", L"N", L"N::" + longClass.substr(0, 252)},
        {L"<" + longClass + L">A::B", L"A", L"A::B"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.name.begin(), row.name.begin() + std::min<size_t>(row.name.size(), 40)));
        // The filler shows that both results are overwritten even when they come out empty.
        std::wstring className = L"?", displayName = L"?";
        SplitFunctionName(row.name.c_str(), className, displayName);
        EXPECT_EQ(className, row.className);
        EXPECT_EQ(displayName, row.displayName);
    }
}

TEST(SplitFunctionName, DisplayNameFallsBackToTheWholeName) {
    CLogFunction scope(L"", 0);
    // The name is split even without a module. ":Reset" gives an empty display name, and so the
    // scope shows the name as it was passed.
    scope.Initialize(nullptr, nullptr, L":Reset", 1, 0, false);
    EXPECT_STREQ(scope.GetDisplayName(), L":Reset");
    EXPECT_EQ(scope.ClassName(), L"");
}

TEST(LogSourceFile, NameIsTheLowerCasedFileName) {
    // The name starts after the last backslash, but one at the very start stays part of it, and a
    // forward slash does not separate. The accented capital is left as it is, so lower-casing does
    // not reach beyond plain letters here.
    struct Case {
        const wchar_t* path;
        const wchar_t* name;
    } cases[] = {{L"C:\\work\\FaxCompIO", L"faxcompio"},
                 {L"\\FaxCompIO", L"\\faxcompio"},
                 {L"C:\\work\\", L""},
                 {L"a/B", L"a/b"},
                 {L"Caf\u00C9", L"caf\u00C9"}};
    for (const Case& row : cases) {
        CLogSourceFile tag(row.path);
        EXPECT_EQ(tag.Name(), row.name);
    }
}

}  // namespace

// This program has no library module of its own: standard scopes write nothing.
OrvikLogging::CLogModule* const OrvikLogging::g_pLogModule = nullptr;
OrvikLogging::CLogSourceFile* OrvikLogging::LibrarySourceFile() { return &g_tag; }
