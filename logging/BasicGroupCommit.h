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
// writer's state is reached only through the turn.
//
// The locks, the wait and the thread's identity come from `Sync`, the writer's state from
// `StateT` (a `batch` of CWaitingLine among what it holds): Win32 ones in the library
// (GroupCommit.h), standard ones where the same code runs natively under ThreadSanitizer.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "logging/WaitingLine.h"
#include "utils/ThreadSafety.h"

namespace OrvikLogging {

template <class Sync, class StateT>
class BasicGroupCommit;

// The writer's turn, held by one thread at a time (again by the thread that has it), given
// back when the hold ends; empty when none was taken.
template <class Sync, class StateT>
class BasicWriterTurn {
public:
    BasicWriterTurn() = default;
    explicit BasicWriterTurn(BasicGroupCommit<Sync, StateT>* commit) : m_commit(commit) {}
    BasicWriterTurn(BasicWriterTurn&& other) noexcept : m_commit(std::exchange(other.m_commit, nullptr)) {}
    BasicWriterTurn(const BasicWriterTurn&) = delete;
    BasicWriterTurn& operator=(const BasicWriterTurn&) = delete;
    BasicWriterTurn& operator=(BasicWriterTurn&&) = delete;
    inline ~BasicWriterTurn();
    explicit operator bool() const { return m_commit != nullptr; }
    // The writer's state, for the life of the turn; only for a turn that was taken.
    inline StateT& State() const;

private:
    BasicGroupCommit<Sync, StateT>* m_commit = nullptr;
};

template <class Sync, class StateT>
class BasicGroupCommit {
public:
    using Turn = BasicWriterTurn<Sync, StateT>;
    BasicGroupCommit() {
        Sync::Prepare(m_list);
        Sync::Prepare(m_turn);
    }
    BasicGroupCommit(const BasicGroupCommit&) = delete;
    BasicGroupCommit& operator=(const BasicGroupCommit&) = delete;

    // With the module's lock held: the line waits for the writer; its ticket goes into the
    // logging call's ticket.
    void Add(CLogFileRecord* record, std::wstring text, CLineTicket& ticket) {
        const typename Sync::Scope list(m_list);
        m_waiting.push_back(CWaitingLine{record, std::move(text)});
        ticket.last = ++m_lastAdded;
    }

    // The writer's turn, waited for. Everything the writer touches (the records' sizes and
    // the writer's state) is used only while it is held.
    [[nodiscard]] Turn HoldWriter() {
        const typename Sync::Scope turn(m_turn);
        const typename Sync::ThreadId self = Sync::CurrentThread();
        if (m_writer != self) {
            while (m_writer != 0) m_changed.Sleep(m_turn, turn);
            m_writer = self;
        }
        ++m_depth;
        return Turn(this);
    }

    // Without the module's lock: waits until the ticket's lines are through, or until nobody
    // writes; the turn is then this thread's, to write the waiting lines (empty when they
    // are through).
    [[nodiscard]] Turn AwaitLines(uint64_t ticket) {
        const typename Sync::Scope turn(m_turn);
        for (;;) {
            if (ticket <= m_written) return Turn();
            if (m_writer == 0) break;
            m_changed.Sleep(m_turn, turn);
        }
        m_writer = Sync::CurrentThread();
        m_depth = 1;
        return Turn(this);
    }

    // With the writer's turn: takes every waiting line, in order, into the writer's batch
    // (emptied first); returns the ticket of the last one.
    uint64_t TakeWaiting(const Turn& writer) {
        std::vector<CWaitingLine>& batch = writer.State().batch;
        batch.clear();
        const typename Sync::Scope list(m_list);
        batch.swap(m_waiting);
        return m_lastAdded;
    }
    // With the writer's turn: every line up to this ticket is through.
    void MarkWritten(const Turn&, uint64_t ticket) {
        const typename Sync::Scope turn(m_turn);
        m_written = ticket;
    }

private:
    friend class BasicWriterTurn<Sync, StateT>;
    void ReleaseWriter() {
        const typename Sync::Scope turn(m_turn);
        if (--m_depth > 0) return;
        m_writer = 0;
        // Those whose lines went in return; one of the others takes the turn.
        m_changed.WakeAll();
    }

    typename Sync::Lock m_list;  // the waiting lines
    std::vector<CWaitingLine> m_waiting ORVIK_GUARDED_BY(m_list);
    uint64_t m_lastAdded ORVIK_GUARDED_BY(m_list) = 0;
    typename Sync::Lock m_turn;          // the writer's turn and how far lines are through
    typename Sync::Condition m_changed;  // the turn given back, lines through; slept on under m_turn
    uint64_t m_written ORVIK_GUARDED_BY(m_turn) = 0;
    typename Sync::ThreadId m_writer ORVIK_GUARDED_BY(m_turn) = 0;  // the thread with the writer's turn
    unsigned m_depth ORVIK_GUARDED_BY(m_turn) = 0;                  // its holds
    StateT m_state;                                                 // under the writer's turn, reached through it
};

template <class Sync, class StateT>
BasicWriterTurn<Sync, StateT>::~BasicWriterTurn() {
    if (m_commit) m_commit->ReleaseWriter();
}

template <class Sync, class StateT>
StateT& BasicWriterTurn<Sync, StateT>::State() const {
    return m_commit->m_state;
}

}  // namespace OrvikLogging
