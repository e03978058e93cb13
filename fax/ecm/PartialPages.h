// A page's bytes (any coding: the frames carry them as they are) cut into the error
// correction mode's frames and partial pages (T.30 Annex A: frames of 256 or 64 octets, at most
// 256 frames a partial page) on the sending side, and put together again
// from the frames that arrived on the receiving side.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fax/t30/EcmFields.h"
#include "fax/t30/Frame.h"

namespace Fax::Ecm {

// The sender's view: frame f of block b carries octets [(b * 256 + f) * size, ...) of the page.
class PageBlocks {
public:
    PageBlocks(const std::vector<uint8_t>& page, unsigned frameOctets);

    unsigned Blocks() const { return m_blocks; }
    unsigned FramesIn(unsigned block) const;
    // The FCD frame (address, control, FCF, frame number, data) of a frame of a block.
    T30::Frame FcdFrame(unsigned block, unsigned frame) const;

private:
    const std::vector<uint8_t>& m_page;
    unsigned m_frameOctets;
    size_t m_frames;
    unsigned m_blocks;
};

// The frames of a block (or those of it a map names) as they go: the FCD frames, then three
// RCP frames.
std::vector<T30::Frame> BlockFrames(const PageBlocks& blocks, unsigned block, const T30::FrameMap& frames);
// The bit stream of a block (or of the frames of it a map names) as it goes after +FTM at
// bitsPerSecond: flags (LeadingFlags of them), the FCD frames, three RCP frames, flags.
std::vector<uint8_t> BlockStream(const PageBlocks& blocks, unsigned block, const T30::FrameMap& frames,
                                 unsigned bitsPerSecond);
unsigned LeadingFlags(unsigned bitsPerSecond);
// The map of every frame of a block of that many frames.
T30::FrameMap AllFrames(unsigned frames);

// The receiver's view of the block under way: FCD frames stored by their number.
class BlockAssembly {
public:
    explicit BlockAssembly(unsigned frameOctets) : m_frameOctets(frameOctets) {}

    // An FCD frame is kept (a later copy of a number replaces the earlier one); an RCP
    // is noted; other frames and FCDs too long for the frame size are left out.
    void Take(const T30::Frame& frame);
    bool SawRcp() const { return m_sawRcp; }
    // Frames of 0..frames-1 not received yet.
    T30::FrameMap Missing(unsigned frames) const;
    // Frames 0..frames-1 appended to page, in order; only meaningful when none is missing.
    void AppendTo(std::vector<uint8_t>& page, unsigned frames) const;
    // Ready for the next block (the frame size may change only at a new DCS).
    void Clear();
    void SetFrameOctets(unsigned frameOctets) { m_frameOctets = frameOctets; }
    unsigned Received() const { return m_have.Count(); }

private:
    unsigned m_frameOctets;
    std::array<std::vector<uint8_t>, T30::kFramesPerBlock> m_frames;
    T30::FrameMap m_have;
    bool m_sawRcp = false;
};

}  // namespace Fax::Ecm
