// The special members, dispatch tables (vftables) and virtual-base tables (vbtables)
// of the Kavrel interface classes, exported under their Microsoft-decorated names
// (bulk/trelwinfax32.def maps each name to the definition it stands beside here).
//
// Microsoft ABI, as a Microsoft compiler emits it for these declarations:
// - every member is thiscall (ECX = this, callee pops the stack arguments);
// - constructors return this; those of classes with the virtual base take a last hidden
//   int, non-zero only for the complete object, which then also sets the vbptr (the
//   IDisposable part is set up only by the constructor of the complete object);
// - destructors restore the class's tables and return nothing;
// - copy assignment returns this; only Address copies its member.
// Every operation is pure here: its table entries stop the process, as the Microsoft
// runtime's pure-call handler does. The classes are abstract, so their scalar deleting
// destructor can only be reached from an object under construction or destruction; it
// traps as a Microsoft compiler's does.
#include <array>
#include <cstdlib>

#include "bulk/io/KavrelAbi.h"

namespace {

using Kavrel::VirtualBaseTable;
using TableEntry = void (*)();

[[noreturn]] void PureCall() { std::abort(); }
[[noreturn]] void AbstractScalarDeletingDestructor() { __builtin_trap(); }

// A class's own table: its scalar deleting destructor, then its pure operations.
template <std::size_t Slots>
constexpr std::array<TableEntry, Slots> OwnTable() {
    std::array<TableEntry, Slots> table{};
    table[0] = &AbstractScalarDeletingDestructor;
    for (std::size_t slot = 1; slot < Slots; ++slot) table[slot] = &PureCall;
    return table;
}

// The table of a class's IDisposable part: IDisposable's four pure operations.
constexpr std::array<TableEntry, Kavrel::kIDisposableSlots> DisposablePartTable() {
    std::array<TableEntry, Kavrel::kIDisposableSlots> table{};
    for (auto& entry : table) entry = &PureCall;
    return table;
}

// The exported tables have exactly the slots the call-side layouts describe.
static_assert(sizeof(std::array<TableEntry, Kavrel::kAddressSlots>) == sizeof(Kavrel::AddressVftable));
static_assert(sizeof(std::array<TableEntry, Kavrel::kStreamSlots>) == sizeof(Kavrel::StreamVftable));
static_assert(sizeof(std::array<TableEntry, Kavrel::kIDisposableSlots>) == sizeof(Kavrel::IDisposableVftable));

constexpr VirtualBaseTable PlainVirtualBaseTable() {
    return {Kavrel::kVbptrToObjectStart, Kavrel::kPlainVirtualBaseOffset};
}

}  // namespace

extern "C" {
// ??_7Address@Kavrel@@6B01@@
extern const std::array<TableEntry, Kavrel::kAddressSlots> KavrelAddressVftable = OwnTable<Kavrel::kAddressSlots>();
// ??_7Address@Kavrel@@6BIDisposable@1@@
extern const std::array<TableEntry, Kavrel::kIDisposableSlots> KavrelAddressDisposableVftable = DisposablePartTable();
// ??_8Address@Kavrel@@7B@
extern const VirtualBaseTable KavrelAddressVbtable = {Kavrel::kVbptrToObjectStart, Kavrel::kAddressVirtualBaseOffset};

// ??_7Stream@Kavrel@@6B01@@
extern const std::array<TableEntry, Kavrel::kStreamSlots> KavrelStreamVftable = OwnTable<Kavrel::kStreamSlots>();
// ??_7Stream@Kavrel@@6BIDisposable@1@@
extern const std::array<TableEntry, Kavrel::kIDisposableSlots> KavrelStreamDisposableVftable = DisposablePartTable();
// ??_8Stream@Kavrel@@7B@
extern const VirtualBaseTable KavrelStreamVbtable = PlainVirtualBaseTable();

// ??_7Notifier@Kavrel@@6B01@@
extern const std::array<TableEntry, Kavrel::kNotifierSlots> KavrelNotifierVftable = OwnTable<Kavrel::kNotifierSlots>();
// ??_7Notifier@Kavrel@@6BIDisposable@1@@
extern const std::array<TableEntry, Kavrel::kIDisposableSlots> KavrelNotifierDisposableVftable = DisposablePartTable();
// ??_8Notifier@Kavrel@@7B@
extern const VirtualBaseTable KavrelNotifierVbtable = PlainVirtualBaseTable();

// ??_7HTTPRequest@Kavrel@@6B01@@
extern const std::array<TableEntry, Kavrel::kHTTPRequestSlots> KavrelHTTPRequestVftable =
    OwnTable<Kavrel::kHTTPRequestSlots>();
// ??_7HTTPRequest@Kavrel@@6BIDisposable@1@@
extern const std::array<TableEntry, Kavrel::kIDisposableSlots> KavrelHTTPRequestDisposableVftable =
    DisposablePartTable();
// ??_8HTTPRequest@Kavrel@@7B@
extern const VirtualBaseTable KavrelHTTPRequestVbtable = PlainVirtualBaseTable();

// ??_7HTTPResponse@Kavrel@@6B@
extern const std::array<TableEntry, Kavrel::kHTTPResponseSlots> KavrelHTTPResponseVftable =
    OwnTable<Kavrel::kHTTPResponseSlots>();

// ??_7MIBConnection@Kavrel@@6B01@@
extern const std::array<TableEntry, Kavrel::kMIBConnectionSlots> KavrelMIBConnectionVftable =
    OwnTable<Kavrel::kMIBConnectionSlots>();
// ??_7MIBConnection@Kavrel@@6BIDisposable@1@@
extern const std::array<TableEntry, Kavrel::kIDisposableSlots> KavrelMIBConnectionDisposableVftable =
    DisposablePartTable();
// ??_8MIBConnection@Kavrel@@7B@
extern const VirtualBaseTable KavrelMIBConnectionVbtable = PlainVirtualBaseTable();
}

namespace {

// The tables one class with the virtual base installs.
struct ClassTables {
    const void* own;
    const void* disposablePart;
    const VirtualBaseTable* vbtable;
};

template <typename T>
void InstallTables(T* self, const ClassTables& tables, int mostDerived) {
    if (mostDerived != 0) {
        self->vbptr = tables.vbtable;
    }
    self->vfptr = static_cast<decltype(self->vfptr)>(tables.own);
    auto* part = reinterpret_cast<const void**>(Kavrel::DisposablePart(self));
    *part = tables.disposablePart;
}

template <typename T>
void RestoreTables(T* self, const ClassTables& tables) {
    InstallTables(self, tables, 0);
}

const ClassTables kAddressTables{&KavrelAddressVftable, &KavrelAddressDisposableVftable, &KavrelAddressVbtable};
const ClassTables kStreamTables{&KavrelStreamVftable, &KavrelStreamDisposableVftable, &KavrelStreamVbtable};
const ClassTables kNotifierTables{&KavrelNotifierVftable, &KavrelNotifierDisposableVftable, &KavrelNotifierVbtable};
const ClassTables kHTTPRequestTables{&KavrelHTTPRequestVftable, &KavrelHTTPRequestDisposableVftable,
                                     &KavrelHTTPRequestVbtable};
const ClassTables kMIBConnectionTables{&KavrelMIBConnectionVftable, &KavrelMIBConnectionDisposableVftable,
                                       &KavrelMIBConnectionVbtable};

}  // namespace

using Kavrel::Address;
using Kavrel::HTTPRequest;
using Kavrel::HTTPResponse;
using Kavrel::MIBConnection;
using Kavrel::Notifier;
using Kavrel::Stream;

extern "C" {

// ??0Address@Kavrel@@QAE@XZ
Address* KAVREL_THISCALL KavrelAddressConstruct(Address* self, int mostDerived) {
    InstallTables(self, kAddressTables, mostDerived);
    return self;
}
// ??0Address@Kavrel@@QAE@ABV01@@Z
Address* KAVREL_THISCALL KavrelAddressCopyConstruct(Address* self, const Address* other, int mostDerived) {
    InstallTables(self, kAddressTables, mostDerived);
    self->state = other->state;
    return self;
}
// ??1Address@Kavrel@@MAE@XZ
void KAVREL_THISCALL KavrelAddressDestruct(Address* self) { RestoreTables(self, kAddressTables); }
// ??4Address@Kavrel@@QAEAAV01@ABV01@@Z
Address* KAVREL_THISCALL KavrelAddressAssign(Address* self, const Address* other) {
    self->state = other->state;
    return self;
}

// ??0Stream@Kavrel@@QAE@XZ
Stream* KAVREL_THISCALL KavrelStreamConstruct(Stream* self, int mostDerived) {
    InstallTables(self, kStreamTables, mostDerived);
    return self;
}
// ??0Stream@Kavrel@@QAE@ABV01@@Z
Stream* KAVREL_THISCALL KavrelStreamCopyConstruct(Stream* self, const Stream* /*other*/, int mostDerived) {
    InstallTables(self, kStreamTables, mostDerived);
    return self;
}
// ??1Stream@Kavrel@@UAE@XZ
void KAVREL_THISCALL KavrelStreamDestruct(Stream* self) { RestoreTables(self, kStreamTables); }
// ??4Stream@Kavrel@@QAEAAV01@ABV01@@Z
Stream* KAVREL_THISCALL KavrelStreamAssign(Stream* self, const Stream* /*other*/) { return self; }

// ??0Notifier@Kavrel@@QAE@XZ
Notifier* KAVREL_THISCALL KavrelNotifierConstruct(Notifier* self, int mostDerived) {
    InstallTables(self, kNotifierTables, mostDerived);
    return self;
}
// ??0Notifier@Kavrel@@QAE@ABV01@@Z
Notifier* KAVREL_THISCALL KavrelNotifierCopyConstruct(Notifier* self, const Notifier* /*other*/, int mostDerived) {
    InstallTables(self, kNotifierTables, mostDerived);
    return self;
}
// ??1Notifier@Kavrel@@UAE@XZ
void KAVREL_THISCALL KavrelNotifierDestruct(Notifier* self) { RestoreTables(self, kNotifierTables); }
// ??4Notifier@Kavrel@@QAEAAV01@ABV01@@Z
Notifier* KAVREL_THISCALL KavrelNotifierAssign(Notifier* self, const Notifier* /*other*/) { return self; }

// ??0HTTPRequest@Kavrel@@QAE@XZ
HTTPRequest* KAVREL_THISCALL KavrelHTTPRequestConstruct(HTTPRequest* self, int mostDerived) {
    InstallTables(self, kHTTPRequestTables, mostDerived);
    return self;
}
// ??0HTTPRequest@Kavrel@@QAE@ABV01@@Z
HTTPRequest* KAVREL_THISCALL KavrelHTTPRequestCopyConstruct(HTTPRequest* self, const HTTPRequest* /*other*/,
                                                            int mostDerived) {
    InstallTables(self, kHTTPRequestTables, mostDerived);
    return self;
}
// ??1HTTPRequest@Kavrel@@UAE@XZ
void KAVREL_THISCALL KavrelHTTPRequestDestruct(HTTPRequest* self) { RestoreTables(self, kHTTPRequestTables); }
// ??4HTTPRequest@Kavrel@@QAEAAV01@ABV01@@Z
HTTPRequest* KAVREL_THISCALL KavrelHTTPRequestAssign(HTTPRequest* self, const HTTPRequest* /*other*/) { return self; }

// ??0HTTPResponse@Kavrel@@QAE@XZ (no virtual base: no hidden flag)
HTTPResponse* KAVREL_THISCALL KavrelHTTPResponseConstruct(HTTPResponse* self) {
    self->vfptr = &KavrelHTTPResponseVftable;
    return self;
}
// ??0HTTPResponse@Kavrel@@QAE@ABV01@@Z
HTTPResponse* KAVREL_THISCALL KavrelHTTPResponseCopyConstruct(HTTPResponse* self, const HTTPResponse* /*other*/) {
    self->vfptr = &KavrelHTTPResponseVftable;
    return self;
}
// ??1HTTPResponse@Kavrel@@UAE@XZ
void KAVREL_THISCALL KavrelHTTPResponseDestruct(HTTPResponse* self) { self->vfptr = &KavrelHTTPResponseVftable; }
// ??4HTTPResponse@Kavrel@@QAEAAV01@ABV01@@Z
HTTPResponse* KAVREL_THISCALL KavrelHTTPResponseAssign(HTTPResponse* self, const HTTPResponse* /*other*/) {
    return self;
}

// ??0MIBConnection@Kavrel@@QAE@XZ
MIBConnection* KAVREL_THISCALL KavrelMIBConnectionConstruct(MIBConnection* self, int mostDerived) {
    InstallTables(self, kMIBConnectionTables, mostDerived);
    return self;
}
// ??0MIBConnection@Kavrel@@QAE@ABV01@@Z
MIBConnection* KAVREL_THISCALL KavrelMIBConnectionCopyConstruct(MIBConnection* self, const MIBConnection* /*other*/,
                                                                int mostDerived) {
    InstallTables(self, kMIBConnectionTables, mostDerived);
    return self;
}
// ??1MIBConnection@Kavrel@@UAE@XZ
void KAVREL_THISCALL KavrelMIBConnectionDestruct(MIBConnection* self) { RestoreTables(self, kMIBConnectionTables); }
// ??4MIBConnection@Kavrel@@QAEAAV01@ABV01@@Z
MIBConnection* KAVREL_THISCALL KavrelMIBConnectionAssign(MIBConnection* self, const MIBConnection* /*other*/) {
    return self;
}

}  // extern "C"
