// The line numbers the trace scopes of the six exports give their entry lines. These are
// the numbers the log shows in its line column (with LOGO_COUNTER: "0016: (->) KavrelFax::OpenBulk"),
// a fixed part of what log readers match on, not the source lines the scopes stand on: do
// not renumber them when FaxCompIO.cpp moves.
#pragma once
#include <cstdint>

namespace KavrelFax {

constexpr uint32_t kOpenBulkTraceLine = 16;
constexpr uint32_t kWriteBulkTraceLine = 55;
constexpr uint32_t kBytesAvailableTraceLine = 73;
constexpr uint32_t kReadBulkTraceLine = 94;
constexpr uint32_t kFlushBulkTraceLine = 112;
constexpr uint32_t kCloseBulkTraceLine = 135;

}  // namespace KavrelFax
