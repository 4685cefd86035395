#pragma once

#include <QtGlobal>

#include "platform/DateTime.h"

// The fate of one file of a two-way synchronisation whose counterpart exists on the other side, decided
// from the two files and from what the two index files recorded at the last synchronisation. A pass
// looks at its own file ("self": the source file in the forward pass, the destination file in the
// backward pass) and its counterpart ("other").
//
// A side changed since the last synchronisation when its file's time differs from the time its index
// recorded; without a record (first synchronisation, a file new on both sides, an index that could not be
// read) nothing is known of it. A file changed on one side only is copied over the unchanged one, never
// the other way; two different files changed on both sides (or of unknown history) are a conflict, in
// which both are kept. The size rule for equal times applies only when neither side changed.
struct TSyncFile {
    TDateTime time = 0;  // modification time, at the resolution at which the engine compares times
    qint64 size = 0;
    bool recorded = false;  // the side's index was read in this run and holds the file
    TDateTime recordedTime = 0;
};

enum class TSyncVerdict {
    Unchanged,     // nothing to do: equal, or as accepted by the last synchronisation
    CopyToOther,   // self is copied over the other side's file
    LeaveToOther,  // the other side's file is the one to keep; the other pass copies it back
    SizeRuleCopy,  // equal times, the other file smaller: self overwrites it (the task's option)
    SizeRuleSkip,  // equal times, the other file smaller: skipped with a warning (the option is off)
    Conflict,      // both changed: the newer keeps the name, the other is kept beside it
};

struct TSyncDecision {
    TSyncVerdict verdict = TSyncVerdict::Unchanged;
    bool selfWins = false;  // for a conflict: self is the newer (or, at equal times, the larger) file
};

TSyncDecision DecideSync(const TSyncFile& self, const TSyncFile& other, bool overwriteSmallerOnEqualDates);

// Whether a file changed since the last synchronisation, by its index record: a file without a record
// counts as changed (nothing is known of it).
bool ChangedSinceLastSync(const TSyncFile& file);
