// The calling side of a fax session (T.30 Figure 5-2): dial, phases B to E, every page sent
// and confirmed.
#pragma once
#include "fax/session/SessionTypes.h"
#include "fax/channel/BulkExports.h"

namespace Fax {

// Runs one session on the calling thread's channel; the channel is closed at the end.
SessionReport RunSendSession(const BulkExports& bulk, const SendOptions& options, const ProgressSink& progress);

}  // namespace Fax
