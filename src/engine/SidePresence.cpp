#include "engine/SidePresence.h"

#include <vector>

#include "engine/RunJob.h"
#include "model/Task.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "settings/FormatText.h"
#include "settings/Language.h"

namespace {

QString WithSlash(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// The folder made of the first count components of path ("/a/b/c/", 2 gives "/a/b/"); empty when path
// has fewer components.
QString LeadingComponents(const QString& path, int count) {
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        end = path.indexOf(QLatin1Char('/'), end + 1);
        if (end < 0)
            return {};
    }
    return path.left(end + 1);
}

struct TRunRoot {
    QString Path;
    bool IsSource = false;
    int SourceIndex = -1;
};

// The local roots of the run: every source folder, then the destination folder when it is local.
std::vector<TRunRoot> RunRoots(const TTask& task) {
    std::vector<TRunRoot> roots;
    for (int i = 0; i < task.SourceFolderCount(); ++i)
        roots.push_back({task.SourceFolderPath(i), true, i});
    if (task.DestType == TDestKind::dkLocal)
        roots.push_back({task.DestinationFolder(-1), false, -1});
    return roots;
}

// Where the destination index keeps the copies of source folder i.
QString DestinationRootOf(const TTask& task, int i) {
    return task.DestType == TDestKind::dkFtp ? task.FtpDestinationFolder(i) : task.DestinationFolder(i);
}

// The items of the destination index that stand for files of source folder i. Several source folders
// may share one destination folder: an item whose file exists in another of them is that folder's.
int IndexedInSource(TRunJob& job, int i) {
    TCustomStorage& storage = *job.Storage;
    if (!storage.IndexLoaded(TStorageSide::Destination))
        return 0;
    const TTask& task = job.Task();
    const QString root = DestinationRootOf(task, i);
    std::vector<int> sharing;
    for (int j = 0; j < task.SourceFolderCount(); ++j)
        if (j != i && DestinationRootOf(task, j) == root &&
            task.SourceFolderPath(j) != task.SourceFolderPath(i))
            sharing.push_back(j);
    int count = 0;
    for (const TIndexFileItem& item : storage.DestinationIndex) {
        if (!item.Path.startsWith(root))
            continue;
        const QString relative = item.Path.mid(root.size());
        bool elsewhere = false;
        for (int j : sharing)
            if (FileSystem::Exists(task.SourceFolderPath(j) + relative)) {
                elsewhere = true;
                break;
            }
        if (!elsewhere)
            ++count;
    }
    return count;
}

// The items of the source index (a synchronisation's first source folder) whose copies belong in the
// destination.
int IndexedInDestination(TRunJob& job) {
    TCustomStorage& storage = *job.Storage;
    if (job.Task().TaskAction != TTaskAction::taSynchronize || !storage.IndexLoaded(TStorageSide::Source))
        return 0;
    const QString first = job.Task().SourceFolderPath(0);
    int count = 0;
    for (const TIndexFileItem& item : storage.SourceIndex)
        if (item.Path.startsWith(first))
            ++count;
    return count;
}

bool EmptyFolder(const QString& folder) {
    std::vector<FileSystem::TFolderEntry> entries;
    return FileSystem::ListFolder(folder, entries) == 0 && entries.empty();
}

TRootFacts FactsOf(TRunJob& job, const TRunRoot& root, const Drives::TMountView& mounts) {
    TRootFacts facts;
    facts.IsSource = root.IsSource;
    facts.Exists = FileSystem::IsFolder(root.Path);
    facts.Empty = facts.Exists && EmptyFolder(root.Path);
    facts.CurrentMount = Drives::MountPointOf(root.Path, mounts.Mounts);
    facts.NeededMounts = ExpectedMountsOf(root.Path, mounts.FstabMountPoints);
    const TReachedRoot* reached = job.ReachedRoots.Find(root.Path);
    if (reached)
        facts.NeededMounts.append(reached->MountPoint);
    // Counting the other side's items may look at many files: only an empty or missing root needs it.
    if (!facts.Exists || facts.Empty)
        facts.IndexedFiles =
            root.IsSource ? IndexedInSource(job, root.SourceIndex) : IndexedInDestination(job);
    // A record made on another file system than the one that holds the path now (a medium mounted over
    // the folder since) says nothing about this one.
    facts.Reached = (reached && reached->MountPoint == facts.CurrentMount) || facts.IndexedFiles > 0;
    return facts;
}

QString Text(const char* english, const char* key, std::initializer_list<QString> args) {
    return FormatText(Translate(QString::fromUtf8(english), QString::fromUtf8(key)), args);
}

}  // namespace

TSideAbsence DecideAbsence(const TRootFacts& facts) {
    if (!MissingMount(facts).isEmpty())
        return TSideAbsence::NotMounted;
    if (!facts.Exists)
        return facts.IsSource || facts.Reached ? TSideAbsence::Missing : TSideAbsence::None;
    if (facts.Empty && facts.IndexedFiles > 0)
        return TSideAbsence::Empty;
    return TSideAbsence::None;
}

QString MissingMount(const TRootFacts& facts) {
    // Every needed mount point lies above the root, and so does the current one: the root lies on a
    // needed mount exactly when the current mount is that one or one below it. When the needed one is
    // not mounted the path falls through to the file system above it.
    for (const QString& needed : facts.NeededMounts)
        if (!facts.CurrentMount.startsWith(needed))
            return needed;
    return {};
}

QStringList ExpectedMountsOf(const QString& root, const QStringList& fstabPoints) {
    QStringList result;
    const QString path = WithSlash(root);
    for (const QString& point : fstabPoints) {
        const QString folder = WithSlash(point);
        if (folder != QLatin1String("/") && path.startsWith(folder))
            result.append(folder);
    }
    // Desktops mount removable media on /media/X (/media/USER/X lies below it) or /run/media/USER/X;
    // a folder there that lies on the file system holding /media is an empty mount point.
    QString media;
    if (path.startsWith(QLatin1String("/media/")))
        media = LeadingComponents(path, 2);
    else if (path.startsWith(QLatin1String("/run/media/")))
        media = LeadingComponents(path, 4);
    if (!media.isEmpty() && !result.contains(media))
        result.append(media);
    return result;
}

bool CheckSidesPresent(TRunJob& job) {
    const Drives::TMountView mounts = job.Mounts ? *job.Mounts : Drives::CurrentMountView();
    bool present = true;
    for (const TRunRoot& root : RunRoots(job.Task())) {
        const TRootFacts facts = FactsOf(job, root, mounts);
        QString text;
        switch (DecideAbsence(facts)) {
            case TSideAbsence::None:
                continue;
            case TSideAbsence::NotMounted:
                text = Text(
                    "Nothing is mounted on \"%s\", which holds the folder \"%s\" (medium not present?). "
                    "Nothing was copied or deleted.",
                    "strTaskSideNotMounted", {MissingMount(facts), root.Path});
                break;
            case TSideAbsence::Missing:
                text =
                    facts.Reached
                        ? Text(
                              "The folder \"%s\" is missing, although the Task has reached it before (medium "
                              "not present?). Nothing was copied or deleted. To start afresh on a new "
                              "medium, "
                              "create the folder.",
                              "strTaskSideMissing", {root.Path})
                        : Text("The source folder \"%s\" does not exist. Nothing was copied or deleted.",
                               "strTaskSourceMissing", {root.Path});
                break;
            case TSideAbsence::Empty:
                text = Text(
                    "The folder \"%s\" is empty, although the Task's index records %d files in it "
                    "(medium not present?). Nothing was copied or deleted.",
                    "strTaskSideEmpty", {root.Path, QString::number(facts.IndexedFiles)});
                break;
        }
        job.Context.LogMessage(TLogKind::lkError, text);
        present = false;
    }
    if (!present)
        job.Context.RequestStop();
    return present;
}

void RecordReachedRoots(TRunJob& job) {
    const Drives::TMountView mounts = job.Mounts ? *job.Mounts : Drives::CurrentMountView();
    QList<QString> roots;
    for (const TRunRoot& root : RunRoots(job.Task())) {
        roots.append(root.Path);
        if (FileSystem::IsFolder(root.Path))
            job.ReachedRoots.SetReached(root.Path, Drives::MountPointOf(root.Path, mounts.Mounts));
    }
    job.ReachedRoots.KeepOnly(roots);
    job.ReachedRootsChanged = true;
}
