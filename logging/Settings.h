// Line flags, option bits, and the two records that govern log lines:
// the settings record and the log-file record.
#pragma once
#include <cstdint>
#include <string>

namespace OrvikLogging {

// Line flags: the kind of a line. The same bits form a settings record's category mask.
constexpr uint32_t LOGF_LEVEL_MASK = 0x0000000F;
constexpr uint32_t LOGF_INFO = 0x00000010;
constexpr uint32_t LOGF_EX = 0x00000020;
constexpr uint32_t LOGF_WN = 0x00000040;
constexpr uint32_t LOGF_HASH = 0x00000080;
constexpr uint32_t LOGF_ST = 0x00000100;
constexpr uint32_t LOGF_DB = 0x00000200;
constexpr uint32_t LOGF_ENTRY = 0x00000400;
constexpr uint32_t LOGF_EXIT = 0x00000800;
constexpr uint32_t LOGF_MODULE_MASK = 0x0000F000;
constexpr uint32_t LOGF_CREATE_MODULE_KEY = 0x01000000;
constexpr uint32_t LOGF_LK = 0x02000000;
constexpr uint32_t LOGF_IP = 0x04000000;
constexpr uint32_t LOGF_DEBUGGER = 0x08000000;
constexpr uint32_t LOGF_ERROR_TEXT = 0x20000000;
constexpr uint32_t LOGF_HEADER = 0x40000000;

// Options word (LogOptions).
constexpr uint32_t LOGO_SIZE_LIMIT_KB = 0x0000FFFF;
constexpr uint32_t LOGO_OVERWRITE = 0x00010000;
constexpr uint32_t LOGO_UNIQUE_NAME = 0x00020000;
constexpr uint32_t LOGO_DEBUGGER = 0x00080000;
constexpr uint32_t LOGO_LIST_MODULES = 0x00100000;
constexpr uint32_t LOGO_INDENT = 0x00200000;
constexpr uint32_t LOGO_DURATION = 0x00400000;
constexpr uint32_t LOGO_COMPACT_TIME = 0x00800000;
constexpr uint32_t LOGO_DATE = 0x01000000;
constexpr uint32_t LOGO_TIME = 0x02000000;
constexpr uint32_t LOGO_PROCESS_ID = 0x04000000;
constexpr uint32_t LOGO_THREAD_ID = 0x08000000;
constexpr uint32_t LOGO_ELAPSED = 0x10000000;
constexpr uint32_t LOGO_COUNTER = 0x20000000;

// Where a file made fresh for the move-on mode (LOGO_OVERWRITE | LOGO_UNIQUE_NAME with
// a size limit) stands. Its header block and module list are not held to the limit,
// and the line that caused its preparation goes in whatever they used of it; without
// that, a limit smaller than the header ended every fresh file before any line.
enum class CFreshFileStage : uint8_t { kNone, kHeader, kOwesLine };

// The state of one log file; shared by every settings record that names the file.
struct CLogFileRecord {
    bool pending = true;       // the writer still has to prepare the file
    std::wstring path;         // configured name first, then the resolved full path
    uint32_t size = 0;         // bytes, as last seen by this writer
    std::wstring indentation;  // two blanks per open trace scope under LOGO_INDENT
    // The configured name (expanded, lower-cased) the record is found by, also after
    // the writer replaced `path` by the resolved one; without it every poll would
    // make a new record and prepare the file again.
    std::wstring configuredName;
    CFreshFileStage freshFile = CFreshFileStage::kNone;
};

// What governs a line. Always copied whole.
struct CSettingsRecord {
    uint32_t keyTimeLow = 0;  // last-write time of the key this record was read from
    uint32_t keyTimeHigh = 0;
    uint32_t detailLevel = 0;           // LogInfoDetailLevel
    uint32_t categoryMask = 0;          // LogCategories, the four level bits always set once read
    uint32_t options = 0;               // LogOptions
    CLogFileRecord* logFile = nullptr;  // not owned: the block's log-file list owns it
    bool pending = true;                // stands in for logFile->pending when there is no log file
};

}  // namespace OrvikLogging
