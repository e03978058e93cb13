// What this module's enable tests last said no to, kept while nothing can have changed the
// answer: a line that is refused costs then only the module's lock, not a wait on the
// settings block's mutex. The answer of an enable test depends only on the governing
// settings record's category mask, and the records change only in a registry poll; a poll
// happens only inside an enable test once the poll interval has passed since the block's
// poll stamp. So a remembered refusal holds while
//  - the interval has not passed since the stamp the refusing test saw (the test would not
//    poll either, and a poll of this module forgets every refusal), and
//  - no other library copy is attached to the block (its polls would change the records
//    and the stamp without this module knowing).
// A failed wait for the block's mutex gives the same result as a refusal: the line is dropped.
// Used with the module's lock held.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace OrvikLogging {

class CRefusalMemo {
public:
    // After an enable test that refused a line, with the block still locked: `pollStamp`
    // and `pollIntervalMs` as the test left them.
    void Remember(const wchar_t* sourceName, uint32_t flags, DWORD pollStamp, uint32_t pollIntervalMs) {
        if (!m_valid || pollStamp != m_pollStamp || pollIntervalMs != m_pollIntervalMs) {
            m_count = 0;
            m_pollStamp = pollStamp;
            m_pollIntervalMs = pollIntervalMs;
            m_valid = true;
        }
        if (Find(sourceName, flags)) return;
        Entry& entry = m_entries[m_count < kEntries ? m_count++ : m_replaced++ % kEntries];
        entry = Entry{sourceName, flags};
    }
    // Called by every registry poll.
    void Forget() { m_valid = false; }

    // True when an enable test of these flags from this source would surely refuse now.
    // `attachedCopies` is the block's attach count, read without its mutex.
    bool Refuses(const wchar_t* sourceName, uint32_t flags, int32_t attachedCopies) const {
        if (!m_valid || attachedCopies != 1) return false;
        // Unsigned arithmetic, as the poll's own test: the wrap of the tick count is harmless.
        if (::GetTickCount() - m_pollStamp > m_pollIntervalMs) return false;
        return Find(sourceName, flags);
    }

private:
    static constexpr size_t kEntries = 8;
    struct Entry {
        const wchar_t* sourceName;  // the tag's name, which lives as long as the module
        uint32_t flags;
    };
    bool Find(const wchar_t* sourceName, uint32_t flags) const {
        for (size_t i = 0; i < m_count; ++i) {
            if (m_entries[i].sourceName == sourceName && m_entries[i].flags == flags) return true;
        }
        return false;
    }

    Entry m_entries[kEntries] = {};
    size_t m_count = 0;
    size_t m_replaced = 0;
    DWORD m_pollStamp = 0;
    uint32_t m_pollIntervalMs = 0;
    bool m_valid = false;
};

}  // namespace OrvikLogging
