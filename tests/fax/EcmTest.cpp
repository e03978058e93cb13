// Error correction mode's pieces: HDLC framing over every split and bit offset of the stream,
// aborts, bad FCS, zero insertion at its edges; the frame map and PPS/CTC fields as the line
// holds them; partial pages cut and put together again; the sender's answers to PPR.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fax/ecm/BlockSending.h"
#include "fax/ecm/HdlcFraming.h"
#include "fax/ecm/PartialPages.h"
#include "fax/t30/EcmFields.h"
#include "fax/t30/FaxParameters.h"
#include "fax/t30/FrameControl.h"
#include "fax/t30/FrameDescription.h"

namespace {

using namespace Fax;
using Bytes = std::vector<uint8_t>;
using Frames = std::vector<Bytes>;

// Above the longest sample frame (260 octets) and below the 310 octets that the overlong test
// sends.
constexpr size_t kMaxOctets = 300;

// Puts the frames between flags as one stream. Tests that damage the stream rely on the default of
// two leading flags to know where the first frame begins.
Bytes Encode(const Frames& frames, unsigned leadingFlags = 2) {
    Ecm::HdlcEncoder encoder;
    encoder.Flags(leadingFlags);
    for (const Bytes& frame : frames) encoder.Frame(frame.data(), frame.size());
    encoder.Flags(2);
    return encoder.Finish();
}

// A new decoder for each call, so the bad-frame count covers this stream alone and overwrites what
// the caller had in bad.
Frames Decode(const Bytes& stream, unsigned* bad = nullptr) {
    Ecm::HdlcDecoder decoder(kMaxOctets);
    Frames out;
    decoder.Feed(stream.data(), stream.size(), out);
    if (bad != nullptr) *bad = decoder.BadFrames();
    return out;
}

// The stream moved by `bits` bit positions later on the line (what precedes it: zeros).
Bytes ShiftedLater(const Bytes& stream, unsigned bits) {
    // One octet more than the input, to take the bits pushed out at the end.
    Bytes out(stream.size() + 1, 0);
    for (size_t i = 0; i < stream.size() * 8; ++i) {
        const unsigned bit = (stream[i / 8] >> (i % 8)) & 1u;
        const size_t at = i + bits;
        out[at / 8] = static_cast<uint8_t>(out[at / 8] | (bit << (at % 8)));
    }
    // Fills the rest of the last octet with ones. Shifted by 3, that octet holds three bits of the
    // stream and then five ones.
    for (size_t at = stream.size() * 8 + bits; at < out.size() * 8; ++at)
        out[at / 8] = static_cast<uint8_t>(out[at / 8] | (1u << (at % 8)));
    return out;
}

Frames SampleFrames() {
    std::mt19937 random(19);
    Frames frames = {
        {0xFF, 0x03, 0x06, 0x00},                      // an FCD without data
        Bytes(40, 0xFF),                               // a zero after every five ones
        Bytes(33, 0x7E),                               // flags inside the data
        Bytes(20, 0x00),          {0xFF, 0x03, 0x86},  // RCP
        {0x1F, 0x1F, 0xF8, 0x3E},                      // five ones right across octet edges
    };
    Bytes noise(260);
    for (uint8_t& octet : noise) octet = static_cast<uint8_t>(random());
    frames.push_back(noise);
    return frames;
}

TEST(HdlcFraming, FramesComeBackWhateverTheirContent) {
    const Frames frames = SampleFrames();
    EXPECT_EQ(frames, Decode(Encode(frames)));
    // Each frame once more by itself behind a single opening flag, so none depends on a neighbour
    // or on a second flag to be found.
    for (const Bytes& frame : frames) EXPECT_EQ(Frames{frame}, Decode(Encode({frame}, 1)));
}

TEST(HdlcFraming, NoSixOnesInARowBetweenTheFlags) {
    const Frames frames = {Bytes(64, 0xFF), {0xFF, 0x03, 0x06, 0x3F, 0xFC}};
    for (const Bytes& frame : frames) {
        Ecm::HdlcEncoder encoder;
        encoder.Frame(frame.data(), frame.size());  // the frame, then its closing flag
        const Bytes stream = encoder.Finish();
        const size_t frameBits = stream.size() * 8 - 8;  // the closing flag fills the last octet
        unsigned ones = 0, longest = 0;
        for (size_t i = 0; i < frameBits; ++i) {
            ones = (stream[i / 8] >> (i % 8) & 1) != 0 ? ones + 1 : 0;
            if (ones > longest) longest = ones;
        }
        EXPECT_EQ(5u, longest);
    }
}

TEST(HdlcFraming, EverySplitOfTheStreamGivesTheSameFrames) {
    const Frames frames = SampleFrames();
    const Bytes stream = Encode(frames);
    // Both ends are included, so one of the two feeds is empty at split 0 and at the full size.
    // Feed appends to out, and a frame cut by the split has to be completed from state kept in the
    // decoder.
    for (size_t split = 0; split <= stream.size(); ++split) {
        Ecm::HdlcDecoder decoder(kMaxOctets);
        Frames out;
        decoder.Feed(stream.data(), split, out);
        decoder.Feed(stream.data() + split, stream.size() - split, out);
        ASSERT_EQ(frames, out) << "split at " << split;
    }
    Ecm::HdlcDecoder decoder(kMaxOctets);
    Frames out;
    // The extreme case: each flag, inserted zero and FCS is spread over separate feeds.
    for (uint8_t octet : stream) decoder.Feed(&octet, 1, out);
    EXPECT_EQ(frames, out);
}

TEST(HdlcFraming, FoundAtAnyBitOffsetBehindNoise) {
    const Frames frames = SampleFrames();
    const Bytes stream = Encode(frames);
    for (unsigned bits = 0; bits < 8; ++bits) {
        Bytes shifted = ShiftedLater(stream, bits);
        shifted.insert(shifted.begin(), {0x12, 0xA5, 0x00, 0xFF, 0x3C});  // the modem's training tail
        EXPECT_EQ(frames, Decode(shifted)) << bits << " bits later";
    }
}

TEST(HdlcFraming, SharedFlagsBetweenFramesAndRunsOfFlags) {
    const Frames frames = {{0xFF, 0x03, 0x86}, {0xFF, 0x03, 0x86}, {0xFF, 0x03, 0x86}};
    EXPECT_EQ(frames, Decode(Encode(frames, 200)));
    // Flags that share their zeros: 0111111011111101111110.
    Ecm::HdlcEncoder encoder;
    encoder.Flags(1);
    encoder.Frame(frames[0].data(), frames[0].size());
    Bytes stream = encoder.Finish();
    EXPECT_EQ(Frames{frames[0]}, Decode(stream));
    const Bytes sharedFlags = {0x7E, 0xBF, 0xDF};  // bits of three flags sharing zeros, then ones
    Bytes joined = sharedFlags;
    joined.insert(joined.end(), stream.begin(), stream.end());
    EXPECT_EQ(Frames{frames[0]}, Decode(joined));
}

TEST(HdlcFraming, AbortsBadFcsAndOverlongFramesAreDropped) {
    const Bytes good = {0xFF, 0x03, 0x06, 0x05, 0x11, 0x22};
    Bytes stream = Encode({good, good});
    // A bit flipped inside the first frame: its FCS fails, the second arrives.
    Bytes damaged = stream;
    // Two flags lead the stream, so octet 4 lies inside the first frame.
    damaged[4] ^= 0x10;
    unsigned bad = 0;
    EXPECT_EQ(Frames{good}, Decode(damaged, &bad));
    EXPECT_EQ(1u, bad);
    // Seven ones inside the first frame abort it; the flag after them opens the second.
    Bytes aborted = stream;
    // Two octets of ones make at least sixteen in a row, well past the seven that abort a frame.
    aborted[4] = 0xFF;
    aborted[5] = 0xFF;
    EXPECT_EQ(Frames{good}, Decode(aborted, &bad));
    // An aborted frame is dropped without being counted as bad; that count is for frames whose FCS
    // fails.
    EXPECT_EQ(0u, bad);
    // More octets than any frame has between two flags: dropped, memory bounded.
    const Frames withLong = {Bytes(kMaxOctets + 10, 0x55), good};
    EXPECT_EQ(Frames{good}, Decode(Encode(withLong)));
    // Nothing but ones or zeros: no frame.
    EXPECT_TRUE(Decode(Bytes(100, 0xFF)).empty());
    EXPECT_TRUE(Decode(Bytes(100, 0x00)).empty());
    // Flags alone, with nothing between them, give no frame either.
    EXPECT_TRUE(Decode(Bytes(100, 0x7E)).empty());
}

TEST(FrameMap, BitsAsTheLineNumbersThem) {
    T30::FrameMap map;
    // 256 is one past the last frame number and must be ignored: the count below is 5, not 6.
    for (unsigned frame : {0u, 9u, 10u, 11u, 255u, 256u}) map.Set(frame);
    const Bytes fif = map.Fif();
    ASSERT_EQ(32u, fif.size());
    // Frame n is bit n % 8 of octet n / 8, lowest bit first. Frames 9 to 11 are bits 1 to 3 of
    // octet 1, so 0x0E, and frame 255 is the top bit of octet 31.
    EXPECT_EQ(0x01, fif[0]);
    EXPECT_EQ(0x0E, fif[1]);
    EXPECT_EQ(0x80, fif[31]);
    EXPECT_EQ(5u, map.Count());
    EXPECT_EQ("frames 0, 9-11, 255 (5 of 256)", map.Describe());
    T30::FrameMap back;
    ASSERT_TRUE(T30::FrameMap::FromFif(fif.data(), fif.size(), back));
    EXPECT_EQ(fif, back.Fif());
    // The map has a fixed size of 32 octets; one octet less is refused.
    EXPECT_FALSE(T30::FrameMap::FromFif(fif.data(), 31, back));
    EXPECT_EQ("no frames (0 of 256)", T30::FrameMap().Describe());
}

TEST(EcmFields, PartialPageCommandsAndTheirWords) {
    T30::PartialPage partial;
    partial.command = T30::kMps;
    partial.page = 257;
    partial.block = 2;
    partial.frames = 256;
    const Bytes fif = T30::BuildPpsFif(partial, true);
    EXPECT_EQ((Bytes{0x4F, 0x01, 0x02, 0xFF}), fif);
    T30::PartialPage back;
    ASSERT_TRUE(T30::ParsePpsFif(fif.data(), fif.size(), back));
    EXPECT_EQ(T30::kMps, back.command);
    EXPECT_EQ(1u, back.page);
    EXPECT_EQ(256u, back.frames);
    partial.command = T30::kNullCommand;
    partial.frames = 1;
    EXPECT_EQ((Bytes{0x00, 0x01, 0x02, 0x00}), T30::BuildPpsFif(partial, true));

    struct Case {
        T30::Frame frame;
        const char* words;
    };
    T30::FrameMap map;
    map.Set(3);
    map.Set(4);
    const T30::SignallingRate v29{9600, T30::Modulation::V29};
    const Case cases[] = {
        {T30::BuildFrame(T30::kPps | T30::kXBit, fif, true), "PPS (final, X=1): MPS, page 1, block 2, 256 frames"},
        {T30::BuildFrame(T30::kPpr, map.Fif(), true), "PPR (final, X=0): resend frames 3-4 (2 of 256)"},
        {T30::BuildFrame(T30::kCtc | T30::kXBit, T30::BuildCtcFif(v29), true),
         "CTC (final, X=1): continue at 9600 bit/s V.29"},
        {T30::BuildFrame(T30::kEor | T30::kXBit, {T30::kEop | T30::kXBit}, true), "EOR (final, X=1): EOP"},
        {T30::BuildFrame(T30::kFcd, {7, 1, 2, 3}, false), "FCD (not final): frame 7, 3 octets"},
        {T30::BuildFrame(T30::kRcp, {}, false), "RCP (not final)"},
        {T30::BuildFrame(T30::kCtr, {}, true), "CTR (final, X=0)"},
        {T30::BuildFrame(T30::kErr, {}, true), "ERR (final, X=0)"},
        {T30::BuildFrame(T30::kRr | T30::kXBit, {}, true), "RR (final, X=1)"},
        {T30::BuildFrame(T30::kRnr, {}, true), "RNR (final, X=0)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.words, T30::DescribeFrame(c.frame));
}

TEST(EcmFields, DcsChoosesErrorCorrectionAndItsFrameSize) {
    T30::Settings settings;
    settings.ecm = true;
    for (bool small : {false, true}) {
        settings.ecmSmallFrames = small;
        const Bytes fif = T30::BuildDcsFif(settings);
        ASSERT_EQ(4u, fif.size());
        EXPECT_EQ(0x80, fif[2] & 0x80);          // bit 24: an octet follows
        EXPECT_EQ(small ? 0x0C : 0x04, fif[3]);  // bits 27 and 28
        T30::Settings back;
        ASSERT_TRUE(T30::ParseDcsFif(fif.data(), fif.size(), back));
        EXPECT_TRUE(back.ecm);
        EXPECT_EQ(small ? 64u : 256u, T30::EcmFrameOctets(back));
    }
    settings.ecm = false;
    T30::Settings back;
    const Bytes plain = T30::BuildDcsFif(settings);
    EXPECT_EQ(3u, plain.size());
    ASSERT_TRUE(T30::ParseDcsFif(plain.data(), plain.size(), back));
    EXPECT_FALSE(back.ecm);
}

// i * 7 alone would repeat after 256 octets and make the 256-octet frames of a page identical.
// Adding i / 256 makes neighbouring frames differ, so a swapped or repeated frame shows up in the
// comparison.
Bytes PageOf(size_t size) {
    Bytes page(size);
    for (size_t i = 0; i < size; ++i) page[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return page;
}

// Every block's stream through the deframer into an assembly, frames in `lost` dropped on
// the line the first time and sent again as the PPR asks.
Bytes ThroughTheLine(const Bytes& page, unsigned frameOctets, const std::vector<unsigned>& lost) {
    Ecm::PageBlocks blocks(page, frameOctets);
    Bytes received;
    for (unsigned block = 0; block < blocks.Blocks(); ++block) {
        const unsigned count = blocks.FramesIn(block);
        Ecm::BlockAssembly assembly(frameOctets);
        Ecm::HdlcDecoder decoder(frameOctets + 6);
        Frames frames;
        const Bytes stream = Ecm::BlockStream(blocks, block, Ecm::AllFrames(count), 14400);
        decoder.Feed(stream.data(), stream.size(), frames);
        for (const Bytes& octets : frames) {
            T30::Frame frame{octets};
            const bool dropped =
                frame.Fcf() == T30::kFcd && std::find(lost.begin(), lost.end(), frame.bytes[3]) != lost.end();
            if (!dropped) assembly.Take(frame);
        }
        EXPECT_TRUE(assembly.SawRcp());
        const T30::FrameMap missing = assembly.Missing(count);
        Ecm::BlockSendState state(count);
        if (!missing.Empty()) {
            EXPECT_EQ(Ecm::BlockStep::Resend, state.OnPpr(missing, true));
            frames.clear();
            const Bytes again = Ecm::BlockStream(blocks, block, state.Pending(), 9600);
            decoder.Feed(again.data(), again.size(), frames);
            for (const Bytes& octets : frames) assembly.Take(T30::Frame{octets});
        }
        EXPECT_TRUE(assembly.Missing(count).Empty());
        assembly.AppendTo(received, count);
    }
    return received;
}

TEST(PartialPages, PagesOfEverySizeComeBackWhole) {
    struct Case {
        size_t size;
        unsigned frameOctets;
        unsigned blocks;
        unsigned lastBlockFrames;
    };
    const Case cases[] = {
        {1, 256, 1, 1},     {256, 256, 1, 1},    {257, 256, 1, 2},    {65536, 256, 1, 256},
        {65537, 256, 2, 1}, {100000, 64, 7, 27}, {16384, 64, 1, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes page = PageOf(c.size);
        Ecm::PageBlocks blocks(page, c.frameOctets);
        EXPECT_EQ(c.blocks, blocks.Blocks());
        EXPECT_EQ(c.lastBlockFrames, blocks.FramesIn(c.blocks - 1));
        EXPECT_EQ(page, ThroughTheLine(page, c.frameOctets, {}));
        EXPECT_EQ(page, ThroughTheLine(page, c.frameOctets, {0, 1, 17, 255}));
    }
}

// The frames a modem with HDLC of its own sends are the frames the bit stream framed here
// carries: the FCDs the map names in order, then three RCP.
TEST(PartialPages, BlockFramesAreTheFramesOfTheBlockStream) {
    const Bytes page = PageOf(70000);
    Ecm::PageBlocks blocks(page, 256);
    T30::FrameMap some;
    for (unsigned frame : {0u, 5u, 6u, 255u}) some.Set(frame);
    for (const T30::FrameMap& map : {Ecm::AllFrames(blocks.FramesIn(0)), some}) {
        const std::vector<T30::Frame> frames = Ecm::BlockFrames(blocks, 0, map);
        Ecm::HdlcDecoder decoder(256 + 6);
        Frames deframed;
        const Bytes stream = Ecm::BlockStream(blocks, 0, map, 14400);
        decoder.Feed(stream.data(), stream.size(), deframed);
        ASSERT_EQ(frames.size(), deframed.size());
        for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].bytes, deframed[i]) << "frame " << i;
        ASSERT_GE(frames.size(), 3u);
        for (size_t i = frames.size() - 3; i < frames.size(); ++i) EXPECT_EQ(frames[i].Fcf(), T30::kRcp);
        EXPECT_EQ(frames.size() - 3, map.Count());
    }
    // The last block's FCDs hold what is left of the page.
    const std::vector<T30::Frame> last = Ecm::BlockFrames(blocks, 1, Ecm::AllFrames(blocks.FramesIn(1)));
    EXPECT_EQ(last.front().bytes.size(), 4u + 256u);
    EXPECT_EQ(last[last.size() - 4].bytes.size(), 4u + (70000u - 65536u) % 256u);
}

TEST(PartialPages, MissingFramesAreNamedAndLaterCopiesTaken) {
    const Bytes page = PageOf(1000);
    Ecm::PageBlocks blocks(page, 256);
    Ecm::BlockAssembly assembly(256);
    assembly.Take(blocks.FcdFrame(0, 0));
    assembly.Take(blocks.FcdFrame(0, 2));
    EXPECT_EQ("frames 1, 3 (2 of 256)", assembly.Missing(4).Describe());
    T30::Frame tooLong = blocks.FcdFrame(0, 1);
    tooLong.bytes.resize(4 + 257, 0);
    assembly.Take(tooLong);  // longer than the frame size: not page data
    EXPECT_TRUE(assembly.Missing(4).Has(1));
    assembly.Take(blocks.FcdFrame(0, 1));
    assembly.Take(blocks.FcdFrame(0, 3));
    EXPECT_FALSE(assembly.SawRcp());
    Bytes out;
    assembly.AppendTo(out, 4);
    EXPECT_EQ(page, out);
    assembly.Clear();
    EXPECT_EQ(0u, assembly.Received());
}

TEST(BlockSending, FourPprsAtARateThenSlowerOrGiveUp) {
    T30::FrameMap asked;
    asked.Set(2);
    asked.Set(300 % 256);
    Ecm::BlockSendState state(10);
    EXPECT_EQ(10u, state.Pending().Count());
    EXPECT_EQ(Ecm::BlockStep::Resend, state.OnPpr(asked, true));
    EXPECT_EQ("frames 2 (1 of 256)", state.Pending().Describe());  // frame 44 is not in the block
    EXPECT_EQ(Ecm::BlockStep::Resend, state.OnPpr(asked, true));
    EXPECT_EQ(Ecm::BlockStep::Resend, state.OnPpr(asked, true));
    EXPECT_EQ(Ecm::BlockStep::ContinueSlower, state.OnPpr(asked, true));
    for (unsigned step = 1; step < Ecm::kMaxSlowdowns; ++step) {
        state.Continued();
        for (unsigned i = 1; i < Ecm::kPprsBeforeDecision; ++i)
            EXPECT_EQ(Ecm::BlockStep::Resend, state.OnPpr(asked, true));
        EXPECT_EQ(Ecm::BlockStep::ContinueSlower, state.OnPpr(asked, true));
    }
    state.Continued();
    for (unsigned i = 1; i < Ecm::kPprsBeforeDecision; ++i) state.OnPpr(asked, true);
    EXPECT_EQ(Ecm::BlockStep::GiveUp, state.OnPpr(asked, true));  // stepped down often enough

    Ecm::BlockSendState slowest(3);
    for (unsigned i = 1; i < Ecm::kPprsBeforeDecision; ++i) slowest.OnPpr(T30::FrameMap(), false);
    EXPECT_EQ(3u, slowest.Pending().Count());  // a map naming none of the block's frames: all of them
    EXPECT_EQ(Ecm::BlockStep::GiveUp, slowest.OnPpr(asked, false));
}

}  // namespace
