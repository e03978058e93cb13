// T.30's timers and repeat count, in milliseconds.
#pragma once
#include <cstdint>

namespace Fax::T30Timers {

constexpr uint32_t kT1 = 35000;         // calling/answering: time to find the other fax machine
constexpr uint32_t kT2 = 6000;          // waiting for a command (or page data) from the other side
constexpr uint32_t kT4 = 3000;          // waiting for a response before the command goes again
constexpr unsigned kCommandTries = 3;   // a command goes at most this often without an answer
// ... and this often more when the far end heard it damaged (CRP) or answered it damaged: a
// line that carries both ways, if badly.
constexpr unsigned kRepeatsAsked = 3;
constexpr uint32_t kTcfMs = 1500;       // the training check: 1.5 s of zeros
// Turnaround: 75 ms between the end of one side's signal and the start of the other's,
// kept by the modem (+FRS/+FTS count 10 ms units).
constexpr unsigned kTurnaroundTens = 7;

}  // namespace Fax::T30Timers
