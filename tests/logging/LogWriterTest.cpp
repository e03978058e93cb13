#include "logging/LogWriter.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "DebugOutputCapture.h"
#include "FileHolderProcess.h"
#include "LogFileReader.h"
#include "ProgramFile.h"
#include "ProgramStart.h"
#include "TempFolder.h"
#include "logging/LogModule.h"
#include "logging/Settings.h"
#include "utils/Handles.h"
#include "utils/StringUtils.h"

using namespace OrvikLogging;
using TrelwinTest::BesideProgram;
using TrelwinTest::CDebugOutputCapture;
using TrelwinTest::CFileHolderProcess;
using TrelwinTest::FileExists;
using TrelwinTest::ProgramPath;
using TrelwinTest::ReadFileBytes;
using TrelwinTest::ReadLogText;
using TrelwinTest::SplitLines;

namespace {

constexpr char kModuleName[] = "WriterTestModule";
constexpr wchar_t kSizeLimitMessage[] =
    L"*** FILE SIZE LIMIT REACHED, LOGGING DISABLED FOR WriterTestModule MODULE ***";
constexpr wchar_t kStart[] = L"--- Queued Lines Start ---";
constexpr wchar_t kEnd[] = L"--- Queued Lines End ---";

// Keeps the trailing backslash. For a name without one, npos + 1 wraps to 0 and the result is
// empty.
std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\') + 1); }

// The writer stores resolved paths, so an expected path with short 8.3 parts would not match. The
// API returns 0 on failure and the needed size when the buffer is too small; in both cases the
// path comes back unchanged.
std::wstring LongPath(const std::wstring& path) {
    wchar_t longPath[MAX_PATH] = {};
    DWORD length = ::GetLongPathNameW(path.c_str(), longPath, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(longPath, length) : path;
}

// Returns bare names in the order the file system gives them, so callers must not rely on creation
// order. A missing folder gives an empty list.
std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        // This also drops the "." and ".." entries.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

// UTF-16LE bytes of a text, as the log file must hold them.
std::string Utf16Bytes(const std::wstring& text) {
    std::string bytes;
    for (wchar_t c : text) {
        // Low byte first: L'A', 0x0041, becomes the bytes 41 00.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    return bytes;
}

// A file left by an earlier process.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    // The file is opened without sharing and closed when the function returns, so the writer under
    // test can open it afterwards.
    OrvikUtils::UniqueFile file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    // A failed open stops the chain before WriteFile, and a short write counts as a failure too.
    return file && ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

std::wstring Repeat(wchar_t c, size_t count) { return std::wstring(count, c); }

int64_t MillisecondsSince(const LARGE_INTEGER& start) {
    LARGE_INTEGER now, frequency;
    ::QueryPerformanceCounter(&now);
    ::QueryPerformanceFrequency(&frequency);
    // Multiplying before dividing keeps fractions of a second: 5,000,000 ticks at 10,000,000 per
    // second give 500, where dividing first would give 0.
    return (now.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart;
}

// Gives each test its own folder, a module, and settings that point at one file record. The
// settings start without the header category, a size limit or any other option, and a test adds
// what it needs.
class LogWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        // Parameterized suite and test names contain '/', which Windows would take as a path
        // separator.
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        const std::wstring base = LongPath(TrelwinTest::TempFolder()) + L"trelwin_writer_tests\\";
        ::CreateDirectoryW(base.c_str(), nullptr);
        m_folder = base + std::wstring(name.begin(), name.end()) + L"\\";
        // Clears what an interrupted run may have left, since an old writer.log would be appended
        // to. On a first run the folder is missing and this does nothing.
        RemoveFiles(m_folder);
        ::CreateDirectoryW(m_folder.c_str(), nullptr);
        m_record.path = m_folder + L"writer.log";
        m_settings.logFile = &m_record;
        m_settings.categoryMask = LOGF_LEVEL_MASK;
    }
    void TearDown() override {
        // The files go first because RemoveDirectoryW refuses a folder that is not empty.
        // Subfolders are not handled here, so a test that makes one removes it itself.
        RemoveFiles(m_folder);
        ::RemoveDirectoryW(m_folder.c_str());
    }
    static void RemoveFiles(const std::wstring& folder) {
        for (const std::wstring& name : FilesIn(folder)) ::DeleteFileW((folder + name).c_str());
    }

    // What an entry point does for a line: prepare the file, then emit.
    void Log(const std::wstring& text, uint32_t flags = 0) { Log(m_settings, text, flags); }
    void Log(CSettingsRecord& settings, const std::wstring& text, uint32_t flags = 0) {
        // One hold spans both calls, so no other thread using the module can come between
        // preparing the file and writing the line.
        const auto hold = m_module.lock.Enter();
        // Must precede EmitLine, because it may replace the record's path, write the header and
        // clear the pending flag.
        PrepareLogFile(m_module, settings);
        EmitLine(m_module, settings, flags, 0, text);
    }
    std::wstring FileText() const { return ReadLogText(m_record.path); }

    // Declared before m_record and so destroyed after it. A test that points the module's default
    // settings at m_record therefore sets them back to null before it ends.
    CLogModule m_module{kModuleName};
    CLogFileRecord m_record;
    CSettingsRecord m_settings;
    std::wstring m_folder;
};

TEST_F(LogWriterTest, NoLimitNeverStopsWriting) {
    const std::wstring line = Repeat(L'a', 500);
    for (int i = 0; i < 100; ++i) Log(line);
    // Each line is 500 characters plus CR and LF at two bytes each, 1,004 bytes, so 100 lines make
    // 100,400.
    const uint32_t expectedBytes = 100 * (500 + 2) * 2;
    EXPECT_EQ(ReadFileBytes(m_record.path).size(), expectedBytes);
    EXPECT_EQ(m_record.size, expectedBytes);
}

TEST_F(LogWriterTest, LimitWritesTheCrossingLineWholeThenTheMessageThenNothing) {
    m_settings.options = 1;  // 1,024 bytes
    // 204 bytes a line: the sixth line brings the file from 1,020 to 1,224 bytes.
    for (int i = 0; i < 8; ++i) Log(std::to_wstring(i) + Repeat(L'x', 99));
    std::wstring expected;
    for (int i = 0; i < 6; ++i) expected += std::to_wstring(i) + Repeat(L'x', 99) + L"\r\n";
    expected += kSizeLimitMessage;
    EXPECT_EQ(ReadFileBytes(m_record.path), Utf16Bytes(expected));
    EXPECT_EQ(m_record.size, expected.size() * 2);
}

TEST_F(LogWriterTest, FileAlreadyOverTheLimitGetsNothing) {
    const std::string earlier(2048, 'E');
    ASSERT_TRUE(WriteFileBytes(m_record.path, earlier));
    m_settings.options = 1;
    Log(L"not written");
    Log(L"nor this");
    EXPECT_EQ(ReadFileBytes(m_record.path), earlier);
    // The counted size covers what was written through this record, not the length of the file
    // found, so it stays 0. The limit message is not written either.
    EXPECT_EQ(m_record.size, 0u);
}

TEST_F(LogWriterTest, OverwriteAndUniqueNameMoveToAFreshFileAtTheLimit) {
    // The low bits carry the limit in units of 1,024 bytes and share one number with the option
    // flags, so 4 means 4,096 bytes.
    m_settings.options = LOGO_OVERWRITE | LOGO_UNIQUE_NAME | 4;  // 4,096 bytes
    m_settings.categoryMask |= LOGF_HEADER;
    m_record.path = m_folder + L"fax.log";
    const std::wstring line = Repeat(L'z', 300);
    Log(L"first");
    // Kept because the record's path is replaced when the next file is made. It already differs
    // from fax.log, since the first line caused a unique name to be made.
    const std::wstring firstFile = m_record.path;
    // 4,096 bytes are reached after a dozen lines of 604 bytes; the bound only keeps a fault from hanging.
    for (int i = 0; i < 100 && m_record.path == firstFile && !m_record.pending; ++i) Log(line);
    // Reaching the limit marks the record pending again, and the next line then prepares a fresh
    // file.
    ASSERT_TRUE(m_record.pending);
    Log(L"in the fresh file");

    // The configured name only supplies the first three letters; up to four hexadecimal digits and
    // .tmp follow.
    const std::wregex uniqueName(L"fax[0-9a-f]{1,4}\\.tmp", std::regex::icase);
    const std::vector<std::wstring> files = FilesIn(m_folder);
    ASSERT_EQ(files.size(), 2u);
    for (const std::wstring& name : files) EXPECT_TRUE(std::regex_match(name, uniqueName)) << name;
    ASSERT_NE(m_record.path, firstFile);
    EXPECT_EQ(FolderOf(m_record.path), m_folder);

    const std::wstring first = ReadLogText(firstFile);
    EXPECT_EQ(first.rfind(L"(++) Module File Name: ", 0), 0u);
    EXPECT_EQ(first.substr(first.size() - wcslen(kSizeLimitMessage)), kSizeLimitMessage);
    const std::vector<std::wstring> fresh = SplitLines(ReadLogText(m_record.path));
    // Six header lines and the one text line, with no limit message, as the fresh file is still
    // far below 4,096 bytes.
    ASSERT_EQ(fresh.size(), 7u);
    EXPECT_EQ(fresh[0].rfind(L"(++) Module File Name: ", 0), 0u);
    EXPECT_EQ(fresh[5], L"(++)    Log File Name: <" + m_record.path + L">");
    EXPECT_EQ(fresh[6], L"in the fresh file");
}

// A limit smaller than the header block and module list: each fresh file takes the line
// that caused its preparation, then the message, and the next line moves on again.
TEST_F(LogWriterTest, FreshFileTakesItsLineWhateverTheHeaderUsedOfTheLimit) {
    m_settings.options = LOGO_OVERWRITE | LOGO_UNIQUE_NAME | LOGO_LIST_MODULES | 1;  // 1,024 bytes
    m_settings.categoryMask |= LOGF_HEADER;
    m_record.path = m_folder + L"fax.log";
    const int kLines = 4;
    for (int i = 0; i < kLines; ++i) Log(L"line " + std::to_wstring(i));

    const std::vector<std::wstring> files = FilesIn(m_folder);
    // Each line crosses the limit of the file it opened, so four lines leave four files.
    ASSERT_EQ(files.size(), static_cast<size_t>(kLines));
    std::vector<std::wstring> written;
    for (const std::wstring& name : files) {
        const std::wstring text = ReadLogText(m_folder + name);
        ASSERT_GT(text.size(), wcslen(kSizeLimitMessage)) << name;
        EXPECT_GT(text.size() * 2, 1024u) << "the header and module list alone cross the limit";
        EXPECT_EQ(text.substr(text.size() - wcslen(kSizeLimitMessage)), kSizeLimitMessage) << name;
        // The message is cut off before splitting because it has no line ending of its own. The
        // last element is then the text line.
        const std::vector<std::wstring> lines = SplitLines(text.substr(0, text.size() - wcslen(kSizeLimitMessage)));
        ASSERT_GT(lines.size(), 7u) << name;
        EXPECT_EQ(lines[0].rfind(L"(++) Module File Name: ", 0), 0u) << name;
        EXPECT_EQ(lines[6].rfind(L"(++)    Loaded Module: ", 0), 0u) << name;
        for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(L"(++) ", 0), 0u) << lines[i];
        written.push_back(lines.back());
    }
    // The files are listed by their made-up names, not by age, so the lines are sorted before
    // comparing. Single-digit numbers keep text order and number order the same.
    std::sort(written.begin(), written.end());
    std::vector<std::wstring> expected;
    for (int i = 0; i < kLines; ++i) expected.push_back(L"line " + std::to_wstring(i));
    EXPECT_EQ(written, expected);
    EXPECT_TRUE(m_record.pending) << "the next line moves on to a fifth file";
}

TEST_F(LogWriterTest, FileHeldByAnotherProcessQueuesTheLineUntilItIsFree) {
    CFileHolderProcess holder(m_record.path, 500);
    ASSERT_TRUE(holder.holding());
    CDebugOutputCapture debugger;
    LARGE_INTEGER started;
    ::QueryPerformanceCounter(&started);
    Log(L"while held");
    EXPECT_GE(MillisecondsSince(started), 100);  // retried for the open window first
    EXPECT_EQ(m_module.commit.HoldWriter().State().unwrittenLines.size(), 2u);

    const std::vector<std::wstring> output = debugger.Strings();
    ASSERT_EQ(output.size(), 5u);
    EXPECT_EQ(output[0], L"Unable to open log file:\r\n<");
    EXPECT_EQ(output[1], m_record.path);
    EXPECT_EQ(output[2], L">\r\n");
    EXPECT_EQ(output[3].rfind(L"[Err: 0x00000020] ", 0), 0u) << output[3];
    EXPECT_EQ(output[4], L"\r\n");

    ASSERT_TRUE(holder.WaitForExit());
    Log(L"after release");
    EXPECT_EQ(FileText(), std::wstring(kStart) + L"\r\nwhile held\r\n" + kEnd + L"\r\nafter release\r\n");
    EXPECT_EQ(m_module.commit.HoldWriter().State().unwrittenLines.size(), 0u);
}

TEST_F(LogWriterTest, BareNameWithoutUniqueNameIsMadeInTheCurrentFolder) {
    const std::wstring bareName = L"writer_bare_name.log";
    // A file of the same name beside the executable, which a search-path lookup would find first.
    const std::wstring besideExecutable = BesideProgram(bareName);
    ASSERT_TRUE(WriteFileBytes(besideExecutable, ""));
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    // The current folder belongs to the whole process, so it is put back right after the one Log
    // call, before any check can end the test early.
    ASSERT_TRUE(::SetCurrentDirectoryW(m_folder.c_str()));
    m_record.path = bareName;
    m_settings.categoryMask |= LOGF_HEADER;
    Log(L"here");
    ::SetCurrentDirectoryW(previous);

    const std::wstring expectedPath = m_folder + bareName;
    // The record now holds the full path, so later lines reach the same file even though the
    // current folder has changed back.
    EXPECT_EQ(m_record.path, expectedPath);
    const std::vector<std::wstring> lines = SplitLines(ReadLogText(expectedPath));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[5], L"(++)    Log File Name: <" + expectedPath + L">");
    EXPECT_EQ(lines[6], L"here");
    EXPECT_EQ(ReadFileBytes(besideExecutable), "");
    ::DeleteFileW(besideExecutable.c_str());
}

TEST_F(LogWriterTest, LowerCasedNameIsResolvedToTheStoredSpelling) {
    // The folder exists in mixed case; the configured name arrives lower-cased.
    const std::wstring folder = m_folder + L"MixedCase\\";
    // TearDown deletes only files that lie directly in m_folder, so the test's last two lines
    // remove this subfolder and its file.
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    std::wstring configured = folder + L"writer.log";
    OrvikUtils::MakeLowerCase(configured);
    // If the spelling did not change, the path check below would pass without any resolving.
    ASSERT_NE(configured, folder + L"writer.log");
    m_record.path = configured;
    m_settings.categoryMask |= LOGF_HEADER;
    Log(L"here");

    EXPECT_EQ(m_record.path, folder + L"writer.log");
    const std::vector<std::wstring> lines = SplitLines(ReadLogText(m_record.path));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[5], L"(++)    Log File Name: <" + folder + L"writer.log>");
    ::DeleteFileW(m_record.path.c_str());
    ::RemoveDirectoryW(folder.c_str());
}

TEST_F(LogWriterTest, BareNameWithUniqueNameIsMadeInTheAllUsersDataFolder) {
    wchar_t appData[MAX_PATH] = {};
    ASSERT_EQ(::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData), S_OK);
    m_record.path = L"wrtbare.log";
    m_settings.options = LOGO_UNIQUE_NAME;
    Log(L"unique");
    const std::wstring made = m_record.path;
    // A bare name has no folder to use, so the all-users data folder is taken. That lies outside
    // m_folder, which is why the test deletes the file itself.
    EXPECT_EQ(FolderOf(made), LongPath(appData) + L"\\");
    EXPECT_TRUE(std::regex_match(made.substr(made.find_last_of(L'\\') + 1),
                                 std::wregex(L"wrt[0-9a-f]{1,4}\\.tmp", std::regex::icase)))
        << made;
    EXPECT_EQ(ReadLogText(made), L"unique\r\n");
    ::DeleteFileW(made.c_str());
}

struct EarlierContentCase {
    const char* what;
    uint32_t options;
    bool keepsEarlier;
};

// GoogleTest finds this overload through the argument's type and prints the case's name instead of
// its raw bytes.
void PrintTo(const EarlierContentCase& c, std::ostream* os) { *os << c.what; }

class EarlierContent : public LogWriterTest, public ::testing::WithParamInterface<EarlierContentCase> {};

TEST_P(EarlierContent, IsEmptiedOnlyWithOverwriteBeforeTheHeader) {
    ASSERT_TRUE(WriteFileBytes(m_record.path, Utf16Bytes(L"from an earlier process\r\n")));
    m_settings.options = GetParam().options;
    m_settings.categoryMask |= LOGF_HEADER;
    Log(L"now");
    const std::vector<std::wstring> lines = SplitLines(FileText());
    ASSERT_FALSE(lines.empty());
    // Comparing the two truth values checks both directions: the old line must be there when it is
    // to be kept and gone when it is not.
    EXPECT_EQ(lines[0] == L"from an earlier process", GetParam().keepsEarlier);
    // A kept earlier line moves the header down by one, so the total is 8 lines when appending and
    // 7 when overwriting.
    const size_t header = GetParam().keepsEarlier ? 1 : 0;
    ASSERT_EQ(lines.size(), header + 7);
    EXPECT_EQ(lines[header].rfind(L"(++) Module File Name: ", 0), 0u);
    EXPECT_EQ(lines.back(), L"now");
}

INSTANTIATE_TEST_SUITE_P(Cases, EarlierContent,
                         ::testing::Values(EarlierContentCase{"overwrite", LOGO_OVERWRITE, false},
                                           EarlierContentCase{"append", 0, true}));

TEST_F(LogWriterTest, NoHeaderWithoutTheHeaderCategory) {
    Log(L"only line");
    Log(L"second");
    EXPECT_EQ(FileText(), L"only line\r\nsecond\r\n");
}

TEST_F(LogWriterTest, HeaderIsPreparedOncePerPendingFlag) {
    m_settings.categoryMask |= LOGF_HEADER;
    Log(L"one");
    Log(L"two");
    const std::vector<std::wstring> lines = SplitLines(FileText());
    // Six header lines and two text lines; a header repeated for the second line would make 14.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[6], L"one");
    EXPECT_EQ(lines[7], L"two");
    EXPECT_FALSE(m_record.pending);
}

TEST_F(LogWriterTest, DebuggerFlagWithoutLogFileReachesOnlyTheDebugger) {
    m_settings.logFile = nullptr;
    m_settings.categoryMask |= LOGF_HEADER;
    CDebugOutputCapture debugger;
    Log(L"to the debugger", LOGF_DEBUGGER);
    Log(L"to nobody");
    // Without a log file the header lines have nowhere to go but the debugger option.
    EXPECT_EQ(debugger.Strings(), std::vector<std::wstring>{L"to the debugger\r\n"});
    EXPECT_TRUE(FilesIn(m_folder).empty());
    // The settings count as prepared even though there was no file to open.
    EXPECT_FALSE(m_settings.pending);
}

TEST_F(LogWriterTest, DebuggerOptionCopiesEveryLineAsOneString) {
    m_settings.options = LOGO_DEBUGGER | LOGO_PROCESS_ID;
    m_settings.categoryMask |= LOGF_HEADER;
    CDebugOutputCapture debugger;
    Log(L"copied", LOGF_ENTRY);
    std::vector<std::wstring> expected;
    // The expectation is taken from the file itself, so each file line, header and prefixes
    // included, must reach the debugger as exactly one string with its line ending.
    for (const std::wstring& line : SplitLines(FileText())) expected.push_back(line + L"\r\n");
    EXPECT_EQ(debugger.Strings(), expected);
    // Guards against an empty file matching empty output: six header lines and one text line are
    // required.
    EXPECT_EQ(expected.size(), 7u);
}

struct QueueBoundCase {
    const char* what;
    // Characters without the line ending. It must be at least 8, because the line number takes
    // eight and the rest is computed by an unsigned subtraction.
    size_t lineChars;
    size_t lines;
};

void PrintTo(const QueueBoundCase& c, std::ostream* os) { *os << c.what; }

class QueueBound : public LogWriterTest, public ::testing::WithParamInterface<QueueBoundCase> {};

TEST_P(QueueBound, HoldsWhileTheFileStaysUnavailable) {
    const QueueBoundCase& c = GetParam();
    CLogFileRecord unreachable;
    unreachable.path = m_folder + L"no such folder\\lost.log";
    CSettingsRecord lost = m_settings;
    lost.logFile = &unreachable;
    const std::wstring body = Repeat(L'q', c.lineChars - 8);
    // Thousands of open failures go to the debugger output: taken here, so they never
    // wait on a system-wide listener that another program may have left behind.
    CDebugOutputCapture debugger;
    for (size_t i = 0; i < c.lines; ++i) {
        wchar_t number[16];
        _snwprintf(number, 16, L"%08u", static_cast<unsigned>(i));
        Log(lost, number + body);
    }
    // What the bound lets in: the start marker, then whole lines while both bounds allow.
    const size_t markerChars = wcslen(kStart) + 2;
    const size_t kept =
        std::min((CUnwrittenLines::kMaxChars - markerChars) / (c.lineChars + 2), CUnwrittenLines::kMaxLines - 1);
    ASSERT_LT(kept, c.lines);
    EXPECT_EQ(m_module.commit.HoldWriter().State().unwrittenLines.size(), kept + 1);
    // Every failed open is told, kept or dropped.
    EXPECT_EQ(debugger.Strings().size(), 5 * c.lines);

    Log(L"reachable again");
    const std::vector<std::wstring> lines = SplitLines(FileText());
    ASSERT_EQ(lines.size(), kept + 4);
    EXPECT_EQ(lines.front(), kStart);
    EXPECT_EQ(lines[1].substr(0, 8), L"00000000");
    EXPECT_EQ(lines[kept].substr(0, 8), std::to_wstring(100000000 + kept - 1).substr(1));
    EXPECT_EQ(lines[kept + 1], L"--- Queued Lines Dropped: " + std::to_wstring(c.lines - kept) + L" ---");
    EXPECT_EQ(lines[kept + 2], kEnd);
    EXPECT_EQ(lines.back(), L"reachable again");
    EXPECT_TRUE(m_module.commit.HoldWriter().State().unwrittenLines.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, QueueBound,
                         ::testing::Values(QueueBoundCase{"by count", 20, CUnwrittenLines::kMaxLines + 50},
                                           QueueBoundCase{"by characters", 10000, 150}));

TEST_F(LogWriterTest, SampleLogMatchesTheLayoutByteForByte) {
    m_settings.options = LOGO_PROCESS_ID;
    m_settings.categoryMask |= LOGF_HEADER | LOGF_ENTRY;
    m_module.defaultSettings->logFile = &m_record;  // the module's indentation lives in this record
    m_record.indentation = L"  ";

    Log(L"first line", LOGF_ENTRY);
    {
        CDebugOutputCapture debugger;  // the two open failures
        OrvikUtils::UniqueFile blocker(::CreateFileW(m_record.path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(blocker);
        Log(L"queued one");
        Log(L"queued two", LOGF_ENTRY);
    }
    Log(L"last line");
    m_module.defaultSettings->logFile = nullptr;

    const std::wstring exe = ProgramPath();
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    ASSERT_TRUE(::GetFileAttributesExW(exe.c_str(), GetFileExInfoStandard, &attributes));
    const std::wstring pid = L"[" + std::to_wstring(::GetCurrentProcessId()) + L"] ";
    const std::wstring header = pid + L"(++)   ";
    const std::wstring expected =
        header + L"Module File Name: " + exe + L" (" + std::to_wstring(attributes.nFileSizeLow) + L" bytes)\r\n" +
        header + L"    Command Line: " + ::GetCommandLineW() + L"\r\n" + header +
        L"    File Version: <no version info>\r\n" + header + L"      Process ID: " + pid + L"\r\n" + header +
        L"        Built on: " + m_module.buildStamp + L"\r\n" + header + L"   Log File Name: <" + m_record.path +
        L">\r\n" + pid + L"(->)   first line\r\n" + L"--- Queued Lines Start ---\r\n" + pid + L"  queued one\r\n" +
        pid + L"(->)   queued two\r\n" + L"--- Queued Lines End ---\r\n" + pid + L"  last line\r\n";
    const std::string bytes = ReadFileBytes(m_record.path);
    EXPECT_EQ(bytes, Utf16Bytes(expected));
    EXPECT_EQ(bytes.substr(0, 2), std::string("[\0", 2));  // no byte-order mark
}

TEST_F(LogWriterTest, ModuleListFollowsTheHeader) {
    m_settings.options = LOGO_LIST_MODULES;
    m_settings.categoryMask |= LOGF_HEADER;
    Log(L"after the list");
    const std::vector<std::wstring> lines = SplitLines(FileText());
    ASSERT_GT(lines.size(), 8u);
    const std::wstring label = L"(++)    Loaded Module: ";
    std::vector<std::wstring> listed;
    // The list starts after the six header lines and stops before the last one, which is the
    // logged text.
    for (size_t i = 6; i + 1 < lines.size(); ++i) {
        ASSERT_EQ(lines[i].rfind(label, 0), 0u) << lines[i];
        listed.push_back(lines[i].substr(label.size()));
    }
    EXPECT_EQ(lines.back(), L"after the list");
    ASSERT_LE(listed.size(), kMaxListedModules);
    EXPECT_EQ(listed.front(), ProgramPath());
    bool kernel32 = false;
    for (const std::wstring& path : listed) {
        // A handle for the full path shows that the listed file is really loaded in this process.
        EXPECT_NE(::GetModuleHandleW(path.c_str()), nullptr) << path;
        kernel32 = kernel32 || std::regex_search(path, std::wregex(L"\\\\kernel32\\.dll$", std::regex::icase));
    }
    EXPECT_TRUE(kernel32);
}

TEST_F(LogWriterTest, ElapsedOptionRecordsTheCounterAfterTheLine) {
    m_settings.options = LOGO_ELAPSED;
    ASSERT_EQ(m_module.lastLineCounter, 0);
    LARGE_INTEGER before;
    ::QueryPerformanceCounter(&before);
    Log(L"timed");
    LARGE_INTEGER after;
    ::QueryPerformanceCounter(&after);
    // The stored counter must lie between readings taken just before and just after the call. As
    // it started at 0, the write itself must have set it.
    EXPECT_GE(m_module.lastLineCounter, before.QuadPart);
    EXPECT_LE(m_module.lastLineCounter, after.QuadPart);
}

TEST_F(LogWriterTest, WriteLogLinePutsTheIndentationBetweenPrefixAndText) {
    // The indentation is read from the file record of the module's default settings, not from the
    // settings passed in, so both have to lead to m_record.
    m_module.defaultSettings->logFile = &m_record;
    m_record.indentation = L"    ";
    {
        const auto hold = m_module.lock.Enter();
        WriteLogLine(m_module, m_settings, L"PREFIX ", L"text");
        // Even an empty prefix and text produce the indentation and a line ending. With the first
        // line that makes 17 + 6 = 23 characters, or 46 bytes.
        WriteLogLine(m_module, m_settings, L"", L"");
    }
    m_module.defaultSettings->logFile = nullptr;
    const std::wstring expected = L"PREFIX     text\r\n    \r\n";
    EXPECT_EQ(FileText(), expected);
    EXPECT_EQ(m_record.size, expected.size() * 2);
}

struct FlushCase {
    const char* what;
    bool validHandle;
    size_t unwrittenLines;    // ordinary lines queued after the start marker; 0: nothing queued
    const wchar_t* expected;  // the file afterwards
    // Counts the start marker too, so two lines that could not be written leave 3.
    size_t queueAfter;
};

void PrintTo(const FlushCase& c, std::ostream* os) { *os << c.what; }

class FlushQueued : public LogWriterTest, public ::testing::WithParamInterface<FlushCase> {};

TEST_P(FlushQueued, WritesTheBlockOnlyIntoAnOpenFile) {
    const FlushCase& c = GetParam();
    const CWriterTurn writer = m_module.commit.HoldWriter();
    CUnwrittenLines& queue = writer.State().unwrittenLines;
    if (c.unwrittenLines > 0) queue.PushUnbounded(std::wstring(kStart) + L"\r\n");
    for (size_t i = 0; i < c.unwrittenLines; ++i) queue.Push(L"queued " + std::to_wstring(i) + L"\r\n");
    uint32_t bytes = 0;
    {
        OrvikUtils::UniqueFile file =
            c.validHandle ? OpenLogFileForAppend(m_record.path.c_str()) : OrvikUtils::UniqueFile();
        ASSERT_EQ(static_cast<bool>(file), c.validHandle);
        bytes = FlushQueuedLines(c.validHandle ? file.get() : INVALID_HANDLE_VALUE, m_module);
    }
    EXPECT_EQ(FileText(), c.expected);
    EXPECT_EQ(bytes, wcslen(c.expected) * 2);
    EXPECT_EQ(queue.size(), c.queueAfter);
    queue.Clear();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlushQueued,
    ::testing::Values(FlushCase{"two lines", true, 2,
                                L"--- Queued Lines Start ---\r\nqueued 0\r\nqueued 1\r\n--- Queued Lines End ---\r\n",
                                0},
                      FlushCase{"nothing queued", true, 0, L"", 0},
                      // Without a file to write into, the lines wait on.
                      FlushCase{"invalid handle", false, 2, L"", 3}));

TEST(OpenLogFileForAppend, FailsAtOnceForAMissingFolder) {
    OrvikUtils::UniqueFile file = OpenLogFileForAppend(L"C:\\no_such_folder_for_writer_tests\\x.log");
    EXPECT_FALSE(file);
    // The error code must survive the return of the empty handle, so that a caller can tell a
    // missing folder from a file that is in use.
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
