#pragma once

#include <QString>
#include <QStringList>

struct TRunJob;

// Whether a side of a run is there. A run writes to, deletes from or creates a side only when it is: a
// medium that is not plugged in leaves an empty folder (its mount point) or no folder at all where the
// side's root should be, and taking that for the side would delete the stored copies of everything or
// fill the internal disk in its place.
//
// A side is not present when
// - it lies below a mount point that is not mounted now: the mount that held its root when a run last
//   reached it, a mount point /etc/fstab lists, or the removable-media folders /media/X and
//   /run/media/USER/X;
// - its root is missing and it is a source, or a run reached it before (a run recorded it on the mount
//   that holds the path now, or the other side's index records files in it);
// - its root is an empty folder while the other side's index records files in it.
// A destination that no run has reached may be created, as on a task's first run.
enum class TSideAbsence { None, NotMounted, Missing, Empty };

// What is known about one root when its presence is decided. Mount points end with '/'.
struct TRootFacts {
    bool IsSource = false;
    bool Exists = false;  // a folder (a link to one counts: the root itself may be a link)
    bool Empty = false;   // exists and holds no entry at all
    bool Reached = false;
    int IndexedFiles = 0;      // items of the other side's loaded index that stand for files in this root
    QString CurrentMount;      // the mount that holds the root (its nearest existing ancestor) now
    QStringList NeededMounts;  // mount points the root must lie on (at or below each)
};

TSideAbsence DecideAbsence(const TRootFacts& facts);
// The first of facts.NeededMounts that the root does not lie on now; empty when none.
QString MissingMount(const TRootFacts& facts);

// The mount points root (with a trailing '/') must lie on, whatever the runs recorded: the fstab mount
// points above it (fstabPoints without trailing '/', as Drives::ParseFstabMountPoints gives them) and
// /media/X/ or /run/media/USER/X/ for a root inside one. Each ends with '/'.
QStringList ExpectedMountsOf(const QString& root, const QStringList& fstabPoints);

// Decides every root of the run (the source folders; the destination folder when it is local), after
// the index files were read. Each side that is not present gets an error record naming its folder and
// the likely cause; the run is then asked to stop and the result is false: nothing is copied, deleted
// or created.
bool CheckSidesPresent(TRunJob& job);
// Records in the job's reached roots every root of the run that exists now, with the mount that holds
// it; called once the sides were found present and again after the first scan made a new destination.
void RecordReachedRoots(TRunJob& job);
