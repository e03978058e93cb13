// Named blocks of page-file-backed shared memory, one named mutex each. Every
// library copy that computes the same name attaches to the same content: the first
// one constructs it in place, the last one out destroys it. The names carry the
// process id, so a block never leaves its process.
#pragma once
#include <windows.h>

#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "logging/ModuleBaseName.h"
#include "utils/Handles.h"

namespace OrvikLogging {

// Every wait on a block's mutex lasts this long and is not retried.
constexpr DWORD kBlockWaitMs = 50;

inline constexpr wchar_t kRegValuesWord[] = L"RegValues";
constexpr uint32_t kRegValuesBlockSize = 164;
inline constexpr wchar_t kExtMonitorWord[] = L"ExtMonitor";
constexpr uint32_t kExtMonitorBlockSize = 80;

// The base of every block content: how many library copies are attached.
struct CSharedMemBlockBase {
    int32_t attachCount = 0;
};

// "<module base name>[<pid>]<word>" followed by "Lock" or "MappedFile".
std::wstring MakeBlockNameBase(const wchar_t* word);
inline constexpr wchar_t kBlockMutexSuffix[] = L"Lock";
inline constexpr wchar_t kBlockMappingSuffix[] = L"MappedFile";

// What a block's Lock gives: its content with the block's mutex held, until the hold ends
// (or reset); empty when the wait failed or the block has no content.
template <typename Content>
class CBlockHold {
public:
    CBlockHold() = default;
    // The acquisition the hold gives back; `held` tells the block a hold is alive.
    CBlockHold(Content* content, OrvikUtils::MutexHold mutex, bool& held)
        : m_content(content), m_mutex(std::move(mutex)), m_held(&held) {
        held = true;
    }
    // A Lock inside a live hold of the same block: the content, under that hold's acquisition.
    explicit CBlockHold(Content* content) : m_content(content) {}
    CBlockHold(CBlockHold&& other) noexcept
        : m_content(std::exchange(other.m_content, nullptr)),
          m_mutex(std::move(other.m_mutex)),
          m_held(std::exchange(other.m_held, nullptr)) {}
    CBlockHold(const CBlockHold&) = delete;
    CBlockHold& operator=(const CBlockHold&) = delete;
    CBlockHold& operator=(CBlockHold&&) = delete;
    ~CBlockHold() { reset(); }

    void reset() {
        m_content = nullptr;
        m_mutex.reset();
        if (m_held) *std::exchange(m_held, nullptr) = false;
    }
    Content* get() const { return m_content; }
    Content* operator->() const { return m_content; }
    Content& operator*() const { return *m_content; }
    explicit operator bool() const { return m_content != nullptr; }

private:
    Content* m_content = nullptr;
    OrvikUtils::MutexHold m_mutex;
    bool* m_held = nullptr;
};

// The module's handle on one block (lives in the module, not in shared memory).
template <typename Content, const wchar_t* Word, uint32_t Size>
class CSharedMemBlock {
    static_assert(sizeof(Content) <= Size, "content must fit its block");

public:
    CSharedMemBlock() = default;
    CSharedMemBlock(const CSharedMemBlock&) = delete;
    CSharedMemBlock& operator=(const CSharedMemBlock&) = delete;

    // Attaches to the block, making and constructing it when it is new. Returns the
    // content, or null when the mutex was not had within the wait or the memory
    // could not be mapped. Throws std::bad_alloc while the names are made.
    Content* Attach() {
        if (!m_mutex) {
            std::wstring base = MakeBlockNameBase(Word);
            m_mutex.reset(::CreateMutexW(nullptr, FALSE, (base + kBlockMutexSuffix).c_str()));
            m_mappingName = base + kBlockMappingSuffix;
        }
        const OrvikUtils::MutexHold hold = OrvikUtils::WaitForMutex(m_mutex.get(), kBlockWaitMs);
        if (!hold) return nullptr;
        m_mapping.reset(
            ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, Size, m_mappingName.c_str()));
        if (!m_mapping) return nullptr;
        bool isNew = ::GetLastError() != ERROR_ALREADY_EXISTS;
        m_view.reset(::MapViewOfFile(m_mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, Size));
        if (!m_view) return nullptr;
        Content* content = isNew ? new (m_view.get()) Content() : View();
        content->attachCount += 1;
        return content;
    }

    // The content with the mutex held, for as long as the hold lives. A Lock while a hold of
    // this block is alive does not wait again; the first hold gives the mutex back.
    [[nodiscard]] CBlockHold<Content> Lock() {
        if (m_held) return CBlockHold<Content>(View());
        OrvikUtils::MutexHold mutex = OrvikUtils::WaitForMutex(m_mutex.get(), kBlockWaitMs);
        if (!mutex || !View()) return CBlockHold<Content>();
        return CBlockHold<Content>(View(), std::move(mutex), m_held);
    }

    // Counts this module out; the last one out destroys the content in place. With
    // the mutex not had, the count stays and the block outlives this module.
    void Detach() {
        if (!m_view) return;
        {
            const OrvikUtils::MutexHold hold = OrvikUtils::WaitForMutex(m_mutex.get(), kBlockWaitMs);
            if (!hold) return;
            Content* content = View();
            content->attachCount -= 1;
            // A qualified call runs this copy's own destructor: the table address kept in
            // the block belongs to the copy that created it, which may be unloaded by now.
            if (content->attachCount == 0) content->Content::~Content();
            m_view.reset();
        }
        m_mapping.reset();
    }

    void CloseMutex() { m_mutex.reset(); }

    Content* View() const { return static_cast<Content*>(m_view.get()); }

private:
    bool m_held = false;  // a hold of Lock is alive
    OrvikUtils::UniqueHandle m_mapping;
    OrvikUtils::UniqueHandle m_mutex;
    OrvikUtils::UniqueView m_view;
    std::wstring m_mappingName;
};

}  // namespace OrvikLogging
