// Pins a member's byte offset where a layout is shared between library copies.
// The blocks' content classes have base classes (and one a table of virtual
// operations), so they are not standard-layout; GCC still computes offsetof for
// them exactly, which is what the pins need.
#pragma once
#include <cstddef>

#define ORVIK_PIN_OFFSET(type, member, offset)                                                           \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") static_assert( \
      offsetof(type, member) == (offset), #type "::" #member " moved");                                  \
  _Pragma("GCC diagnostic pop")
