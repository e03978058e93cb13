// A Microsoft-ABI client of trelwinfax32.dll's exported Kavrel classes, built by clang
// in MSVC mode and linked through an import library made from bulk/trelwinfax32.def.
// Part one calls every exported special member on raw storage and checks the tables
// and members it leaves; part two derives from the classes as ordinary C++ and
// constructs, copies, assigns and destroys. No CRT: results go out with WriteFile and
// the exit code says whether every check held.
#include "kavrel/Kavrel.h"

extern "C" {
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size, unsigned long* written,
                                              void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);
int __cdecl _purecall() { ExitProcess(3); }
void* __cdecl memset(void* target, int value, unsigned int count) {
    auto* bytes = static_cast<unsigned char*>(target);
    for (unsigned int i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(value);
    return target;
}
}
void* operator new(unsigned int, void* place) noexcept { return place; }
void operator delete(void*) {}
void operator delete(void*, unsigned int) {}

namespace {

int g_failures = 0;

void Print(const char* text) {
    unsigned long length = 0;
    while (text[length]) ++length;
    unsigned long written = 0;
    WriteFile(GetStdHandle(static_cast<unsigned long>(-11)), text, length, &written, nullptr);
}

void Check(const char* subject, bool condition, const char* what) {
    Print(condition ? "ok   " : "FAIL ");
    Print(subject);
    Print(": ");
    Print(what);
    Print("\r\n");
    if (!condition) ++g_failures;
}

void Check(bool condition, const char* what) { Check("client", condition, what); }

}  // namespace

// ---- Part one: the exported members on raw storage -------------------------------

using DefaultConstructor = void*(__attribute__((thiscall)) *)(void* self, int mostDerived);
using CopyConstructor = void*(__attribute__((thiscall)) *)(void* self, const void* other, int mostDerived);
using PlainDefaultConstructor = void*(__attribute__((thiscall)) *)(void* self);
using PlainCopyConstructor = void*(__attribute__((thiscall)) *)(void* self, const void* other);
using Destructor = void(__attribute__((thiscall)) *)(void* self);
using Assignment = void*(__attribute__((thiscall)) *)(void* self, const void* other);

#define KAVREL_IMPORT(type, name, symbol) extern type const name __asm__("__imp_" symbol)

KAVREL_IMPORT(DefaultConstructor, AddressDefault, "??0Address@Kavrel@@QAE@XZ");
KAVREL_IMPORT(CopyConstructor, AddressCopy, "??0Address@Kavrel@@QAE@ABV01@@Z");
KAVREL_IMPORT(Destructor, AddressDestructor, "??1Address@Kavrel@@MAE@XZ");
KAVREL_IMPORT(Assignment, AddressAssign, "??4Address@Kavrel@@QAEAAV01@ABV01@@Z");
KAVREL_IMPORT(void*, AddressVftable, "??_7Address@Kavrel@@6B01@@");
KAVREL_IMPORT(void*, AddressPartVftable, "??_7Address@Kavrel@@6BIDisposable@1@@");
KAVREL_IMPORT(int*, AddressVbtable, "??_8Address@Kavrel@@7B@");

KAVREL_IMPORT(DefaultConstructor, StreamDefault, "??0Stream@Kavrel@@QAE@XZ");
KAVREL_IMPORT(CopyConstructor, StreamCopy, "??0Stream@Kavrel@@QAE@ABV01@@Z");
KAVREL_IMPORT(Destructor, StreamDestructor, "??1Stream@Kavrel@@UAE@XZ");
KAVREL_IMPORT(Assignment, StreamAssign, "??4Stream@Kavrel@@QAEAAV01@ABV01@@Z");
KAVREL_IMPORT(void*, StreamVftable, "??_7Stream@Kavrel@@6B01@@");
KAVREL_IMPORT(void*, StreamPartVftable, "??_7Stream@Kavrel@@6BIDisposable@1@@");
KAVREL_IMPORT(int*, StreamVbtable, "??_8Stream@Kavrel@@7B@");

KAVREL_IMPORT(DefaultConstructor, NotifierDefault, "??0Notifier@Kavrel@@QAE@XZ");
KAVREL_IMPORT(CopyConstructor, NotifierCopy, "??0Notifier@Kavrel@@QAE@ABV01@@Z");
KAVREL_IMPORT(Destructor, NotifierDestructor, "??1Notifier@Kavrel@@UAE@XZ");
KAVREL_IMPORT(Assignment, NotifierAssign, "??4Notifier@Kavrel@@QAEAAV01@ABV01@@Z");
KAVREL_IMPORT(void*, NotifierVftable, "??_7Notifier@Kavrel@@6B01@@");
KAVREL_IMPORT(void*, NotifierPartVftable, "??_7Notifier@Kavrel@@6BIDisposable@1@@");
KAVREL_IMPORT(int*, NotifierVbtable, "??_8Notifier@Kavrel@@7B@");

KAVREL_IMPORT(DefaultConstructor, HTTPRequestDefault, "??0HTTPRequest@Kavrel@@QAE@XZ");
KAVREL_IMPORT(CopyConstructor, HTTPRequestCopy, "??0HTTPRequest@Kavrel@@QAE@ABV01@@Z");
KAVREL_IMPORT(Destructor, HTTPRequestDestructor, "??1HTTPRequest@Kavrel@@UAE@XZ");
KAVREL_IMPORT(Assignment, HTTPRequestAssign, "??4HTTPRequest@Kavrel@@QAEAAV01@ABV01@@Z");
KAVREL_IMPORT(void*, HTTPRequestVftable, "??_7HTTPRequest@Kavrel@@6B01@@");
KAVREL_IMPORT(void*, HTTPRequestPartVftable, "??_7HTTPRequest@Kavrel@@6BIDisposable@1@@");
KAVREL_IMPORT(int*, HTTPRequestVbtable, "??_8HTTPRequest@Kavrel@@7B@");

KAVREL_IMPORT(DefaultConstructor, MIBConnectionDefault, "??0MIBConnection@Kavrel@@QAE@XZ");
KAVREL_IMPORT(CopyConstructor, MIBConnectionCopy, "??0MIBConnection@Kavrel@@QAE@ABV01@@Z");
KAVREL_IMPORT(Destructor, MIBConnectionDestructor, "??1MIBConnection@Kavrel@@UAE@XZ");
KAVREL_IMPORT(Assignment, MIBConnectionAssign, "??4MIBConnection@Kavrel@@QAEAAV01@ABV01@@Z");
KAVREL_IMPORT(void*, MIBConnectionVftable, "??_7MIBConnection@Kavrel@@6B01@@");
KAVREL_IMPORT(void*, MIBConnectionPartVftable, "??_7MIBConnection@Kavrel@@6BIDisposable@1@@");
KAVREL_IMPORT(int*, MIBConnectionVbtable, "??_8MIBConnection@Kavrel@@7B@");

KAVREL_IMPORT(PlainDefaultConstructor, HTTPResponseDefault, "??0HTTPResponse@Kavrel@@QAE@XZ");
KAVREL_IMPORT(PlainCopyConstructor, HTTPResponseCopy, "??0HTTPResponse@Kavrel@@QAE@ABV01@@Z");
KAVREL_IMPORT(Destructor, HTTPResponseDestructor, "??1HTTPResponse@Kavrel@@UAE@XZ");
KAVREL_IMPORT(Assignment, HTTPResponseAssign, "??4HTTPResponse@Kavrel@@QAEAAV01@ABV01@@Z");
KAVREL_IMPORT(void*, HTTPResponseVftable, "??_7HTTPResponse@Kavrel@@6B@");

namespace {

// One class with the virtual base, as the DLL exports it.
struct VirtualBaseClass {
    const char* name;
    DefaultConstructor construct;
    CopyConstructor copy;
    Destructor destroy;
    Assignment assign;
    void* vftable;
    void* partVftable;
    int* vbtable;
    int virtualBaseOffset;  // from the vbptr, as clang lays out a complete object
    bool copiesMember;      // Address's 1-byte member
};

// Raw storage for one object; words so the layout reads plainly.
struct Storage {
    unsigned int words[16];
    void* At(int offset) { return reinterpret_cast<unsigned char*>(words) + offset; }
    void*& PointerAt(int offset) { return *static_cast<void**>(At(offset)); }
    unsigned char& ByteAt(int offset) { return *static_cast<unsigned char*>(At(offset)); }
};

constexpr unsigned int kGarbage = 0xCDCDCDCD;
constexpr int kVbptr = 4;
constexpr int kMember = 8;

void Fill(Storage& storage) {
    for (unsigned int& word : storage.words) word = kGarbage;
}

// Besides the three table pointers, the copy changed only Address's member byte.
bool CopiedOnlyWhatItShould(const VirtualBaseClass& c, Storage& object) {
    const int partWord = (kVbptr + c.virtualBaseOffset) / 4;
    for (int word = 2; word < 16; ++word) {
        if (word == partWord || (c.copiesMember && word == kMember / 4)) continue;
        if (object.words[word] != kGarbage) return false;
    }
    return !c.copiesMember || object.ByteAt(kMember) == 0x5A;
}

void CheckConstructedComplete(VirtualBaseClass& c, Storage& object, void* returned, const char* what) {
    Check(c.name, returned == object.At(0), what);
    Check(c.name, object.PointerAt(0) == c.vftable, "  own vftable installed");
    Check(c.name, object.PointerAt(kVbptr) == c.vbtable, "  complete object: vbtable installed");
    Check(c.name, object.PointerAt(kVbptr + c.virtualBaseOffset) == c.partVftable,
          "  IDisposable part's vftable installed");
}

void CheckVirtualBaseClass(VirtualBaseClass& c) {
    Check(c.name, c.vbtable[0] == -4 && c.vbtable[1] == c.virtualBaseOffset, "vbtable as clang lays the class out");

    Storage object;
    Fill(object);
    CheckConstructedComplete(c, object, c.construct(object.At(0), 1), "default constructor (complete) returns this");

    // A base-class construction: the vbptr is the derived class's; the IDisposable part
    // is found through it and the vbptr itself stays.
    int derivedVbtable[2] = {-4, 20};
    Fill(object);
    object.PointerAt(kVbptr) = derivedVbtable;
    void* returned = c.construct(object.At(0), 0);
    Check(c.name,
          returned == object.At(0) && object.PointerAt(0) == c.vftable && object.PointerAt(kVbptr) == derivedVbtable &&
              object.PointerAt(kVbptr + 20) == c.partVftable,
          "default constructor (base) uses the derived vbtable and leaves it");

    Storage source;
    Fill(source);
    source.ByteAt(kMember) = 0x5A;
    Fill(object);
    CheckConstructedComplete(c, object, c.copy(object.At(0), source.At(0), 1), "copy constructor returns this");
    Check(c.name, CopiedOnlyWhatItShould(c, object), "copy constructor copies only Address's member");

    Fill(object);
    object.PointerAt(kVbptr) = derivedVbtable;
    c.destroy(object.At(0));
    Check(c.name,
          object.PointerAt(0) == c.vftable && object.PointerAt(kVbptr + 20) == c.partVftable &&
              object.PointerAt(kVbptr) == derivedVbtable,
          "destructor restores the class's tables");

    Fill(object);
    returned = c.assign(object.At(0), source.At(0));
    Check(c.name,
          returned == object.At(0) && object.words[0] == kGarbage && object.words[1] == kGarbage &&
              object.ByteAt(kMember) == (c.copiesMember ? 0x5A : 0xCD),
          "assignment returns this and copies only Address's member");
}

void CheckHTTPResponse() {
    Storage object;
    Storage source;
    Fill(object);
    Fill(source);
    Check(HTTPResponseDefault(object.At(0)) == object.At(0) && object.PointerAt(0) == HTTPResponseVftable &&
              object.words[1] == kGarbage,
          "HTTPResponse: default constructor installs its vftable, takes no flag");
    Fill(object);
    Check(HTTPResponseCopy(object.At(0), source.At(0)) == object.At(0) && object.PointerAt(0) == HTTPResponseVftable,
          "HTTPResponse: copy constructor installs its vftable");
    Fill(object);
    HTTPResponseDestructor(object.At(0));
    Check(object.PointerAt(0) == HTTPResponseVftable, "HTTPResponse: destructor restores its vftable");
    Fill(object);
    Check(HTTPResponseAssign(object.At(0), source.At(0)) == object.At(0) && object.words[0] == kGarbage,
          "HTTPResponse: assignment returns this and copies nothing");
}

// ---- Part two: ordinary C++ derivation ---------------------------------------------

// Where the IDisposable part of a complete object of the class lies, seen from its vbptr.
template <typename T>
int VirtualBaseOffsetOf(T& object) {
    auto* start = reinterpret_cast<unsigned char*>(&object);
    return static_cast<int>(reinterpret_cast<unsigned char*>(static_cast<Kavrel::IDisposable*>(&object)) - start) -
           kVbptr;
}

// The derived classes add no data and declare no constructor or destructor, so clang
// lays them out like the interface classes themselves (no vtordisp, nothing between the
// vbptr's class part and IDisposable); their state lives outside the objects.
int g_disposals = 0;
unsigned long g_timeoutB = 0;

template <typename Base>
class Disposable : public Base {
public:
    Kavrel::HRESULT_T GetObjectId(unsigned long* id) override {
        *id = 7;
        return 0;
    }
    Kavrel::HRESULT_T GetDescription(wchar_t*, unsigned long) override { return 1; }
    void Dispose() override { ++g_disposals; }
    bool IsDisposed() override { return g_disposals > 0; }
};

class ClientAddress final : public Disposable<Kavrel::Address> {
public:
    Kavrel::HRESULT_T GetPortName(wchar_t*, unsigned long) override { return 0; }
    Kavrel::HRESULT_T CreateStream(unsigned long selector, Kavrel::Stream**) override {
        return static_cast<Kavrel::HRESULT_T>(selector + 40);
    }
    Kavrel::HRESULT_T CreateNotifier(Kavrel::Notifier**) override { return 0; }
    Kavrel::HRESULT_T CreateHTTPRequest(Kavrel::HTTPRequest**) override { return 0; }
    Kavrel::HRESULT_T CreateMIBConnection(Kavrel::MIBConnection**) override { return 0; }
    bool IsReachable() override { return true; }
    Kavrel::HRESULT_T Resolve() override { return 0; }
    unsigned char State() const { return m_state; }
    void SetState(unsigned char state) { m_state = state; }
};

class ClientStream final : public Disposable<Kavrel::Stream> {
public:
    Kavrel::HRESULT_T Open() override { return 11; }
    Kavrel::HRESULT_T Write(const void*, unsigned long length, unsigned long* written) override {
        *written = length;
        return 0;
    }
    unsigned long QueryAvailable() override { return 33; }
    Kavrel::HRESULT_T Read(void*, unsigned long, unsigned long* received) override {
        *received = 0;
        return 0;
    }
    Kavrel::HRESULT_T Close() override { return 0; }
    Kavrel::HRESULT_T Flush() override { return 0; }
    unsigned long GetTimeoutA() override { return 0; }
    Kavrel::HRESULT_T SetTimeoutA(unsigned long) override { return 0; }
    unsigned long GetTimeoutB() override { return g_timeoutB; }
    Kavrel::HRESULT_T SetTimeoutB(unsigned long value) override {
        g_timeoutB = value;
        return 0;
    }
    unsigned long GetTimeoutC() override { return 0; }
    Kavrel::HRESULT_T SetTimeoutC(unsigned long) override { return 0; }
};

class ClientResponse final : public Kavrel::HTTPResponse {
public:
    Kavrel::HRESULT_T GetStatusCode(unsigned long* status) override {
        *status = 200;
        return 0;
    }
    Kavrel::HRESULT_T GetHeader(const wchar_t*, wchar_t*, unsigned long) override { return 0; }
    Kavrel::HRESULT_T GetBodyLength(unsigned long*) override { return 0; }
    Kavrel::HRESULT_T ReadBody(void*, unsigned long, unsigned long*) override { return 0; }
    void Dispose() override {}
};

void CheckDerivedAddress() {
    ClientAddress a;
    a.SetState(0x21);
    Kavrel::Address& asAddress = a;
    Check(asAddress.CreateStream(2, nullptr) == 42, "derived Address: virtual calls reach the derived class");
    static_cast<Kavrel::IDisposable&>(a).Dispose();
    Check(g_disposals == 1, "derived Address: Dispose through the IDisposable part");

    ClientAddress b(a);
    Check(b.State() == 0x21, "derived Address: copy constructor copied the member");
    Check(static_cast<Kavrel::Address&>(b).CreateStream(0, nullptr) == 40, "derived Address: copy dispatches");

    ClientAddress c;
    c.SetState(0);
    c = a;
    Check(c.State() == 0x21, "derived Address: assignment copied the member");
    Check(&static_cast<Kavrel::Address&>(c).operator=(b) == &c, "Address::operator= returns the object");

    alignas(8) unsigned char place[sizeof(ClientAddress)];
    auto* d = new (place) ClientAddress();
    d->~ClientAddress();
    // cppcheck-suppress uninitvar ; the destroyed object's first address is what this reads on purpose
    Check(*reinterpret_cast<void**>(place) == AddressVftable,
          "derived Address: after destruction the Address vftable is back");
}

void CheckDerivedStream() {
    ClientStream s;
    Kavrel::Stream& asStream = s;
    Check(asStream.Open() == 11 && asStream.QueryAvailable() == 33, "derived Stream: virtual calls");
    asStream.SetTimeoutB(200);
    Check(asStream.GetTimeoutB() == 200, "derived Stream: time-out slots");
    ClientStream t(s);
    ClientStream u;
    u = t;
    Check(&static_cast<Kavrel::Stream&>(u).operator=(t) == &u, "Stream::operator= returns the object");
    Check(static_cast<Kavrel::Stream&>(t).Open() == 11, "derived Stream: copy dispatches");
    unsigned long id = 0;
    static_cast<Kavrel::IDisposable&>(u).GetObjectId(&id);
    Check(id == 7, "derived Stream: the IDisposable part dispatches");
}

void CheckDerivedResponse() {
    ClientResponse r;
    ClientResponse copy(r);
    unsigned long status = 0;
    static_cast<Kavrel::HTTPResponse&>(copy).GetStatusCode(&status);
    Check(status == 200, "derived HTTPResponse: copy dispatches");
}

}  // namespace

extern "C" void __cdecl AbiClientMain() {
    ClientAddress address;
    ClientStream stream;
    VirtualBaseClass classes[] = {
        {"Address", AddressDefault, AddressCopy, AddressDestructor, AddressAssign, AddressVftable, AddressPartVftable,
         AddressVbtable, VirtualBaseOffsetOf(address), true},
        {"Stream", StreamDefault, StreamCopy, StreamDestructor, StreamAssign, StreamVftable, StreamPartVftable,
         StreamVbtable, VirtualBaseOffsetOf(stream), false},
        {"Notifier", NotifierDefault, NotifierCopy, NotifierDestructor, NotifierAssign, NotifierVftable,
         NotifierPartVftable, NotifierVbtable, VirtualBaseOffsetOf(stream), false},
        {"HTTPRequest", HTTPRequestDefault, HTTPRequestCopy, HTTPRequestDestructor, HTTPRequestAssign,
         HTTPRequestVftable, HTTPRequestPartVftable, HTTPRequestVbtable, VirtualBaseOffsetOf(stream), false},
        {"MIBConnection", MIBConnectionDefault, MIBConnectionCopy, MIBConnectionDestructor, MIBConnectionAssign,
         MIBConnectionVftable, MIBConnectionPartVftable, MIBConnectionVbtable, VirtualBaseOffsetOf(stream), false},
    };
    for (VirtualBaseClass& c : classes) CheckVirtualBaseClass(c);
    CheckHTTPResponse();
    CheckDerivedAddress();
    CheckDerivedStream();
    CheckDerivedResponse();
    Print(g_failures == 0 ? "all checks passed\r\n" : "some checks FAILED\r\n");
    ExitProcess(g_failures == 0 ? 0 : 1);
}
