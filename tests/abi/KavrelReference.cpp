// The interface classes compiled as their exporter would: every special member defined
// out of line, so that the linker's export list is the reference for trelwinfax32.dll.
#define KAVREL_EXPORTS
#include "kavrel/Kavrel.h"

extern "C" int __cdecl _purecall() { return 0; }

namespace Kavrel {
Address::Address() : m_state(0) {}
Address::Address(const Address& other) : IDisposable(other), m_state(other.m_state) {}
Address& Address::operator=(const Address& other) {
    m_state = other.m_state;
    return *this;
}
Address::~Address() {}

#define KAVREL_TRIVIAL_MEMBERS(Class)                       \
    Class::Class() {}                                      \
    Class::Class(const Class&) {}                          \
    Class::~Class() {}                                     \
    Class& Class::operator=(const Class&) { return *this; }
KAVREL_TRIVIAL_MEMBERS(Stream)
KAVREL_TRIVIAL_MEMBERS(Notifier)
KAVREL_TRIVIAL_MEMBERS(HTTPRequest)
KAVREL_TRIVIAL_MEMBERS(HTTPResponse)
KAVREL_TRIVIAL_MEMBERS(MIBConnection)
}  // namespace Kavrel
