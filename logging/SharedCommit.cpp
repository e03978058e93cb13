#include "logging/SharedCommit.h"

#include <climits>

#include "logging/LogFileSink.h"
#include "utils/ScopeExit.h"

namespace OrvikLogging {

namespace {

DWORD RemainingMs(DWORD deadline) {
    // Signed difference: the tick count may wrap inside the wait.
    const LONG left = static_cast<LONG>(deadline - ::GetTickCount());
    return left > 0 ? static_cast<DWORD>(left) : 0;
}

bool FillSlot(CLineRing& ring, uint32_t slot, const CWaitingLine* first, const CWaitingLine* last) {
    for (const CWaitingLine* line = first; line != last; ++line) {
        if (!ring.Append(slot, line->text)) return false;
    }
    return true;
}

// The file's end after a slot's text: a failed write counts no bytes and is not repeated.
uint32_t WriteSlot(HANDLE file, const CRingSlot& slot, uint32_t fileEnd) {
    DWORD written = 0;
    if (slot.chars == 0 || !::WriteFile(file, slot.text, slot.chars * sizeof(wchar_t), &written, nullptr))
        return fileEnd;
    return written > UINT32_MAX - fileEnd ? UINT32_MAX : fileEnd + written;
}

}  // namespace

uint32_t WriteWaitingSlots(CLineRing& ring, const wchar_t* path, uint32_t (&finished)[kRingSlots]) {
    uint32_t waiting[kRingSlots];
    const uint32_t count = ring.CollectWaiting(waiting);
    uint32_t taken = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (ring.Take(waiting[i])) finished[taken++] = waiting[i];
    }
    if (taken == 0) return 0;
    CCountedFile file(&ring, path);
    if (!file) {
        // Handed back: each owner queues its lines and reports the failure itself.
        const DWORD openError = ::GetLastError();
        for (uint32_t i = 0; i < taken; ++i) ring.MarkFailed(finished[i], openError);
        return taken;
    }
    uint32_t ends[kRingSlots];
    uint32_t fileEnd = file.OpenedEnd();
    for (uint32_t i = 0; i < taken; ++i) {
        const CRingSlot& slot = ring.Slot(finished[i]);
        if (ring.AlreadyIn(finished[i])) {
            ends[i] = slot.writeStart + slot.chars * sizeof(wchar_t);
            continue;
        }
        ring.BeginWrite(finished[i], fileEnd, file.Number());
        fileEnd = WriteSlot(file.get(), slot, fileEnd);
        ends[i] = fileEnd;
    }
    // Closed before any owner returns, so that its lines are in a file others can open.
    file.Close();
    for (uint32_t i = 0; i < taken; ++i) ring.MarkWritten(finished[i], ends[i]);
    return taken;
}

namespace {

// With the file's mutex just had: writes the waiting slots, gives the mutex back, then wakes
// the owners, so the next writer's batch need not wait for the wakes.
void WriteAsMutexHolder(CLineRing& ring, HANDLE heldMutex, const wchar_t* path, uint32_t ownSlot) {
    uint32_t finished[kRingSlots];
    uint32_t count = 0;
    {
        const OrvikUtils::MutexHold hold(heldMutex);
        count = WriteWaitingSlots(ring, path, finished);
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (finished[i] != ownSlot) ring.Wake(finished[i]);
    }
}

}  // namespace

CSharedResult CommitThroughRing(const CSharedFile& shared, const wchar_t* path, const CWaitingLine* first,
                                const CWaitingLine* last) {
    if (!shared.ring || !shared.mutex) return CSharedResult();
    CLineRing& ring = *shared.ring;
    const uint32_t slot = ring.Reserve();
    if (slot == kRingSlots) return CSharedResult();
    // The slot is its owner's until it returns: freed whatever the outcome.
    const OrvikUtils::ScopeExit freeSlot([&] { ring.Free(slot); });
    HANDLE wake = ring.WakeOf(slot);
    if (!wake || !FillSlot(ring, slot, first, last)) return CSharedResult();
    ring.Publish(slot);

    // As long as the mutex's own wait: then the lines go without the ring.
    DWORD deadline = ::GetTickCount() + kFileMutexWaitMs;
    for (;;) {
        const LONG state = ring.State(slot);
        if (state == kSlotWritten) return CSharedResult{CSharedOutcome::kWritten, ring.Slot(slot).endOffset, 0};
        if (state == kSlotFailed) return CSharedResult{CSharedOutcome::kHandedBack, 0, ring.Slot(slot).openError};
        HANDLE waits[] = {wake, shared.mutex};
        const DWORD result = ::WaitForMultipleObjects(2, waits, FALSE, RemainingMs(deadline));
        if (result == WAIT_OBJECT_0) continue;
        if (result == WAIT_OBJECT_0 + 1 || result == WAIT_ABANDONED_0 + 1) {
            // An abandoned mutex is had like a free one; slots its holder left Writing are
            // finished by this writer.
            WriteAsMutexHolder(ring, shared.mutex, path, slot);
            continue;
        }
        if (ring.Withdraw(slot)) return CSharedResult{CSharedOutcome::kNoMutex, 0, 0};
        // A writer has the lines: it marks them soon, or, if it ended, its mutex comes free.
        deadline = ::GetTickCount() + kFileMutexWaitMs;
        if (result == WAIT_FAILED) ::Sleep(kOpenRetryStepMs);
    }
}

}  // namespace OrvikLogging
