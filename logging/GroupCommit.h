// Lines on their way into their files, for threads of one module. A logging call makes its
// line under the module's lock as ever, but hands the file work to the module's writer: it
// adds the complete line to the waiting lines, leaves the module's lock, and waits for the
// writer's turn. Whoever gets that turn first writes every waiting line, in the order they
// were made, opening each file once for all of its lines; each call returns once its own
// line is in the file (or queued, as the writer's rules say). So the module's lock no longer
// spans the file's turn, open, writes and close, and threads in the file work share one open.
//
// Locks: the module's lock, then the writer lock, then the list lock; the writer lock is
// never asked for while a thread of the module's lock waits for a writer that needs it.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "logging/Settings.h"
#include "utils/Handles.h"

namespace OrvikLogging {

// The last line a logging call handed to the writer; 0 for none.
struct CLineTicket {
    uint64_t last = 0;
};

struct CWaitingLine {
    CLogFileRecord* record;  // the file's record; records live as long as the module's block
    std::wstring text;       // the complete line: prefix, indentation, text and line end
};

class CGroupCommit {
public:
    CGroupCommit() {
        m_writer.Initialize();
        m_list.Initialize();
    }
    CGroupCommit(const CGroupCommit&) = delete;
    CGroupCommit& operator=(const CGroupCommit&) = delete;

    // With the module's lock held: the line waits for the writer; its ticket goes into the
    // logging call's ticket.
    void Add(CLogFileRecord* record, std::wstring text, CLineTicket& ticket) {
        const auto list = m_list.Enter();
        m_waiting.push_back(CWaitingLine{record, std::move(text)});
        ticket.last = ++m_lastAdded;
    }

    // The writer's turn. Everything the writer touches (the records' sizes, the module's
    // queued lines and file turns, the writer's scratch text) is used only while it is held.
    [[nodiscard]] OrvikUtils::CriticalSectionHold HoldWriter() { return m_writer.Enter(); }

    // With the writer's turn: takes every waiting line, in order, into `batch` (emptied
    // first); returns the ticket of the last one.
    uint64_t TakeWaiting(std::vector<CWaitingLine>& batch) {
        batch.clear();
        const auto list = m_list.Enter();
        batch.swap(m_waiting);
        return m_lastAdded;
    }
    // With the writer's turn: every line up to this ticket is through.
    void MarkWritten(uint64_t ticket) { m_written = ticket; }
    bool IsWritten(uint64_t ticket) const { return ticket <= m_written; }
    // The writer's own storage for a batch, reused so that a batch allocates nothing.
    std::vector<CWaitingLine>& Batch() { return m_batch; }

private:
    OrvikUtils::CriticalSection m_writer;
    OrvikUtils::CriticalSection m_list;
    std::vector<CWaitingLine> m_waiting;  // under m_list
    uint64_t m_lastAdded = 0;             // under m_list
    uint64_t m_written = 0;               // under m_writer
    std::vector<CWaitingLine> m_batch;    // under m_writer
};

}  // namespace OrvikLogging
