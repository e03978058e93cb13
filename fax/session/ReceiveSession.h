// The answering side of a fax session (T.30 Figure 5-2): wait for the call, phases B to E,
// every page taken.
#pragma once
#include "fax/session/SessionTypes.h"
#include "fax/channel/BulkExports.h"

namespace Fax {

// Runs one session on the calling thread's channel; the pages received (also those of a
// session that broke off) come back in the report. The channel is closed at the end.
SessionReport RunReceiveSession(const BulkExports& bulk, const ReceiveOptions& options, const ProgressSink& progress);

}  // namespace Fax
