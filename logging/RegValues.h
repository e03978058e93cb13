// The content of the "RegValues" block: the executable's name, the spare
// indentation, the poll stamp, the per-source-file settings and the log-file
// records. Every offset is shared by all library copies attached to the block.
#pragma once
#include <cstdint>

#include "logging/BlockText.h"
#include "logging/HeapArray.h"
#include "logging/LayoutPin.h"
#include "logging/Settings.h"
#include "logging/SharedMemBlock.h"

namespace OrvikLogging {

// One entry of the source-file map: the lower-cased subkey name and its record.
struct CSourceFileEntry {
    CBlockText name;
    CSettingsRecord* settings = nullptr;  // owned by the map
};

// Ordered map from a lower-cased source-file name to its settings record, kept as a
// sorted array of entry addresses in the process heap.
class CSourceFileMap {
public:
    CSourceFileMap() = default;
    CSourceFileMap(const CSourceFileMap&) = delete;
    CSourceFileMap& operator=(const CSourceFileMap&) = delete;

    // The record stored under exactly this name, or null.
    CSettingsRecord* Find(const wchar_t* name, size_t length) const;
    // Stores the record under the name; an entry of the same name gets the new record
    // (the old one is not deleted: callers store the record they re-read). Throws
    // std::bad_alloc, the map then unchanged.
    void Store(const wchar_t* name, size_t length, CSettingsRecord* settings);
    // Deletes every record in name order, then the entries; keeps the storage.
    void DeleteAll();

    size_t size() const { return m_entries.size(); }
    const CSourceFileEntry& operator[](size_t index) const { return *m_entries[index]; }

private:
    // Index of the first entry whose name is not less than the given one.
    size_t LowerBound(const wchar_t* name, size_t length) const;

    CHeapArray<CSourceFileEntry*> m_entries;
};

struct CRegValues : CSharedMemBlockBase {
    // Constructed in place by the block's creator.
    CRegValues();
    // Run in place by the last copy to detach: records first, then the texts.
    ~CRegValues();
    CRegValues(const CRegValues&) = delete;
    CRegValues& operator=(const CRegValues&) = delete;

    CBlockText executableFileName;  // with extension, without folder
    CBlockText spareIndentation;    // used when the default record has no log file
    uint32_t pollStamp = 0;         // GetTickCount of the last registry poll
    CSourceFileMap sourceFiles;
    uint32_t unused76 = 0;
    CHeapArray<CLogFileRecord*> logFiles;  // owned, in the order they were made
    uint32_t unused92 = 0;
    uint32_t reserved96 = 0;
    uint8_t reserved100 = 0;
    uint8_t unused101[3] = {};
    CBlockText reserved104;
    CBlockText reserved132;
    uint32_t reserved160 = 0;
};

static_assert(sizeof(CRegValues) == kRegValuesBlockSize, "RegValues block is 164 bytes");
ORVIK_PIN_OFFSET(CRegValues, attachCount, 0)
ORVIK_PIN_OFFSET(CRegValues, executableFileName, 4)
ORVIK_PIN_OFFSET(CRegValues, spareIndentation, 32)
ORVIK_PIN_OFFSET(CRegValues, pollStamp, 60)
ORVIK_PIN_OFFSET(CRegValues, sourceFiles, 64)
ORVIK_PIN_OFFSET(CRegValues, logFiles, 80)
ORVIK_PIN_OFFSET(CRegValues, reserved96, 96)
ORVIK_PIN_OFFSET(CRegValues, reserved100, 100)
ORVIK_PIN_OFFSET(CRegValues, reserved104, 104)
ORVIK_PIN_OFFSET(CRegValues, reserved132, 132)
ORVIK_PIN_OFFSET(CRegValues, reserved160, 160)
static_assert(sizeof(CSourceFileMap) == 12, "map object is 12 bytes");

}  // namespace OrvikLogging
