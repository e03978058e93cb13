// The special members of the interface classes this library implements. They are the
// same trivial members that trelwinfax32.dll exports; a device library has its own copy
// so that it depends on no other DLL than the system's.
#include <kavrel/Kavrel.h>

namespace Kavrel {

Address::Address() : m_state(0) {}
Address::Address(const Address& other) : IDisposable(), m_state(other.m_state) {}
Address& Address::operator=(const Address& other) {
    m_state = other.m_state;
    return *this;
}
Address::~Address() {}

Stream::Stream() {}
Stream::Stream(const Stream&) : IDisposable() {}
Stream& Stream::operator=(const Stream&) { return *this; }
Stream::~Stream() {}

}  // namespace Kavrel
