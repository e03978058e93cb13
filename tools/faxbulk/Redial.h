// fax send --retries: a number that was busy or did not answer is dialled again after a wait;
// any other failure (a refusal, a lost line, a bad page) is not.
#pragma once
#include "fax/modem/StopSignal.h"
#include "fax/session/SessionTypes.h"

namespace FaxBulk {

constexpr unsigned kMaxRetries = 100;
constexpr unsigned kDefaultRetryWaitSeconds = 60;
constexpr unsigned kMaxRetryWaitSeconds = 3600;

// The dial ended in BUSY or NO ANSWER.
bool IsWorthRedialling(const Fax::SessionReport& report);

// Waits seconds before the next dial; false when a stop was raised meanwhile (at once).
bool WaitBeforeRedial(unsigned seconds, const Fax::StopSignal& stop);

}  // namespace FaxBulk
