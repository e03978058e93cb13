// Page files: PBM and TIFF Class F in and out, and every kind of file that must be refused.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "TempFolder.h"
#include "TestPages.h"
#include "fax/page/FileBytes.h"
#include "fax/page/PageFiles.h"
#include "fax/page/PbmFile.h"
#include "fax/page/TiffClassF.h"
#include "fax/page/TiffPageFile.h"
#include "tools/common/TextConversion.h"

using namespace Fax;
using namespace FaxTests;

namespace {

std::string TempPath(const std::string& name) { return Tools::WideToUtf8(TrelwinTest::TempFolder()) + name; }

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> Concat(std::vector<uint8_t> head, const std::vector<uint8_t>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// Sets a field of the first directory of a little-endian TIFF written here.
std::vector<uint8_t> WithField(std::vector<uint8_t> tiff, uint16_t tag, uint32_t value) {
    auto u16 = [&tiff](size_t at) { return static_cast<uint32_t>(tiff[at] | tiff[at + 1] << 8); };
    const size_t directory = u16(4) | u16(6) << 16;
    for (size_t i = 0; i < u16(directory); ++i) {
        const size_t entry = directory + 2 + 12 * i;
        if (u16(entry) == tag) {
            for (unsigned b = 0; b < 4; ++b) {
                tiff[entry + 8 + b] = static_cast<uint8_t>(value >> (8 * b));
            }
            return tiff;
        }
    }
    ADD_FAILURE() << "no field " << tag;
    return tiff;
}

std::vector<PageImage> LoadBytes(const std::string& name, const std::vector<uint8_t>& bytes, bool& loaded,
                                 std::string& error) {
    const std::string path = TempPath(name);
    EXPECT_TRUE(WriteFileBytes(path, bytes, error)) << error;
    std::vector<PageImage> pages;
    loaded = LoadPageFile(path, pages, error);
    DeleteFileW(std::wstring(path.begin(), path.end()).c_str());
    return pages;
}

const PageImage kPage = DrawPage(kFaxLineWidth, 40, true, Noise);
const std::vector<uint8_t> kTiff = TiffClassFBytes({kPage});
const std::vector<uint8_t> kPbm = PbmBytes(kPage);

struct BadFile {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
};

}  // namespace

TEST(PageFiles, BadFilesAreRefusedWithTheFileAndTheReason) {
    const BadFile cases[] = {
        {"text.pbm", Bytes("hello, this is no picture\n"), "not a page file"},
        {"empty.pbm", {}, "the file is empty"},
        {"pgm_without_pixels.pbm", Bytes("P5\n10 10\n255\n"), "the pixels stop in line 1"},
        {"pam.pbm", Bytes("P7\nWIDTH 10\n"), "not a page file"},
        {"pbm_cut_in_header.pbm", Bytes("P4\n17"), "no width and height"},
        {"pbm_cut_after_header.pbm", Cut(kPbm, 14), "truncated"},
        {"pbm_cut_in_pixels.pbm", Cut(kPbm, kPbm.size() / 2), "truncated"},
        {"pbm_cut_before_last_byte.pbm", Cut(kPbm, kPbm.size() - 1), "truncated"},
        {"pbm_text_cut.pbm", Bytes("P1 4 2\n0101\n01"), "truncated"},
        {"pbm_text_bad_pixel.pbm", Bytes("P1 2 1\n0 2\n"), "neither 0 nor 1"},
        {"pbm_zero_height.pbm", Bytes("P4\n1728 0\n"), "empty"},
        {"pbm_zero_width.pbm", Bytes("P1\n0 5\n"), "empty"},
        {"pbm_gigabytes.pbm", Bytes("P4\n1728 4000000000\n"), "4000000000 lines long"},
        {"pbm_absurd_width.pbm", Bytes("P4 99999999999999999999999 1\n"), "pixels wide"},
        {"tiff_header_only.tif", Cut(kTiff, 6), "truncated"},
        {"tiff_cut_after_header.tif", Cut(kTiff, 8), "truncated"},
        {"tiff_cut_in_data.tif", Cut(kTiff, kTiff.size() / 2), "truncated"},
        {"tiff_cut_in_directory.tif", Cut(kTiff, kTiff.size() - 30), "truncated"},
        {"tiff_short_strip.tif", WithField(kTiff, TiffTag::StripByteCounts, 2000), "truncated"},
        {"tiff_strip_beyond_end.tif", WithField(kTiff, TiffTag::StripOffsets, 0x7FFFFFF0), "truncated"},
        {"tiff_zero_height.tif", WithField(kTiff, TiffTag::ImageLength, 0), "empty"},
        {"tiff_gigabytes.tif", WithField(kTiff, TiffTag::ImageLength, 4000000000u), "4000000000 lines long"},
        {"tiff_mh_said_to_be_mr.tif", WithField(kTiff, TiffTag::T4Options, 1), "broken image data (MR)"},
        {"tiff_mh_said_to_be_mmr.tif", WithField(kTiff, TiffTag::Compression, 4), "image data (MMR) holds 0 of 40"},
        {"tiff_t4_uncompressed_mode.tif", WithField(kTiff, TiffTag::T4Options, 2), "uncompressed mode"},
        {"tiff_mh_said_to_be_lzw.tif", WithField(kTiff, TiffTag::Compression, 5), "broken LZW data"},
        {"tiff_mh_said_to_be_deflate.tif", WithField(kTiff, TiffTag::Compression, 8), "broken Deflate data"},
        {"tiff_jpeg.tif", WithField(kTiff, TiffTag::Compression, 7), "compression 7 is not read; accepted: none"},
        {"tiff_palette_without_colours.tif", WithField(kTiff, TiffTag::Photometric, 3), "without a colour map"},
        {"tiff_cmyk.tif", WithField(kTiff, TiffTag::Photometric, 5), "photometric interpretation 5"},
        {"tiff_12_bits.tif", WithField(kTiff, TiffTag::BitsPerSample, 12), "grey of 12 bits is not read"},
        {"tiff_rgb_of_one_sample.tif", WithField(kTiff, TiffTag::Photometric, 2), "RGB of 1 samples of 1 bits"},
        {"tiff_too_large_to_scale.tif",
         WithField(WithField(kTiff, TiffTag::ImageWidth, 8000), TiffTag::ImageLength, 8000),
         "more than a page to be scaled may be"},
        {"pgm_cut.pgm", Bytes("P5\n4 4\n255\n0123"), "the pixels stop in line 2"},
        {"pgm_value_above_maximum.pgm", Bytes("P2 2 1 9 3 10\n"), "pixels stop in line 1"},
        {"pgm_zero_maximum.pgm", Bytes("P2 2 1 0 0 0\n"), "maximum value 0"},
        {"ppm_huge.ppm", Bytes("P6 100000 100000 255\n"), "more than a page to be scaled may be"},
        {"tiff_fill_order.tif", WithField(kTiff, TiffTag::FillOrder, 3), "fill order"},
        {"tiff_zero_width.tif", WithField(kTiff, TiffTag::ImageWidth, 0), "empty"},
    };
    for (const BadFile& bad : cases) {
        SCOPED_TRACE(bad.name);
        bool loaded = true;
        std::string error;
        const std::vector<PageImage> pages = LoadBytes(bad.name, bad.bytes, loaded, error);
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(pages.empty());
        EXPECT_NE(error.find(bad.name), std::string::npos) << error;
        EXPECT_NE(error.find(bad.reason), std::string::npos) << error;
    }
}

TEST(PageFiles, BrokenCodingAndLoopingDirectoriesAreRefused) {
    std::vector<uint8_t> garbled = kTiff;
    for (size_t i = 40; i < 400; ++i) {
        garbled[i] = 0xFF;
    }
    // The next-directory offset is the last four bytes; point it back at the directory itself.
    std::vector<uint8_t> looping = kTiff;
    std::copy(kTiff.begin() + 4, kTiff.begin() + 8, looping.end() - 4);
    const BadFile cases[] = {
        {"garbled.tif", garbled, "do not decode"},
        {"looping.tif", looping, "the directory chain loops: the directory of page 1 names page 1's (at offset "},
    };
    for (const BadFile& bad : cases) {
        bool loaded = true;
        std::string error;
        LoadBytes(bad.name, bad.bytes, loaded, error);
        EXPECT_FALSE(loaded) << bad.name;
        EXPECT_NE(error.find(bad.reason), std::string::npos) << error;
    }
}

// Directories appended to a file written here, each a copy of the first (the same strip again),
// linked one after the other; `back` makes the last one name the second as its next.
std::vector<uint8_t> WithCopiesOfTheDirectory(std::vector<uint8_t> tiff, unsigned copies, bool back = false) {
    auto u32 = [&tiff](size_t at) {
        return static_cast<uint32_t>(tiff[at] | tiff[at + 1] << 8 | tiff[at + 2] << 16 | tiff[at + 3] << 24);
    };
    auto patch = [&tiff](size_t at, size_t value) {
        for (unsigned b = 0; b < 4; ++b) tiff[at + b] = static_cast<uint8_t>(value >> (8 * b));
    };
    const size_t first = u32(4);
    const size_t size = 2 + 12 * (tiff[first] | tiff[first + 1] << 8);
    const std::vector<uint8_t> directory(tiff.begin() + first, tiff.begin() + first + size);
    size_t link = first + size;
    size_t second = 0;
    for (unsigned i = 0; i < copies; ++i) {
        patch(link, tiff.size());
        second = second == 0 ? tiff.size() : second;
        tiff.insert(tiff.end(), directory.begin(), directory.end());
        link = tiff.size();
        tiff.insert(tiff.end(), 4, 0);
    }
    if (back) patch(link, second);
    return tiff;
}

TEST(PageFiles, AFileIsBoundedInPagesBitmapAndLoops) {
    PageImage longest;
    longest.width = kFaxLineWidth;
    longest.height = kMaxPageLines;
    longest.bits.assign(longest.Stride() * longest.height, 0);
    const size_t pagesInBudget = kMaxBitmapBytesPerFile / longest.bits.size();
    const std::string tooMany = "more than " + std::to_string(kMaxPagesPerFile) + " pages, the most one file may hold";
    const std::string overBudget =
        "page " + std::to_string(pagesInBudget + 1) + ": the pages so far hold more than 256 MiB";
    const BadFile cases[] = {
        {"loop_to_page_2.tif", WithCopiesOfTheDirectory(kTiff, 3, true),
         "the directory chain loops: the directory of page 4 names page 2's (at offset"},
        {"too_many_pages.tif",
         WithCopiesOfTheDirectory(TiffClassFBytes({DrawPage(kFaxLineWidth, 1, true, White)}), kMaxPagesPerFile),
         tooMany.c_str()},
        {"too_much_bitmap.tif", WithCopiesOfTheDirectory(TiffClassFBytes({longest}), 30), overBudget.c_str()},
    };
    for (const BadFile& bad : cases) {
        SCOPED_TRACE(bad.name);
        bool loaded = true;
        std::string error;
        LoadBytes(bad.name, bad.bytes, loaded, error);
        EXPECT_FALSE(loaded);
        EXPECT_NE(error.find(bad.name), std::string::npos) << error;
        EXPECT_NE(error.find(bad.reason), std::string::npos) << error;
    }
    bool loaded = false;
    std::string error;
    EXPECT_EQ(LoadBytes("most_pages.tif", WithCopiesOfTheDirectory(kTiff, kMaxPagesPerFile - 1), loaded, error).size(),
              kMaxPagesPerFile);
    EXPECT_TRUE(loaded) << error;
}

// The receiver's file, written page by page, stops at the first page the reader would refuse:
// whatever it holds loads again, page for page.
TEST(PageFiles, WhatThePageWriterKeepsTheReaderTakes) {
    struct Case {
        const char* name;
        unsigned pages, lines;
        unsigned refusedPage;  // the first page the writer refuses, 0 for none
        const char* reason;
    };
    const unsigned longPagesInBudget = static_cast<unsigned>(
        kMaxBitmapBytesPerFile / (DrawPage(kFaxLineWidth, 1, true, White).Stride() * kMaxPageLines));
    const Case cases[] = {
        {"longest.tif", 2, kMaxPageLines, 0, ""},
        {"too_long.tif", 1, kMaxPageLines + 1, 1, "65536 lines long"},
        {"too_many.tif", kMaxPagesPerFile + 1, 1, kMaxPagesPerFile + 1, "more than 1000 pages"},
        {"too_much_bitmap.tif", longPagesInBudget + 1, kMaxPageLines, longPagesInBudget + 1, "more than 256 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TempPath(c.name);
        TiffPageFile file(path);
        std::string error;
        unsigned refused = 0;
        const PageImage page =
            DrawPage(kFaxLineWidth, c.lines, true, [](unsigned x, unsigned y) { return (x + y) % 499 == 0; });
        for (unsigned i = 1; i <= c.pages && refused == 0; ++i) {
            if (!file.Add(page, error)) refused = i;
        }
        EXPECT_EQ(refused, c.refusedPage) << error;
        if (refused != 0) {
            EXPECT_NE(error.find("page " + std::to_string(refused) + " is not written"), std::string::npos) << error;
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        }
        std::vector<PageImage> read;
        std::string readError;
        const bool loaded = LoadPageFile(path, read, readError);
        EXPECT_EQ(loaded, file.Pages() > 0) << readError;
        EXPECT_EQ(read.size(), file.Pages());
        for (const PageImage& one : read) EXPECT_TRUE(one.bits == page.bits);
        DeleteFileW(Tools::Utf8ToWide(path).c_str());
    }
}

TEST(PageFiles, TiffInEveryCodingKeepsItsPages) {
    const std::vector<PageImage> written = {DrawPage(kFaxLineWidth, 50, true, BoundaryRuns),
                                            DrawPage(kFaxLineWidth, 30, false, Noise)};
    for (PageCoding coding : {PageCoding::Mh, PageCoding::Mr, PageCoding::Mmr}) {
        SCOPED_TRACE(CodingName(coding));
        bool loaded = false;
        std::string error;
        const std::vector<PageImage> read = LoadBytes("coding.tif", TiffClassFBytes(written, coding), loaded, error);
        ASSERT_TRUE(loaded) << error;
        ASSERT_EQ(read.size(), written.size());
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_TRUE(read[i].bits == written[i].bits) << i;
            EXPECT_EQ(read[i].fine, written[i].fine) << i;
        }
    }
}

TEST(PageFiles, TextAndBinaryBitmapsGiveTheSamePage) {
    std::string text = "P1\n# a comment\n5 3\n";
    const char* rows[] = {"1 0 0 0 1", "0 1 0 1 0", "0 0 1 0 0"};
    for (const char* row : rows) {
        text += row + std::string("\n");
    }
    bool loaded = false;
    std::string error;
    const std::vector<PageImage> fromText = LoadBytes("text.pbm", Bytes(text), loaded, error);
    ASSERT_TRUE(loaded) << error;
    // Stray bits beyond the width in a binary file stay white after padding.
    const std::vector<uint8_t> binary = Concat(Bytes("P4 5 3\n"), {0x8F, 0x57, 0x27});
    const std::vector<PageImage> fromBinary = LoadBytes("binary.pbm", binary, loaded, error);
    ASSERT_TRUE(loaded) << error;
    const PageImage expected =
        DrawPage(kFaxLineWidth, 3, true, [](unsigned x, unsigned y) { return x < 5 && (x == y || x == 4 - y); });
    EXPECT_TRUE(fromText[0].bits == expected.bits);
    EXPECT_TRUE(fromBinary[0].bits == expected.bits);
    EXPECT_EQ(fromBinary[0].width, kFaxLineWidth);
}

TEST(PageFiles, TiffKeepsEveryPageAndItsResolution) {
    const std::vector<PageImage> written = {DrawPage(kFaxLineWidth, 50, true, BoundaryRuns),
                                            DrawPage(kFaxLineWidth, 30, false, Checkerboard),
                                            DrawPage(kFaxLineWidth, 20, true, Noise)};
    // A name outside ASCII: opened by its wide form.
    const std::string path = TempPath("pages \xC3\xA4\xE2\x82\xAC.tif");
    std::string error;
    ASSERT_TRUE(WriteTiffClassF(path, written, error)) << error;
    std::vector<PageImage> read;
    ASSERT_TRUE(LoadPageFile(path, read, error)) << error;
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].height, written[i].height) << i;
        EXPECT_EQ(read[i].fine, written[i].fine) << i;
        EXPECT_TRUE(read[i].bits == written[i].bits) << i;
    }
}

TEST(PageFiles, PbmWrittenLoadsBack) {
    const std::string path = TempPath("written.pbm");
    std::string error;
    ASSERT_TRUE(WritePbm(path, kPage, error)) << error;
    std::vector<PageImage> read;
    ASSERT_TRUE(LoadPageFile(path, read, error)) << error;
    EXPECT_TRUE(read.at(0).bits == kPage.bits);
}

TEST(PageFiles, NamesThatCannotBeOpenedAreRefused) {
    const std::string cases[] = {"", "bad \xFF\xFE utf-8.pbm", TempPath("no such folder\\page.pbm")};
    for (const std::string& path : cases) {
        std::vector<PageImage> pages;
        std::string error;
        EXPECT_FALSE(LoadPageFile(path, pages, error)) << path;
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(WriteTiffClassF(path, {kPage}, error)) << path;
    }
}
