#include "storage/SyncDecision.h"

bool ChangedSinceLastSync(const TSyncFile& file) {
    return !file.recorded || !DateTime::SameTime(file.time, file.recordedTime);
}

TSyncDecision DecideSync(const TSyncFile& self, const TSyncFile& other, bool overwriteSmallerOnEqualDates) {
    const bool sameTime = DateTime::SameTime(self.time, other.time);
    if (sameTime && self.size == other.size)
        return {TSyncVerdict::Unchanged, false};
    const bool selfChanged = ChangedSinceLastSync(self);
    const bool otherChanged = ChangedSinceLastSync(other);
    if (!selfChanged && !otherChanged) {
        // Both are as the last synchronisation left them. Different times were accepted then (two files
        // found equal in content); equal times with a smaller file are most likely a copy that did not
        // complete, which the size rule handles. The larger side's pass applies it.
        if (!sameTime || other.size > self.size)
            return {sameTime ? TSyncVerdict::LeaveToOther : TSyncVerdict::Unchanged, false};
        return {overwriteSmallerOnEqualDates ? TSyncVerdict::SizeRuleCopy : TSyncVerdict::SizeRuleSkip,
                false};
    }
    if (!otherChanged)
        return {TSyncVerdict::CopyToOther, true};
    if (!selfChanged)
        return {TSyncVerdict::LeaveToOther, false};
    const bool selfWins = sameTime ? self.size >= other.size : self.time > other.time;
    return {TSyncVerdict::Conflict, selfWins};
}
