// The memo of enable-test answers: an answer is recalled only for the same source and flags,
// while the poll interval has not passed since the stamp it was remembered with (across the
// tick count's wrap) and no other copy is attached; a poll forgets every answer.
#include <gtest/gtest.h>

#include <cstdint>

#include "logging/VerdictMemo.h"

namespace {

using OrvikLogging::CSettingsRecord;
using OrvikLogging::CVerdict;
using OrvikLogging::CVerdictMemo;

constexpr uint32_t kFlags = 0x10;
constexpr uint32_t kIntervalMs = 1000;

struct RecallCase {
    const char* name;
    uint32_t stamp;
    bool otherSource;
    uint32_t flags;
    int32_t attachedCopies;
    uint32_t msAfterStamp;
    bool recalled;
};

class VerdictMemoTest : public ::testing::Test {
protected:
    const wchar_t* const m_source = L"Source.cpp";
    const wchar_t* const m_otherSource = L"Other.cpp";
    CSettingsRecord m_record{};
    CVerdictMemo m_memo;
};

TEST_F(VerdictMemoTest, RecallsOnlyWhatSurelyHolds) {
    const RecallCase cases[] = {
        {"same source and flags, soon after", 5000, false, kFlags, 1, 10, true},
        {"at the interval's end", 5000, false, kFlags, 1, kIntervalMs, true},
        {"past the interval", 5000, false, kFlags, 1, kIntervalMs + 1, false},
        {"across the tick count's wrap", 0xFFFFFF00u, false, kFlags, 1, 0x200, true},
        {"past the interval across the wrap", 0xFFFFFF00u, false, kFlags, 1, kIntervalMs + 0x100, false},
        {"other flags", 5000, false, kFlags | 1, 1, 10, false},
        {"other source", 5000, true, kFlags, 1, 10, false},
        {"another copy attached", 5000, false, kFlags, 2, 10, false},
    };
    for (const RecallCase& c : cases) {
        CVerdictMemo memo;
        memo.Remember(m_source, kFlags, CVerdict{true, &m_record}, c.stamp, kIntervalMs);
        CVerdict verdict;
        const bool recalled = memo.Recall(c.otherSource ? m_otherSource : m_source, c.flags, c.attachedCopies,
                                          c.stamp + c.msAfterStamp, verdict);
        EXPECT_EQ(recalled, c.recalled) << c.name;
        if (recalled) {
            EXPECT_TRUE(verdict.enabled) << c.name;
            EXPECT_EQ(verdict.governing, &m_record) << c.name;
        }
    }
}

TEST_F(VerdictMemoTest, APollOrANewStampForgetsEveryAnswer) {
    CVerdict verdict;
    EXPECT_FALSE(m_memo.Recall(m_source, kFlags, 1, 0, verdict)) << "nothing remembered yet";
    m_memo.Remember(m_source, kFlags, CVerdict{false, &m_record}, 100, kIntervalMs);
    ASSERT_TRUE(m_memo.Recall(m_source, kFlags, 1, 100, verdict));
    EXPECT_FALSE(verdict.enabled);
    m_memo.Forget();
    EXPECT_FALSE(m_memo.Recall(m_source, kFlags, 1, 100, verdict));

    m_memo.Remember(m_source, kFlags, CVerdict{true, &m_record}, 100, kIntervalMs);
    m_memo.Remember(m_otherSource, kFlags, CVerdict{true, &m_record}, 200, kIntervalMs);
    EXPECT_FALSE(m_memo.Recall(m_source, kFlags, 1, 200, verdict)) << "remembered under the earlier stamp";
    EXPECT_TRUE(m_memo.Recall(m_otherSource, kFlags, 1, 200, verdict));
}

TEST_F(VerdictMemoTest, AFullMemoReplacesItsOldestAnswer) {
    // More answers than the memo holds: each new one takes the place of the oldest.
    constexpr uint32_t kAnswers = 12;
    for (uint32_t bit = 0; bit < kAnswers; ++bit) {
        m_memo.Remember(m_source, 1u << bit, CVerdict{true, &m_record}, 0, kIntervalMs);
    }
    uint32_t recalled = 0;
    uint32_t firstRecalled = kAnswers;
    for (uint32_t bit = 0; bit < kAnswers; ++bit) {
        CVerdict verdict;
        if (!m_memo.Recall(m_source, 1u << bit, 1, 0, verdict)) continue;
        ++recalled;
        if (firstRecalled == kAnswers) firstRecalled = bit;
    }
    ASSERT_GT(recalled, 0u);
    EXPECT_EQ(firstRecalled + recalled, kAnswers) << "the newest answers are kept, without gaps";
    CVerdict verdict;
    EXPECT_TRUE(m_memo.Recall(m_source, 1u << (kAnswers - 1), 1, 0, verdict)) << "the newest answer";
}

}  // namespace
