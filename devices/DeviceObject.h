// What every object of this library has: a process-unique id and a description.
#pragma once
#include "Win32Api.h"

namespace Devices {

// The next object id; ids start at 1 and are unique in the process.
unsigned long NextObjectId();

// Copies a description into buffer[capacity]: E_POINTER for a null buffer,
// HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) when it does not fit.
Win32::HRESULT CopyDescription(const wchar_t* text, wchar_t* buffer, unsigned long capacity);

}  // namespace Devices
