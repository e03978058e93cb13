// The lines of one log file on their way in, shared by every copy of this library in the
// session, in any process and any module: a named page-file-backed ring of fixed slots.
// A copy whose lines are ready puts them into a slot and waits; whichever copy holds the
// file's mutex writes every waiting slot in one open of the file and wakes the slots'
// owners (SharedCommit.h). So a file shared by many processes costs one mutex pass and one
// open for many lines, not one of each per line.
//
// A slot goes Free -> Filling (its owner copies the text) -> Ready (published) -> Writing
// (a writer took it) -> Written or Failed (the writer's open failed: the lines are handed
// back) -> Free (its owner has read the outcome). Only the copy holding the file's mutex
// moves a slot out of Ready, by interlocked exchange; its owner may take it back while it
// is Ready. Memory is bounded: a full ring, or lines too long for a slot, keep the path
// without it.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "logging/LayoutPin.h"
#include "utils/Handles.h"

namespace OrvikLogging {

constexpr uint32_t kRingSlots = 128;
// Text characters a slot holds: the slot is one 4 KB page.
constexpr uint32_t kRingSlotChars = 2032;

enum CRingSlotState : LONG {
    kSlotFree = 0,
    kSlotFilling = 1,
    kSlotReady = 2,
    kSlotWriting = 3,
    kSlotWritten = 4,
    kSlotFailed = 5,
};

// Laid out alike by every copy (the mapping's name carries the layout's number).
struct CRingSlot {
    volatile LONG state;
    DWORD ownerProcess;      // for freeing the slots of a process that ended
    volatile LONG sequence;  // the order of publishing: the order in the file
    DWORD openError;         // Failed: why the writer could not open the file
    DWORD writeStart;        // Writing: the file's end when the writer began this slot's write
    DWORD endOffset;         // Written: the file's end just after this slot's text
    DWORD chars;
    DWORD writeOpen;  // Writing, once begun: the number of the file's open it began in; kJudgedInFile
                      // once the next open found its text in the file
    wchar_t text[kRingSlotChars];
};
ORVIK_PIN_OFFSET(CRingSlot, text, 32);
static_assert(sizeof(CRingSlot) == 4096, "a slot is one page");

struct CRingContent {
    volatile LONG nextSequence;
    // The file's appending opens by every copy, counted (CLineRing::NoteOpen), and the number
    // of the last one closed (CLineRing::NoteClose).
    volatile LONG lastOpen;
    volatile LONG lastClosed;
    // The copies that have the ring open: every copy that writes the file, from before its
    // first line (SharedFiles.h). A copy that ended without closing it stays counted.
    volatile LONG attachedCopies;
    LONG spare[1020];
    CRingSlot slots[kRingSlots];
};
ORVIK_PIN_OFFSET(CRingContent, slots, 4096);

// One log file's ring as this copy sees it: the mapped view and the slots' wake events
// (auto-reset, one per slot, set by the writer that finished the slot). Not thread-safe:
// used with the module's writer's turn held.
class CLineRing {
public:
    CLineRing() = default;
    ~CLineRing() { Close(); }
    CLineRing(const CLineRing&) = delete;
    CLineRing& operator=(const CLineRing&) = delete;

    // Maps the ring named by the file's hash digits (SharedFiles.h) and counts this copy in;
    // false when it cannot.
    bool Open(const std::wstring& fileDigits);
    // Counts this copy out and unmaps the ring.
    void Close();
    bool IsOpen() const { return m_content != nullptr; }
    // No other copy has the ring open: nobody else writes the file through this library.
    bool Alone() const;

    // A free slot, Filling and owned by this process; kRingSlots when there is none (slots
    // of processes that have ended are freed first).
    uint32_t Reserve();
    // Appends to a Filling slot's text; false when it does not fit.
    bool Append(uint32_t slot, const std::wstring& text);
    // Filling -> Ready, in the ring's order.
    void Publish(uint32_t slot);
    LONG State(uint32_t slot) const;
    const CRingSlot& Slot(uint32_t slot) const { return m_content->slots[slot]; }
    // Ready -> Free, while no writer has it; false when one took it.
    bool Withdraw(uint32_t slot);
    // The owner's end of a slot, whatever state it was left in.
    void Free(uint32_t slot);

    // For the writer, with the file's mutex: the Ready slots, and those a writer that ended
    // mid-batch left Writing, in the ring's order; returns how many.
    uint32_t CollectWaiting(uint32_t (&order)[kRingSlots]) const;
    // Ready -> Writing, before the writer opens the file, so that the owner waits for the
    // open's outcome; a slot left Writing by a writer that ended is taken over. False when
    // its owner took it back.
    bool Take(uint32_t slot);
    // Every copy that appends to the file calls this just after its open, with the file's end
    // `openedEnd`, while its exclusive open keeps every other writer out: the open gets the
    // next number, and every slot whose write began in the open just before is judged once,
    // now that nothing else can have reached the file since: its text is in the file when the
    // file goes on past it (each text goes in one write at its `writeStart`). A slot begun in
    // an earlier open was judged by the open after it; one whose next open went uncounted (a
    // copy without the ring) is judged not in, so it is written again rather than lost.
    // Returns this open's number.
    DWORD NoteOpen(uint32_t openedEnd);
    // Just after the close of the open numbered `openNumber`.
    void NoteClose(DWORD openNumber);
    // A copy has the file open now (or ended with it open): a sharing violation then comes from
    // one of this library's writers, which closes it soon, not from another program.
    bool CopyHasFileOpen() const;
    // Whether a slot taken over reached the file before its writer ended, as the open after
    // that writer's judged it.
    bool AlreadyIn(uint32_t slot) const;
    // Just before a slot's write in the open numbered `openNumber`: it starts at the file's
    // end `fileEnd`.
    void BeginWrite(uint32_t slot, uint32_t fileEnd, DWORD openNumber);
    void MarkWritten(uint32_t slot, uint32_t endOffset);
    void MarkFailed(uint32_t slot, DWORD openError);
    // The event its owner waits on (made when first needed; null when it cannot be).
    HANDLE WakeOf(uint32_t slot);
    void Wake(uint32_t slot);

private:
    void FreeSlotsOfEndedProcesses();

    OrvikUtils::UniqueHandle m_mapping;
    OrvikUtils::UniqueView m_view;
    CRingContent* m_content = nullptr;
    std::wstring m_digits;
    OrvikUtils::UniqueHandle m_wakes[kRingSlots];
    uint32_t m_nextProbe = 0;
};

}  // namespace OrvikLogging
