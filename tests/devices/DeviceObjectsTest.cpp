// The objects of the reference device library through the Microsoft ABI, as the
// product sees them: selectors, time-outs, descriptions, the operations it has no
// device for, and objects that end in any order.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "bulk/io/KavrelAbi.h"
#include "tests/support/PrivateBytes.h"

namespace {

using Kavrel::Count;
using Kavrel::HResult;

const HResult kOk = 0;
const HResult kNotImplemented = static_cast<HResult>(0x80004001);
const HResult kPointer = static_cast<HResult>(0x80004003);
const HResult kInvalidArgument = static_cast<HResult>(0x80070057);
const HResult kBufferTooSmall = static_cast<HResult>(0x8007007A);

// Slots the product does not call, typed here.
typedef Count(KAVREL_THISCALL* StreamGetter)(Kavrel::Stream*);
typedef HResult(KAVREL_THISCALL* AddressMaker)(Kavrel::Address*, void**);
// Positions in the stream's function table, counted from zero; they have to follow the interface's
// order of functions.
const int kGetTimeoutASlot = 7;
const int kGetTimeoutCSlot = 11;

// Reads the object's function table as a plain array and calls one entry. The compiler cannot
// check the cast, so the slot must really hold a function of the StreamGetter form.
Count CallGetter(Kavrel::Stream* stream, int slot) {
    void* const* table = reinterpret_cast<void* const*>(stream->vfptr);
    return reinterpret_cast<StreamGetter>(table[slot])(stream);
}

HResult CallMaker(Kavrel::Address* address, int slot, void** out) {
    void* const* table = reinterpret_cast<void* const*>(address->vfptr);
    return reinterpret_cast<AddressMaker>(table[slot])(address, out);
}

// The buffer starts zeroed, so a call that fails without writing gives an empty string besides the
// recorded failure.
std::wstring Description(Kavrel::IDisposable* object) {
    wchar_t buffer[64] = {};
    EXPECT_EQ(object->vfptr->GetDescription(object, buffer, 64), kOk);
    return buffer;
}

class DeviceObjects : public ::testing::Test {
protected:
    void SetUp() override {
        address = CreateAddressFromPortName(L"loop");
        ASSERT_NE(address, nullptr);
    }
    // A test that disposes of the address itself must set the member to null, or it would be
    // disposed of twice here.
    void TearDown() override {
        if (address) Kavrel::Dispose(address);
    }
    Kavrel::Address* address = nullptr;
};

TEST_F(DeviceObjects, SelectorsZeroAndOneGiveStreamsOthersAreRefused) {
    for (Count selector : {0u, 1u}) {
        Kavrel::Stream* stream = nullptr;
        ASSERT_EQ(Kavrel::CreateStream(address, selector, &stream), kOk);
        ASSERT_NE(stream, nullptr);
        Kavrel::Dispose(stream);
    }
    // Starts as a non-null dummy so that the check below shows the refused call itself clearing
    // the result. It is never dereferenced.
    Kavrel::Stream* stream = reinterpret_cast<Kavrel::Stream*>(1);
    EXPECT_EQ(Kavrel::CreateStream(address, 2, &stream), kInvalidArgument);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(Kavrel::CreateStream(address, 0, nullptr), kPointer);
}

TEST_F(DeviceObjects, TimeoutsStartAtTheirDefaultsAndKeepWhatIsSet) {
    Kavrel::Stream* stream = nullptr;
    ASSERT_EQ(Kavrel::CreateStream(address, 0, &stream), kOk);
    EXPECT_EQ(CallGetter(stream, kGetTimeoutASlot), 18000u);
    EXPECT_EQ(Kavrel::GetTimeoutB(stream), 1000u);
    EXPECT_EQ(CallGetter(stream, kGetTimeoutCSlot), 3000u);
    // Three different values, so a setter or getter wired to the wrong time-out would be noticed.
    Kavrel::SetTimeoutA(stream, 1);
    Kavrel::SetTimeoutB(stream, 2);
    Kavrel::SetTimeoutC(stream, 3);
    EXPECT_EQ(CallGetter(stream, kGetTimeoutASlot), 1u);
    EXPECT_EQ(Kavrel::GetTimeoutB(stream), 2u);
    EXPECT_EQ(CallGetter(stream, kGetTimeoutCSlot), 3u);
    Kavrel::Dispose(stream);
}

// A stream that was never given Open opens on first use.
TEST_F(DeviceObjects, StreamWorksWithoutOpen) {
    Kavrel::Stream* stream = nullptr;
    ASSERT_EQ(Kavrel::CreateStream(address, 1, &stream), kOk);
    Count written = 0, received = 0;
    EXPECT_EQ(Kavrel::Write(stream, "hi", 2, &written), kOk);
    EXPECT_EQ(written, 2u);
    // The loop port gives back what was written, so the two bytes are ready to be read on the same
    // stream.
    EXPECT_EQ(Kavrel::QueryAvailable(stream), 2u);
    char buffer[8] = {};
    EXPECT_EQ(Kavrel::Read(stream, buffer, sizeof(buffer), &received), kOk);
    EXPECT_EQ(std::string(buffer, received), "hi");
    // A null buffer with a non-zero length and a null count pointer are both reported as errors
    // instead of being followed.
    EXPECT_EQ(Kavrel::Write(stream, nullptr, 2, &written), kPointer);
    EXPECT_EQ(Kavrel::Read(stream, buffer, sizeof(buffer), nullptr), kPointer);
    Kavrel::Dispose(stream);
}

TEST_F(DeviceObjects, DescriptionsNameThePortAndRespectTheBuffer) {
    Kavrel::Stream* stream = nullptr;
    ASSERT_EQ(Kavrel::CreateStream(address, 0, &stream), kOk);
    EXPECT_EQ(Description(Kavrel::DisposablePart(address)), L"loop");
    EXPECT_EQ(Description(Kavrel::DisposablePart(stream)), L"loop");
    // Starts with a letter so that the refused call can be seen to empty the buffer. "loop" needs
    // four characters and a terminator: size 4 is refused and size 5 just fits.
    wchar_t small[8] = {L'x'};
    EXPECT_EQ(address->vfptr->GetPortName(address, small, 4), kBufferTooSmall);
    EXPECT_EQ(small[0], L'\0');
    EXPECT_EQ(address->vfptr->GetPortName(address, small, 5), kOk);
    EXPECT_EQ(std::wstring(small), L"loop");
    Count first = 0, second = 0;
    Kavrel::IDisposable* a = Kavrel::DisposablePart(address);
    Kavrel::IDisposable* s = Kavrel::DisposablePart(stream);
    EXPECT_EQ(a->vfptr->GetObjectId(a, &first), kOk);
    EXPECT_EQ(s->vfptr->GetObjectId(s, &second), kOk);
    // The address and the stream share a description, but each has an id of its own.
    EXPECT_NE(first, second);
    Kavrel::Dispose(stream);
}

TEST_F(DeviceObjects, NotifiersWebRequestsAndManagementAreNotProvided) {
    // Each slot gets a non-null dummy, so the null afterwards proves that the refused call cleared
    // it.
    for (int slot : {3, 4, 5}) {
        void* made = reinterpret_cast<void*>(1);
        EXPECT_EQ(CallMaker(address, slot, &made), kNotImplemented);
        EXPECT_EQ(made, nullptr);
    }
}

// Streams keep what they need, so the address may go first.
TEST_F(DeviceObjects, StreamOutlivesItsAddress) {
    Kavrel::Stream* stream = nullptr;
    ASSERT_EQ(Kavrel::CreateStream(address, 0, &stream), kOk);
    Kavrel::Dispose(address);
    // Keeps TearDown from disposing of the address a second time.
    address = nullptr;
    Count written = 0;
    EXPECT_EQ(Kavrel::Write(stream, "x", 1, &written), kOk);
    EXPECT_EQ(Description(Kavrel::DisposablePart(stream)), L"loop");
    Kavrel::Dispose(stream);
}

// Every opened loop stream holds a 64 KB buffer: were Dispose to keep any object, a few
// hundred rounds would keep megabytes.
TEST(DeviceObjectLifetime, DisposeGivesTheMemoryBack) {
    const int kRounds = 300;
    // 300 rounds of 65536 bytes are 19660800 bytes. The 4194304 allowed here equal 64 such
    // buffers, which leaves room for ordinary heap movement while a leak in each round still goes
    // well past it.
    const SIZE_T kTolerance = 4 * 1024 * 1024;  // far below the 19 MB a leak would keep
    // One full life of an address and a stream. It returns false when a step fails, so rounds that
    // never used the buffer cannot make the memory check pass.
    auto round = [] {
        Kavrel::Address* address = CreateAddressFromPortName(L"loop");
        Kavrel::Stream* stream = nullptr;
        if (!address || Kavrel::CreateStream(address, 0, &stream) != kOk) return false;
        // Filling the buffer makes its pages real, so the process's private bytes show it.
        static const std::string fill(65536, 'f');
        Count written = 0;
        bool used = Kavrel::Open(stream) == kOk && Kavrel::Write(stream, fill.data(), 65536, &written) == kOk &&
                    written == 65536;
        // The outcome is already stored in used, so both objects are released even when the open
        // or the write failed.
        Kavrel::Dispose(stream);
        Kavrel::Dispose(address);
        return used;
    };
    // This round also creates the static fill string, which stays allocated and must therefore be
    // counted before the first measurement.
    ASSERT_TRUE(round());  // the heap's first growth is not a leak
    SIZE_T before = TrelwinTest::PrivateBytes();
    for (int i = 0; i < kRounds; ++i) ASSERT_TRUE(round());
    EXPECT_LT(TrelwinTest::PrivateBytes(), before + kTolerance);
}

}  // namespace
