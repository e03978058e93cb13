// What this module's enable tests last answered, kept while nothing can have changed the
// answer: a line then costs only the module's lock, not a wait on the settings block's
// mutex. The answer of an enable test and the settings record that governs the line depend
// only on the records in the block, and the records change only in a registry poll; a poll
// happens only inside an enable test once the poll interval has passed since the block's
// poll stamp. So a remembered answer holds while
//  - the interval has not passed since the stamp the deciding test saw (the test would not
//    poll either, and a poll of this module forgets every answer), and
//  - no other library copy is attached to the block (its polls would change the records
//    and the stamp without this module knowing).
// The module's lock already keeps every other user of this copy out of the block, so the
// mutex's wait decides nothing then: it fails only when something outside the library holds
// the mutex by name, and a remembered acceptance writes the line that failed wait would drop.
// Used with the module's lock held.
#pragma once
#include <cstddef>
#include <cstdint>

#include "logging/Settings.h"

namespace OrvikLogging {

// An enable test's answer: whether the line is wanted, and the record that governs it.
struct CVerdict {
    bool enabled = false;
    CSettingsRecord* governing = nullptr;
};

class CVerdictMemo {
public:
    // After an enable test, with the block still locked: `pollStamp` and `pollIntervalMs` as
    // the test left them.
    void Remember(const wchar_t* sourceName, uint32_t flags, const CVerdict& verdict, uint32_t pollStamp,
                  uint32_t pollIntervalMs) {
        if (!m_valid || pollStamp != m_pollStamp || pollIntervalMs != m_pollIntervalMs) {
            m_count = 0;
            m_pollStamp = pollStamp;
            m_pollIntervalMs = pollIntervalMs;
            m_valid = true;
        }
        if (Find(sourceName, flags)) return;
        Entry& entry = m_entries[m_count < kEntries ? m_count++ : m_replaced++ % kEntries];
        entry = Entry{sourceName, flags, verdict};
    }
    // Called by every registry poll.
    void Forget() { m_valid = false; }

    // The answer an enable test of these flags from this source would surely give at the tick
    // count `now`; false when it cannot be sure. `attachedCopies` is the block's attach count,
    // read without its mutex.
    bool Recall(const wchar_t* sourceName, uint32_t flags, int32_t attachedCopies, uint32_t now,
                CVerdict& verdict) const {
        if (!m_valid || attachedCopies != 1) return false;
        // Unsigned arithmetic, as the poll's own test: the wrap of the tick count is harmless.
        if (now - m_pollStamp > m_pollIntervalMs) return false;
        const Entry* entry = Find(sourceName, flags);
        if (!entry) return false;
        verdict = entry->verdict;
        return true;
    }

private:
    static constexpr size_t kEntries = 8;
    struct Entry {
        const wchar_t* sourceName;  // the tag's name, which lives as long as the module
        uint32_t flags;
        CVerdict verdict;  // its record lives in the block, unchanged until a poll
    };
    const Entry* Find(const wchar_t* sourceName, uint32_t flags) const {
        for (size_t i = 0; i < m_count; ++i) {
            if (m_entries[i].sourceName == sourceName && m_entries[i].flags == flags) return &m_entries[i];
        }
        return nullptr;
    }

    Entry m_entries[kEntries] = {};
    size_t m_count = 0;
    size_t m_replaced = 0;
    uint32_t m_pollStamp = 0;
    uint32_t m_pollIntervalMs = 0;
    bool m_valid = false;
};

}  // namespace OrvikLogging
