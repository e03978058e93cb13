// What every object of this library has: a process-unique id, the port name as its
// description, and its end through Dispose (the object frees itself, once).
#pragma once
#include <kavrel/Kavrel.h>

#include "HeapObject.h"
#include "PortName.h"
#include "Win32Api.h"

namespace Devices {

// The next object id; ids start at 1 and are unique in the process.
unsigned long NextObjectId();

// Copies a description into buffer[capacity]: E_POINTER for a null buffer,
// HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) when it does not fit.
Win32::HRESULT CopyDescription(const wchar_t* text, wchar_t* buffer, unsigned long capacity);

// The IDisposable part of an address or a stream of this library.
template <typename KavrelBase>
class DeviceObject : public KavrelBase, public HeapObject {
public:
    DeviceObject(const DeviceObject&) = delete;
    DeviceObject& operator=(const DeviceObject&) = delete;

    Kavrel::HRESULT_T GetObjectId(unsigned long* id) override {
        if (!id) return Win32::E_POINTER_RESULT;
        *id = m_id;
        return Win32::S_OK_RESULT;
    }
    Kavrel::HRESULT_T GetDescription(wchar_t* buffer, unsigned long capacity) override {
        return CopyDescription(m_target.name, buffer, capacity);
    }
    void Dispose() override { delete this; }
    // A disposed object no longer exists, so a live one is never disposed.
    bool IsDisposed() override { return false; }

protected:
    explicit DeviceObject(const PortTarget& target) : m_target(target), m_id(NextObjectId()) {}
    ~DeviceObject() override {}
    const PortTarget& Target() const { return m_target; }

private:
    PortTarget m_target;
    unsigned long m_id;
};

}  // namespace Devices
