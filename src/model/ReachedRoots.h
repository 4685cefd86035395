#pragma once

#include <QList>
#include <QString>

// The roots (source folders and the local destination folder, each with a trailing '/') that runs of a
// task have reached, each with the mount point that held it then. It is run state, kept beside the
// task's LastRun: a root a run has reached before and that is missing now, or that now lies on the file
// system below its old mount point, belongs to a medium that is not there, and a run must not fill the
// folder that stands in its place.
struct TReachedRoot {
    QString Root;
    QString MountPoint;  // with a trailing '/'

    bool operator==(const TReachedRoot&) const = default;
};

class TReachedRoots {
public:
    // The entry of root; nullptr when no run reached it.
    const TReachedRoot* Find(const QString& root) const;
    // Records that this run reached root on mountPoint.
    void SetReached(const QString& root, const QString& mountPoint);
    // Keeps only the entries of roots (the roots of the run that just ended), so that a root the task
    // no longer uses, or one a path variable named for one day only, does not stay forever.
    void KeepOnly(const QList<QString>& roots);

    const QList<TReachedRoot>& Items() const { return items_; }
    bool Empty() const { return items_.isEmpty(); }

    // The stored text (a JSON array of {"Root", "MountPoint"} objects) and back; a text that does not
    // parse gives no entries, so a damaged value only costs the knowledge of earlier runs.
    QString ToText() const;
    static TReachedRoots FromText(const QString& text);

    bool operator==(const TReachedRoots&) const = default;

private:
    QList<TReachedRoot> items_;
};
