// The special members of the Kavrel classes, defined out of line as the exporting library
// defines them; for Microsoft-ABI test binaries built from include/kavrel/Kavrel.h.
#pragma once
#include "kavrel/Kavrel.h"

namespace Kavrel {
Address::Address() : m_state(0) {}
Address::Address(const Address& other) : IDisposable(other), m_state(other.m_state) {}
Address& Address::operator=(const Address& other) {
    m_state = other.m_state;
    return *this;
}
Address::~Address() {}

#define KAVREL_TRIVIAL_MEMBERS(Class) \
  Class::Class() {}                   \
  Class::Class(const Class&) {}       \
  Class::~Class() {}                  \
  Class& Class::operator=(const Class&) { return *this; }
KAVREL_TRIVIAL_MEMBERS(Stream)
KAVREL_TRIVIAL_MEMBERS(Notifier)
KAVREL_TRIVIAL_MEMBERS(HTTPRequest)
KAVREL_TRIVIAL_MEMBERS(HTTPResponse)
KAVREL_TRIVIAL_MEMBERS(MIBConnection)
#undef KAVREL_TRIVIAL_MEMBERS
}  // namespace Kavrel
