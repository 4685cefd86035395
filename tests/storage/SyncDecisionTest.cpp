#include <gtest/gtest.h>

#include "storage/SyncDecision.h"

namespace {

constexpr TDateTime kLast = 45000.5;  // the time both sides had at the last synchronisation
constexpr TDateTime kLater = 45001.5;
constexpr TDateTime kLatest = 45002.5;

TSyncFile File(TDateTime time, qint64 size, bool recorded = true, TDateTime recordedTime = kLast) {
    TSyncFile file;
    file.time = time;
    file.size = size;
    file.recorded = recorded;
    file.recordedTime = recordedTime;
    return file;
}

struct TCase {
    const char* what;
    TSyncFile self;
    TSyncFile other;
    bool overwriteSmaller;
    TSyncVerdict verdict;
    bool selfWins;
};

TEST(SyncDecision, EveryCombinationOfChangesHasItsVerdict) {
    const TCase cases[] = {
        {"both as last time", File(kLast, 10), File(kLast, 10), true, TSyncVerdict::Unchanged, false},
        {"self edited", File(kLater, 12), File(kLast, 10), false, TSyncVerdict::CopyToOther, true},
        {"self edited and smaller", File(kLater, 2), File(kLast, 10), false, TSyncVerdict::CopyToOther, true},
        {"other edited", File(kLast, 10), File(kLater, 12), false, TSyncVerdict::LeaveToOther, false},
        // The edit that made the other side smaller is never undone by the size rule.
        {"other edited smaller", File(kLast, 10), File(kLater, 3), true, TSyncVerdict::LeaveToOther, false},
        {"both edited, self newer", File(kLatest, 5), File(kLater, 6), false, TSyncVerdict::Conflict, true},
        {"both edited, other newer", File(kLater, 5), File(kLatest, 6), false, TSyncVerdict::Conflict, false},
        {"both edited to one time, self larger", File(kLater, 9), File(kLater, 6), false,
         TSyncVerdict::Conflict, true},
        {"edited alike on both sides", File(kLater, 6), File(kLater, 6), false, TSyncVerdict::Unchanged,
         false},
        // Neither changed, equal times, a smaller other: a copy that did not complete.
        {"other cut short, option on", File(kLast, 10), File(kLast, 4), true, TSyncVerdict::SizeRuleCopy,
         false},
        {"other cut short, option off", File(kLast, 10), File(kLast, 4), false, TSyncVerdict::SizeRuleSkip,
         false},
        {"self cut short", File(kLast, 4), File(kLast, 10), true, TSyncVerdict::LeaveToOther, false},
        // Different times that the last synchronisation accepted (equal content then).
        {"accepted difference", File(kLast, 10), File(kLater, 10, true, kLater), true,
         TSyncVerdict::Unchanged, false},
    };
    for (const TCase& c : cases) {
        const TSyncDecision decision = DecideSync(c.self, c.other, c.overwriteSmaller);
        EXPECT_EQ(decision.verdict, c.verdict) << c.what;
        if (c.verdict == TSyncVerdict::Conflict) {
            EXPECT_EQ(decision.selfWins, c.selfWins) << c.what;
        }
    }
}

TEST(SyncDecision, AFileWithoutARecordCountsAsChanged) {
    // First synchronisation: two different files of one name are a conflict, never newer-over-older.
    EXPECT_EQ(DecideSync(File(kLater, 5, false), File(kLast, 5, false), true).verdict,
              TSyncVerdict::Conflict);
    // Only the other side has a record and is unchanged: self (unknown) is copied over it.
    EXPECT_EQ(DecideSync(File(kLater, 5, false), File(kLast, 5), false).verdict, TSyncVerdict::CopyToOther);
    // The mirror of it in the other pass leaves the file to that pass.
    EXPECT_EQ(DecideSync(File(kLast, 5), File(kLater, 5, false), false).verdict, TSyncVerdict::LeaveToOther);
    // Equal files need no record.
    EXPECT_EQ(DecideSync(File(kLast, 5, false), File(kLast, 5, false), false).verdict,
              TSyncVerdict::Unchanged);
}

TEST(SyncDecision, TheTwoPassesAgreeOnEveryPair) {
    // Whatever one pass decides, the other pass (with self and other swapped) must not undo it: a copy in
    // one direction is a leave-alone in the other, a conflict names the same winner.
    const TSyncFile files[] = {File(kLast, 10),        File(kLater, 10),        File(kLater, 4),
                               File(kLast, 4),         File(kLatest, 7, false), File(kLast, 10, true, kLater),
                               File(kLater, 10, false)};
    for (const TSyncFile& a : files) {
        for (const TSyncFile& b : files) {
            for (const bool option : {false, true}) {
                const TSyncDecision forward = DecideSync(a, b, option);
                const TSyncDecision backward = DecideSync(b, a, option);
                switch (forward.verdict) {
                    case TSyncVerdict::CopyToOther:
                    case TSyncVerdict::SizeRuleCopy:
                    case TSyncVerdict::SizeRuleSkip:
                        EXPECT_EQ(backward.verdict, TSyncVerdict::LeaveToOther);
                        break;
                    case TSyncVerdict::Conflict:
                        ASSERT_EQ(backward.verdict, TSyncVerdict::Conflict);
                        EXPECT_NE(forward.selfWins, backward.selfWins);
                        break;
                    case TSyncVerdict::Unchanged:
                        EXPECT_EQ(backward.verdict, TSyncVerdict::Unchanged);
                        break;
                    case TSyncVerdict::LeaveToOther:
                        EXPECT_NE(backward.verdict, TSyncVerdict::LeaveToOther);
                        EXPECT_NE(backward.verdict, TSyncVerdict::Unchanged);
                        break;
                }
            }
        }
    }
}

}  // namespace
