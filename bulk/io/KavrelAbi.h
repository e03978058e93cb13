// The device-I/O interface classes in the Microsoft C++ ABI, written out for GCC.
//
// GCC lays classes out in the Itanium ABI, so the objects of trelwin32.dll (built by a
// Microsoft compiler) cannot be declared here as ordinary C++ classes. Instead every
// object is a struct that starts with its dispatch-table pointer (vfptr); classes with
// the virtual base IDisposable have a virtual-base-table pointer (vbptr) after it, and the
// vbtable's second entry gives the distance from the vbptr to the IDisposable part.
// Every dispatch-table entry is a thiscall function: `this` in ECX, stack arguments
// popped by the callee. The positions follow include/kavrel/Kavrel.h and never change.
#pragma once
#include <cstddef>
#include <cstdint>

#define KAVREL_THISCALL __attribute__((thiscall))

namespace Kavrel {

// The two types of include/kavrel/Kavrel.h under their names here: HResult is its HRESULT_T
// (a 32-bit long: 0 success, anything else failure), Count its `unsigned long` (32 bits in the
// Microsoft ABI) for lengths, counts, selectors and time-outs. Only the widths cross the
// boundary; the names are GCC-side only.
using HResult = std::int32_t;
using Count = std::uint32_t;
static_assert(sizeof(HResult) == 4 && sizeof(Count) == 4, "Kavrel.h's HRESULT_T and unsigned long are 32-bit");

struct IDisposable;
struct Address;
struct Stream;
struct Notifier;
struct HTTPRequest;
struct HTTPResponse;
struct MIBConnection;

// Entries relative to the vbptr: first the way back to the object's start, then the
// way to the virtual base.
struct VirtualBaseTable {
    std::int32_t toObjectStart;
    std::int32_t toVirtualBase;
};
static_assert(offsetof(VirtualBaseTable, toObjectStart) == 0);
static_assert(offsetof(VirtualBaseTable, toVirtualBase) == 4);
static_assert(sizeof(VirtualBaseTable) == 8);

// IDisposable has no virtual destructor: its table holds just its four operations.
struct IDisposableVftable {
    HResult(KAVREL_THISCALL* GetObjectId)(IDisposable* self, Count* id);                           // 0
    HResult(KAVREL_THISCALL* GetDescription)(IDisposable* self, wchar_t* buffer, Count capacity);  // 1
    void(KAVREL_THISCALL* Dispose)(IDisposable* self);                                             // 2
    bool(KAVREL_THISCALL* IsDisposed)(IDisposable* self);                                          // 3
};
static_assert(offsetof(IDisposableVftable, Dispose) == 2 * sizeof(void*));
static_assert(sizeof(IDisposableVftable) == 4 * sizeof(void*));

struct IDisposable {
    const IDisposableVftable* vfptr;
};
static_assert(offsetof(IDisposable, vfptr) == 0);
static_assert(sizeof(IDisposable) == 4);

// A Microsoft virtual destructor slot is the scalar deleting destructor: it destroys the
// object and frees it when bit 0 of the flags is set; it returns the object.
template <typename T>
using ScalarDeletingDestructor = void*(KAVREL_THISCALL*)(T* self, unsigned flags);

struct AddressVftable {
    ScalarDeletingDestructor<Address> Destroy;                                               // 0
    HResult(KAVREL_THISCALL* GetPortName)(Address* self, wchar_t* buffer, Count capacity);   // 1
    HResult(KAVREL_THISCALL* CreateStream)(Address* self, Count selector, Stream** stream);  // 2
    void* CreateNotifier;                                                                    // 3
    void* CreateHTTPRequest;                                                                 // 4
    void* CreateMIBConnection;                                                               // 5
    void* IsReachable;                                                                       // 6
    void* Resolve;                                                                           // 7
};
static_assert(offsetof(AddressVftable, CreateStream) == 2 * sizeof(void*));
static_assert(sizeof(AddressVftable) == 8 * sizeof(void*));

struct StreamVftable {
    ScalarDeletingDestructor<Stream> Destroy;                                                         // 0
    HResult(KAVREL_THISCALL* Open)(Stream* self);                                                     // 1
    HResult(KAVREL_THISCALL* Write)(Stream* self, const void* buffer, Count length, Count* written);  // 2
    Count(KAVREL_THISCALL* QueryAvailable)(Stream* self);                                             // 3
    HResult(KAVREL_THISCALL* Read)(Stream* self, void* buffer, Count capacity, Count* received);      // 4
    void* Close;                                                                                      // 5
    void* Flush;                                                                                      // 6
    void* GetTimeoutA;                                                                                // 7
    HResult(KAVREL_THISCALL* SetTimeoutA)(Stream* self, Count value);                                 // 8
    Count(KAVREL_THISCALL* GetTimeoutB)(Stream* self);                                                // 9
    HResult(KAVREL_THISCALL* SetTimeoutB)(Stream* self, Count value);                                 // 10
    void* GetTimeoutC;                                                                                // 11
    HResult(KAVREL_THISCALL* SetTimeoutC)(Stream* self, Count value);                                 // 12
};
static_assert(offsetof(StreamVftable, Open) == 1 * sizeof(void*));
static_assert(offsetof(StreamVftable, Write) == 2 * sizeof(void*));
static_assert(offsetof(StreamVftable, QueryAvailable) == 3 * sizeof(void*));
static_assert(offsetof(StreamVftable, Read) == 4 * sizeof(void*));
static_assert(offsetof(StreamVftable, SetTimeoutA) == 8 * sizeof(void*));
static_assert(offsetof(StreamVftable, GetTimeoutB) == 9 * sizeof(void*));
static_assert(offsetof(StreamVftable, SetTimeoutB) == 10 * sizeof(void*));
static_assert(offsetof(StreamVftable, SetTimeoutC) == 12 * sizeof(void*));
static_assert(sizeof(StreamVftable) == 13 * sizeof(void*));

// Own operations per class, the destructor slot included (Kavrel.h).
inline constexpr std::size_t kIDisposableSlots = 4;
inline constexpr std::size_t kAddressSlots = 8;
inline constexpr std::size_t kStreamSlots = 13;
inline constexpr std::size_t kNotifierSlots = 6;
inline constexpr std::size_t kHTTPRequestSlots = 9;
inline constexpr std::size_t kHTTPResponseSlots = 6;
inline constexpr std::size_t kMIBConnectionSlots = 7;

// The non-virtual part of a class with the virtual base: vfptr, then vbptr (then its
// own members). The IDisposable part lies where the vbtable says.
struct Address {
    const AddressVftable* vfptr;
    const VirtualBaseTable* vbptr;
    unsigned char state;
};
static_assert(offsetof(Address, vfptr) == 0);
static_assert(offsetof(Address, vbptr) == 4);
static_assert(offsetof(Address, state) == 8);

struct Stream {
    const StreamVftable* vfptr;
    const VirtualBaseTable* vbptr;
};
static_assert(offsetof(Stream, vfptr) == 0);
static_assert(offsetof(Stream, vbptr) == 4);
static_assert(sizeof(Stream) == 8);

// Classes this library only constructs: their tables are opaque here.
struct Notifier {
    const void* vfptr;
    const VirtualBaseTable* vbptr;
};
struct HTTPRequest {
    const void* vfptr;
    const VirtualBaseTable* vbptr;
};
struct MIBConnection {
    const void* vfptr;
    const VirtualBaseTable* vbptr;
};
static_assert(offsetof(Notifier, vbptr) == 4 && sizeof(Notifier) == 8);
static_assert(offsetof(HTTPRequest, vbptr) == 4 && sizeof(HTTPRequest) == 8);
static_assert(offsetof(MIBConnection, vbptr) == 4 && sizeof(MIBConnection) == 8);

// Where a Microsoft compiler puts the IDisposable part, as seen from the vbptr: after
// Address's member (object offset 12), right after the vbptr in the others (offset 8).
inline constexpr std::int32_t kVbptrToObjectStart = -4;
inline constexpr std::int32_t kAddressVirtualBaseOffset = 8;
inline constexpr std::int32_t kPlainVirtualBaseOffset = 4;

struct HTTPResponse {
    const void* vfptr;
};
static_assert(sizeof(HTTPResponse) == 4);

// The IDisposable part of an object, found through its vbtable.
template <typename T>
inline IDisposable* DisposablePart(T* object) {
    auto* vbptrAddress = reinterpret_cast<unsigned char*>(&object->vbptr);
    return reinterpret_cast<IDisposable*>(vbptrAddress + object->vbptr->toVirtualBase);
}

// Calls in the shape of the C++ the device-I/O library's users write.
inline HResult CreateStream(Address* address, Count selector, Stream** stream) {
    return address->vfptr->CreateStream(address, selector, stream);
}
inline HResult Open(Stream* stream) { return stream->vfptr->Open(stream); }
inline HResult Write(Stream* stream, const void* buffer, Count length, Count* written) {
    return stream->vfptr->Write(stream, buffer, length, written);
}
inline HResult Read(Stream* stream, void* buffer, Count capacity, Count* received) {
    return stream->vfptr->Read(stream, buffer, capacity, received);
}
inline Count QueryAvailable(Stream* stream) { return stream->vfptr->QueryAvailable(stream); }
inline void SetTimeoutA(Stream* stream, Count value) { stream->vfptr->SetTimeoutA(stream, value); }
inline Count GetTimeoutB(Stream* stream) { return stream->vfptr->GetTimeoutB(stream); }
inline void SetTimeoutB(Stream* stream, Count value) { stream->vfptr->SetTimeoutB(stream, value); }
inline void SetTimeoutC(Stream* stream, Count value) { stream->vfptr->SetTimeoutC(stream, value); }

template <typename T>
inline void Dispose(T* object) {
    IDisposable* part = DisposablePart(object);
    part->vfptr->Dispose(part);
}

}  // namespace Kavrel

// Exported by the device-I/O library trelwin32.dll, undecorated, C calling convention.
extern "C" __declspec(dllimport) Kavrel::Address* __cdecl CreateAddressFromPortName(const wchar_t* portName);
