#include "logging/LineRing.h"

#include <cstring>

namespace OrvikLogging {

namespace {

// The number after "Lines" is the layout's: a copy with another layout meets another ring.
inline constexpr wchar_t kRingPrefix[] = L"Local\\TrelwinLogFileLines2-";
inline constexpr wchar_t kWakePrefix[] = L"Local\\TrelwinLogFileWake2-";

// An interlocked read of a field other copies write: what was written before it is seen with it.
LONG ReadShared(const volatile LONG& field) {
    return ::InterlockedCompareExchange(const_cast<volatile LONG*>(&field), 0, 0);
}

LONG ReadState(const CRingSlot& slot) { return ReadShared(slot.state); }

bool MoveState(CRingSlot& slot, LONG from, LONG to) {
    return ::InterlockedCompareExchange(&slot.state, to, from) == from;
}

// The ring's order: sequences compared by signed difference, so they may wrap. Read interlocked,
// for a slot's owner may withdraw it and publish it again while a writer sorts.
bool PublishedBefore(const CRingSlot& a, const CRingSlot& b) {
    const DWORD first = static_cast<DWORD>(ReadShared(a.sequence)), second = static_cast<DWORD>(ReadShared(b.sequence));
    return static_cast<LONG>(first - second) < 0;
}

bool ProcessHasEnded(DWORD processId) {
    OrvikUtils::UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, processId));
    if (!process) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    return ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

// A taken slot's start before its write began.
constexpr DWORD kNotBegun = 0xFFFFFFFFu;
// A begun slot's open once its text was found in the file; no open has this number.
constexpr DWORD kJudgedInFile = 0;

DWORD OpenBefore(DWORD openNumber) { return openNumber - 1 == kJudgedInFile ? openNumber - 2 : openNumber - 1; }

uint32_t TextBytes(const CRingSlot& slot) { return slot.chars * static_cast<uint32_t>(sizeof(wchar_t)); }

}  // namespace

bool CLineRing::Open(const std::wstring& fileDigits) {
    Close();
    const std::wstring name = kRingPrefix + fileDigits;
    m_mapping.reset(
        ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(CRingContent), name.c_str()));
    if (!m_mapping) return false;
    m_view.reset(::MapViewOfFile(m_mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(CRingContent)));
    if (!m_view) {
        m_mapping.reset();
        return false;
    }
    // A new mapping is zeroed: every slot Free.
    m_content = static_cast<CRingContent*>(m_view.get());
    ::InterlockedIncrement(&m_content->attachedCopies);
    m_digits = fileDigits;
    m_nextProbe = ::GetCurrentProcessId() % kRingSlots;
    return true;
}

void CLineRing::Close() {
    for (OrvikUtils::UniqueHandle& wake : m_wakes) wake.reset();
    if (m_content) ::InterlockedDecrement(&m_content->attachedCopies);
    m_content = nullptr;
    m_view.reset();
    m_mapping.reset();
    m_digits.clear();
}

uint32_t CLineRing::Reserve() {
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t probe = 0; probe < kRingSlots; ++probe) {
            const uint32_t index = (m_nextProbe + probe) % kRingSlots;
            CRingSlot& slot = m_content->slots[index];
            if (!MoveState(slot, kSlotFree, kSlotFilling)) continue;
            slot.ownerProcess = ::GetCurrentProcessId();
            slot.chars = 0;
            // Not begun before it is published, so that no open judges a write of its last use.
            slot.writeStart = kNotBegun;
            m_nextProbe = (index + 1) % kRingSlots;
            return index;
        }
        if (pass == 0) FreeSlotsOfEndedProcesses();
    }
    return kRingSlots;
}

bool CLineRing::Append(uint32_t index, const std::wstring& text) {
    CRingSlot& slot = m_content->slots[index];
    if (text.size() > kRingSlotChars - slot.chars) return false;
    std::memcpy(slot.text + slot.chars, text.data(), text.size() * sizeof(wchar_t));
    slot.chars += static_cast<DWORD>(text.size());
    return true;
}

void CLineRing::Publish(uint32_t index) {
    CRingSlot& slot = m_content->slots[index];
    ::InterlockedExchange(&slot.sequence, ::InterlockedIncrement(&m_content->nextSequence));
    ::InterlockedExchange(&slot.state, kSlotReady);
}

bool CLineRing::Alone() const { return ReadShared(m_content->attachedCopies) == 1; }

LONG CLineRing::State(uint32_t index) const { return ReadState(m_content->slots[index]); }

bool CLineRing::Withdraw(uint32_t index) { return MoveState(m_content->slots[index], kSlotReady, kSlotFilling); }

void CLineRing::Free(uint32_t index) {
    CRingSlot& slot = m_content->slots[index];
    // A slot a writer holds stays its until it is marked; its process frees it when it ends.
    for (LONG state : {kSlotFilling, kSlotReady, kSlotWritten, kSlotFailed}) {
        if (MoveState(slot, state, kSlotFree)) return;
    }
}

uint32_t CLineRing::CollectWaiting(uint32_t (&order)[kRingSlots]) const {
    uint32_t count = 0;
    for (uint32_t index = 0; index < kRingSlots; ++index) {
        const LONG state = ReadState(m_content->slots[index]);
        if (state != kSlotReady && state != kSlotWriting) continue;
        // Insertion in the ring's order: a batch is a few dozen slots at most.
        uint32_t at = count++;
        while (at > 0 && PublishedBefore(m_content->slots[index], m_content->slots[order[at - 1]])) {
            order[at] = order[at - 1];
            --at;
        }
        order[at] = index;
    }
    return count;
}

bool CLineRing::Take(uint32_t index) {
    CRingSlot& slot = m_content->slots[index];
    return MoveState(slot, kSlotReady, kSlotWriting) || ReadState(slot) == kSlotWriting;
}

DWORD CLineRing::NoteOpen(uint32_t openedEnd) {
    DWORD openNumber = static_cast<DWORD>(::InterlockedIncrement(&m_content->lastOpen));
    if (openNumber == kJudgedInFile) openNumber = static_cast<DWORD>(::InterlockedIncrement(&m_content->lastOpen));
    const DWORD previous = OpenBefore(openNumber);
    for (CRingSlot& slot : m_content->slots) {
        if (ReadState(slot) != kSlotWriting || slot.writeStart == kNotBegun || slot.writeOpen == kJudgedInFile)
            continue;
        const bool inFile =
            slot.writeOpen == previous && openedEnd > slot.writeStart && openedEnd - slot.writeStart >= TextBytes(slot);
        if (inFile) {
            slot.writeOpen = kJudgedInFile;
        } else {
            slot.writeStart = kNotBegun;
        }
    }
    return openNumber;
}

void CLineRing::NoteClose(DWORD openNumber) {
    ::InterlockedExchange(&m_content->lastClosed, static_cast<LONG>(openNumber));
}

bool CLineRing::CopyHasFileOpen() const { return ReadShared(m_content->lastOpen) != ReadShared(m_content->lastClosed); }

bool CLineRing::AlreadyIn(uint32_t index) const {
    const CRingSlot& slot = m_content->slots[index];
    return slot.writeStart != kNotBegun && slot.writeOpen == kJudgedInFile;
}

void CLineRing::BeginWrite(uint32_t index, uint32_t fileEnd, DWORD openNumber) {
    CRingSlot& slot = m_content->slots[index];
    slot.writeOpen = openNumber;
    slot.writeStart = fileEnd;
}

void CLineRing::MarkWritten(uint32_t index, uint32_t endOffset) {
    CRingSlot& slot = m_content->slots[index];
    slot.endOffset = endOffset;
    ::InterlockedExchange(&slot.state, kSlotWritten);
}

void CLineRing::MarkFailed(uint32_t index, DWORD openError) {
    CRingSlot& slot = m_content->slots[index];
    slot.openError = openError;
    MoveState(slot, kSlotWriting, kSlotFailed);
}

HANDLE CLineRing::WakeOf(uint32_t index) {
    OrvikUtils::UniqueHandle& wake = m_wakes[index];
    if (!wake) {
        const std::wstring name = kWakePrefix + m_digits + L"-" + std::to_wstring(index);
        wake.reset(::CreateEventW(nullptr, FALSE, FALSE, name.c_str()));
    }
    return wake.get();
}

void CLineRing::Wake(uint32_t index) {
    if (HANDLE wake = WakeOf(index)) ::SetEvent(wake);
}

void CLineRing::FreeSlotsOfEndedProcesses() {
    const DWORD self = ::GetCurrentProcessId();
    for (CRingSlot& slot : m_content->slots) {
        const LONG state = ReadState(slot);
        // Ready slots stay: the next writer still writes the lines of a process that ended.
        if (state != kSlotFilling && state != kSlotWritten && state != kSlotFailed) continue;
        if (slot.ownerProcess == self || !ProcessHasEnded(slot.ownerProcess)) continue;
        MoveState(slot, state, kSlotFree);
    }
}

}  // namespace OrvikLogging
