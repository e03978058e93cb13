#include "fax/ecm/PartialPages.h"

#include <algorithm>

#include "fax/ecm/HdlcFraming.h"
#include "fax/t30/FrameControl.h"

namespace Fax::Ecm {

namespace {

// The modem's training has just ended. On a line that loses audio the far end's modem may
// report the carrier over 100 ms late and miss the block's first frame: flags this long give
// it time before the first frame begins.
constexpr unsigned kLeadingFlagsMs = 250;
constexpr unsigned kFlagBits = 8;
constexpr unsigned kTrailingFlags = 8;
constexpr unsigned kRcpFrames = 3;
constexpr size_t kFcdHeader = 4;  // address, control, FCF, frame number

}  // namespace

PageBlocks::PageBlocks(const std::vector<uint8_t>& page, unsigned frameOctets)
    : m_page(page),
      m_frameOctets(std::max(1u, frameOctets)),
      m_frames(std::max<size_t>(1, (page.size() + m_frameOctets - 1) / m_frameOctets)),
      m_blocks(static_cast<unsigned>((m_frames + T30::kFramesPerBlock - 1) / T30::kFramesPerBlock)) {}

unsigned PageBlocks::FramesIn(unsigned block) const {
    if (block >= m_blocks) return 0;
    const size_t before = static_cast<size_t>(block) * T30::kFramesPerBlock;
    return static_cast<unsigned>(std::min<size_t>(T30::kFramesPerBlock, m_frames - before));
}

T30::Frame PageBlocks::FcdFrame(unsigned block, unsigned frame) const {
    const size_t index = static_cast<size_t>(block) * T30::kFramesPerBlock + frame;
    const size_t begin = std::min(m_page.size(), index * m_frameOctets);
    const size_t end = std::min(m_page.size(), begin + m_frameOctets);
    T30::Frame fcd;
    fcd.bytes.resize(kFcdHeader + (end - begin));
    fcd.bytes[0] = T30::kAddress;
    fcd.bytes[1] = T30::kControl;
    fcd.bytes[2] = T30::kFcd;
    fcd.bytes[3] = static_cast<uint8_t>(frame);
    std::copy(m_page.begin() + static_cast<std::ptrdiff_t>(begin), m_page.begin() + static_cast<std::ptrdiff_t>(end),
              fcd.bytes.begin() + static_cast<std::ptrdiff_t>(kFcdHeader));
    return fcd;
}

T30::FrameMap AllFrames(unsigned frames) {
    T30::FrameMap map;
    for (unsigned frame = 0; frame < frames; ++frame) map.Set(frame);
    return map;
}

unsigned LeadingFlags(unsigned bitsPerSecond) { return bitsPerSecond * kLeadingFlagsMs / 1000 / kFlagBits; }

std::vector<T30::Frame> BlockFrames(const PageBlocks& blocks, unsigned block, const T30::FrameMap& frames) {
    std::vector<T30::Frame> out;
    const unsigned count = blocks.FramesIn(block);
    for (unsigned frame = 0; frame < count; ++frame) {
        if (frames.Has(frame)) out.push_back(blocks.FcdFrame(block, frame));
    }
    const T30::Frame rcp{{T30::kAddress, T30::kControl, T30::kRcp}};
    out.insert(out.end(), kRcpFrames, rcp);
    return out;
}

std::vector<uint8_t> BlockStream(const PageBlocks& blocks, unsigned block, const T30::FrameMap& frames,
                                 unsigned bitsPerSecond) {
    HdlcEncoder encoder;
    encoder.Flags(LeadingFlags(bitsPerSecond));
    for (const T30::Frame& frame : BlockFrames(blocks, block, frames))
        encoder.Frame(frame.bytes.data(), frame.bytes.size());
    encoder.Flags(kTrailingFlags);
    return encoder.Finish();
}

void BlockAssembly::Take(const T30::Frame& frame) {
    if (!frame.IsWellFormed()) return;
    if (frame.Fcf() == T30::kRcp) {
        m_sawRcp = true;
        return;
    }
    if (frame.Fcf() != T30::kFcd || frame.bytes.size() < kFcdHeader || frame.bytes.size() - kFcdHeader > m_frameOctets)
        return;
    const unsigned number = frame.bytes[kFcdHeader - 1];
    m_frames[number].assign(frame.bytes.begin() + kFcdHeader, frame.bytes.end());
    m_have.Set(number);
}

T30::FrameMap BlockAssembly::Missing(unsigned frames) const {
    T30::FrameMap missing;
    for (unsigned frame = 0; frame < frames && frame < T30::kFramesPerBlock; ++frame)
        if (!m_have.Has(frame)) missing.Set(frame);
    return missing;
}

void BlockAssembly::AppendTo(std::vector<uint8_t>& page, unsigned frames) const {
    for (unsigned frame = 0; frame < frames && frame < T30::kFramesPerBlock; ++frame)
        page.insert(page.end(), m_frames[frame].begin(), m_frames[frame].end());
}

void BlockAssembly::Clear() {
    for (std::vector<uint8_t>& frame : m_frames) frame.clear();
    m_have = T30::FrameMap();
    m_sawRcp = false;
}

}  // namespace Fax::Ecm
