// Lines on their way into their files, for threads of one module. A logging call makes its
// line under the module's lock and hands the file work to the module's writer: it adds the
// complete line to the waiting lines, leaves the module's lock, and waits until its line is
// through. Whichever waiting call finds nobody writing takes the writer's turn and writes
// every waiting line, in the order they were made, opening each file once for all of its
// lines; when it is done, every call whose line went with it returns at once. So the module's
// lock does not span the file's mutex, open, writes and close, and threads share one open.
//
// Locks: the module's lock, then the writer's turn, then the list lock or the turn's lock
// (each held only for a few instructions, never both; the turn's lock also while a thread
// waits for the turn or its lines). Nothing asks for the module's lock with the writer's turn
// held. The waiting lines have a lock of their own, so that a line handed over under the
// module's lock never queues behind the waiters a finished batch wakes all at once. The
// writer's state (WriterState.h) is reached only through the turn.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "logging/Settings.h"
#include "utils/ThreadSafety.h"
#include "logging/WaitingLine.h"
#include "logging/WriterState.h"
#include "utils/Handles.h"

namespace OrvikLogging {

class CGroupCommit;

// The writer's turn, held by one thread at a time (again by the thread that has it), given
// back when the hold ends; empty when none was taken.
class CWriterTurn {
public:
    CWriterTurn() = default;
    explicit CWriterTurn(CGroupCommit* commit) : m_commit(commit) {}
    CWriterTurn(CWriterTurn&& other) noexcept : m_commit(std::exchange(other.m_commit, nullptr)) {}
    CWriterTurn(const CWriterTurn&) = delete;
    CWriterTurn& operator=(const CWriterTurn&) = delete;
    CWriterTurn& operator=(CWriterTurn&&) = delete;
    inline ~CWriterTurn();
    explicit operator bool() const { return m_commit != nullptr; }
    // The writer's state, for the life of the turn; only for a turn that was taken.
    inline CWriterState& State() const;

private:
    CGroupCommit* m_commit = nullptr;
};

class CGroupCommit {
public:
    CGroupCommit() {
        m_list.Initialize();
        m_turn.Initialize();
    }
    CGroupCommit(const CGroupCommit&) = delete;
    CGroupCommit& operator=(const CGroupCommit&) = delete;

    // With the module's lock held: the line waits for the writer; its ticket goes into the
    // logging call's ticket.
    void Add(CLogFileRecord* record, std::wstring text, CLineTicket& ticket) {
        const OrvikUtils::CriticalSectionScope list(m_list);
        m_waiting.push_back(CWaitingLine{record, std::move(text)});
        ticket.last = ++m_lastAdded;
    }

    // The writer's turn, waited for. Everything the writer touches (the records' sizes and
    // the writer's state) is used only while it is held.
    [[nodiscard]] CWriterTurn HoldWriter() {
        const OrvikUtils::CriticalSectionScope turn(m_turn);
        const DWORD self = ::GetCurrentThreadId();
        if (m_writer != self) {
            while (m_writer != 0) m_changed.Sleep(m_turn, turn);
            m_writer = self;
        }
        ++m_depth;
        return CWriterTurn(this);
    }

    // Without the module's lock: waits until the ticket's lines are through, or until nobody
    // writes; the turn is then this thread's, to write the waiting lines (empty when they
    // are through).
    [[nodiscard]] CWriterTurn AwaitLines(uint64_t ticket) {
        const OrvikUtils::CriticalSectionScope turn(m_turn);
        for (;;) {
            if (ticket <= m_written) return CWriterTurn();
            if (m_writer == 0) break;
            m_changed.Sleep(m_turn, turn);
        }
        m_writer = ::GetCurrentThreadId();
        m_depth = 1;
        return CWriterTurn(this);
    }

    // With the writer's turn: takes every waiting line, in order, into the writer's batch
    // (emptied first); returns the ticket of the last one.
    uint64_t TakeWaiting(const CWriterTurn& writer) {
        std::vector<CWaitingLine>& batch = writer.State().batch;
        batch.clear();
        const OrvikUtils::CriticalSectionScope list(m_list);
        batch.swap(m_waiting);
        return m_lastAdded;
    }
    // With the writer's turn: every line up to this ticket is through.
    void MarkWritten(const CWriterTurn&, uint64_t ticket) {
        const OrvikUtils::CriticalSectionScope turn(m_turn);
        m_written = ticket;
    }

private:
    friend class CWriterTurn;
    void ReleaseWriter() {
        const OrvikUtils::CriticalSectionScope turn(m_turn);
        if (--m_depth > 0) return;
        m_writer = 0;
        // Those whose lines went in return; one of the others takes the turn.
        m_changed.WakeAll();
    }

    OrvikUtils::CriticalSection m_list;       // the waiting lines
    std::vector<CWaitingLine> m_waiting ORVIK_GUARDED_BY(m_list);
    uint64_t m_lastAdded ORVIK_GUARDED_BY(m_list) = 0;
    OrvikUtils::CriticalSection m_turn;       // the writer's turn and how far lines are through
    OrvikUtils::ConditionVariable m_changed;  // the turn given back, lines through; slept on under m_turn
    uint64_t m_written ORVIK_GUARDED_BY(m_turn) = 0;
    DWORD m_writer ORVIK_GUARDED_BY(m_turn) = 0;  // the thread with the writer's turn
    unsigned m_depth ORVIK_GUARDED_BY(m_turn) = 0;  // its holds
    CWriterState m_state;                     // under the writer's turn, reached through it
};

CWriterTurn::~CWriterTurn() {
    if (m_commit) m_commit->ReleaseWriter();
}

CWriterState& CWriterTurn::State() const { return m_commit->m_state; }

}  // namespace OrvikLogging
