#include <cerrno>
#include <initializer_list>

#include "model/Task.h"
#include "platform/FileSystem.h"
#include "settings/FormatText.h"
#include "settings/Language.h"
#include "storage/FileUtils.h"
#include "storage/Storage.h"
#include "storage/SyncDecision.h"

namespace {

QString Text(const char* english, const char* key, std::initializer_list<QString> args) {
    return FormatText(Translate(QString::fromUtf8(english), QString::fromUtf8(key)), args);
}

QString Num(qint64 value) {
    return QString::number(value);
}

QString CopyErrorText(const QString& source, const QString& target, int error) {
    return Text("Can't copy file \"%s\" to \"%s\"! (Description: %s; System error code: %d).",
                "strBackupFileCopyError", {source, target, FileSystem::ErrorText(error), Num(error)});
}

// With the system's reason when there is one (a stop is none, and gives no record at all).
QString MoveErrorText(const QString& source, const QString& target, int error) {
    if (error <= 0)
        return Text("Can't move file \"%s\" to \"%s\"!", "strBackupFileMoveError", {source, target});
    return Text("Can't move file \"%s\" to \"%s\"! (Description: %s; System error code: %d).",
                "strBackupFileMoveErrorReason", {source, target, FileSystem::ErrorText(error), Num(error)});
}

// A source the in-use test refused because it cannot even be opened.
QString UnreadableText(const QString& source, int error) {
    return Text("Skipping \"%s\": the file cannot be read. (Description: %s; System error code: %d).",
                "strBackupFileSkipUnreadable", {source, FileSystem::ErrorText(error), Num(error)});
}

// The copy or move ended because the run was asked to stop: no error of its own.
bool EndedByStop(TRunContext& context, int error) {
    return error == TTransfer::kStopped && context.StopRequested();
}

QString SizeRuleSkipText(const QString& source) {
    return FormatText(
        QStringLiteral("Skipping file %s. Modification dates are equal, but destination size is "
                       "less than source size."),
        {source});
}

QString SizeRuleCopyText(const QString& source) {
    return FormatText(QStringLiteral("Modification dates are equal, but according to Task's settings program "
                                     "overwriting destination file with bigger source file (%s)."),
                      {source});
}

// A copy whose source was written to meanwhile is thrown away; the next run copies the file again.
void LogSourceChanged(TRunContext& context, const QString& source) {
    const QString text = Text(
        "\"%s\" changed while it was copied; the copy was discarded and the previous "
        "one kept. It will be copied again at the next run.",
        "strBackupFileChangedDuringCopy", {source});
    context.LogMessage(TLogKind::lkWarning, text);
    context.RaiseAlert(TAlertEvent::aeWarning, QStringLiteral("CS"), text);
}

// Marks the index item of path seen without changing its time: a file that was not stored in this run
// keeps the time of the copy that is there, and is not taken for obsolete.
void MarkSeen(TCustomStorage& storage, const QString& path, TStorageSide side) {
    if (TIndexFileItem* item = storage.FindIndexItem(path, side))
        item->Seen = true;
}

TStorageSide OtherSide(TStorageSide side) {
    return side == TStorageSide::Destination ? TStorageSide::Source : TStorageSide::Destination;
}

// A symbolic link is stored as a link: what it points to (which may be missing or locked) does not
// decide whether the link can be copied.
bool SourceInUse(const QString& source) {
    FileSystem::TFileStatus st;
    if (FileSystem::Status(source, st) == 0 && st.IsSymLink())
        return false;
    return FileInUse(source);
}

// The date and size rules for a target that exists (backup and move). The reference time is the one
// recorded in the side's index when that index was read in this run (a target edited since then is not a
// reason to copy), otherwise the target's own time.
enum class TReplace { Yes, Unchanged, No };

TReplace TargetMayBeReplaced(TLocalStorage& storage, const QString& source, const QString& target,
                             TStorageSide side) {
    TRunContext& context = storage.Context();
    const TTask& task = storage.Task();
    const TDateTime sourceTime = FileModificationTime(source);
    const TDateTime reference =
        storage.IndexLoaded(side) ? storage.GetIndexTime(target, side) : FileModificationTime(target);
    if (DateTime::SameTime(sourceTime, reference)) {
        if (FileSize(target) >= FileSize(source)) {
            context.LogMessage(TLogKind::lkSkipped,
                               Text("Skipping unchanged \"%s\".", "strBackupFileSkipUnchanged", {source}));
            return TReplace::Unchanged;
        }
        // Equal times but a smaller target: most likely an earlier copy that did not complete.
        if (!task.OptionsDontSkipIfDateEqButSrcBiggerDst) {
            context.LogMessage(TLogKind::lkWarning, SizeRuleSkipText(source));
            return TReplace::No;
        }
        context.LogMessage(TLogKind::lkWarning, SizeRuleCopyText(source));
        return TReplace::Yes;
    }
    if (sourceTime > reference)
        return TReplace::Yes;
    const bool overwrite = task.BackupOverwriteNeverDestination;
    const QString text =
        overwrite
            ? Text("Overwriting newer destination file \"%s\" by older source file \"%s\".",
                   "strBackupFileOverwritingNewer", {source, target})
            : Text("Skipping older file \"%s\" (than \"%s\").", "strBackupFileSkipOlder", {source, target});
    context.LogMessage(TLogKind::lkWarning, text);
    context.RaiseAlert(TAlertEvent::aeWarning, QStringLiteral("CS"), text);
    return overwrite ? TReplace::Yes : TReplace::No;
}

// Whether two existing entries lie on one file system (a rename between them moves no bytes).
bool SameFileSystem(const QString& a, const QString& b) {
    FileSystem::TFileStatus first;
    FileSystem::TFileStatus second;
    return FileSystem::Status(a, first) == 0 && FileSystem::Status(b, second, true) == 0 &&
           first.device == second.device;
}

// Runs one storage operation so that no exception leaves it: an unexpected failure is a plain false,
// without a log record.
template <typename F>
bool Guarded(F&& f) {
    try {
        return f();
    } catch (...) {
        return false;
    }
}

}  // namespace

TLocalStorage::TLocalStorage(TRunContext& context) : TCustomStorage(context), transfer_(context) {}

TLocalStorage::~TLocalStorage() = default;

bool TLocalStorage::ForceDestinationFolder(const QString& sourceFolder) {
    return Guarded(
        [&] { return transfer_.ForceFolderLike(Task().DestinationPathOf(sourceFolder), sourceFolder); });
}

bool TLocalStorage::ForceSourceFolder(const QString& destinationFolder) {
    return Guarded(
        [&] { return transfer_.ForceFolderLike(Task().SourcePathOf(destinationFolder), destinationFolder); });
}

// --- Single files --------------------------------------------------------------------------------------

bool TLocalStorage::PutFileToDestination(const QString& sourcePath) {
    return Guarded([&] {
        TRunContext& context = Context();
        if (context.StopRequested())
            return false;
        if (!MayTransfer(sourcePath, TStorageSide::Destination))
            return false;
        const TTask& task = Task();
        const QString target = task.DestinationPathOf(sourcePath);
        if (task.TaskAction == TTaskAction::taSynchronize)
            return SyncFile(sourcePath, target, TStorageSide::Destination);
        // The time is taken before the transfer: the copy carries the source's time as it was when the
        // copy began (a source changed during the copy is not kept; see TTransfer).
        const TDateTime sourceTime = FileModificationTime(sourcePath);
        const qint64 size = FileSize(sourcePath);

        TCopyResult result = TCopyResult::NotCopied;
        if (task.TaskAction != TTaskAction::taMove)
            JournalIntent({{TStorageSide::Destination, target}}, sourceTime);
        if (task.TaskAction == TTaskAction::taMove) {
            result = MoveWithRules(sourcePath, target) ? TCopyResult::Copied : TCopyResult::NotCopied;
        } else {
            result = CopyFile(sourcePath, target, TStorageSide::Destination);
            if (result == TCopyResult::Copied && task.BackupCompareAfterCopy &&
                !transfer_.CompareAfterCopy(sourcePath, target))
                result = TCopyResult::NotCopied;
        }
        context.AddProgressBytes(size);
        // Only a copy that is there records the source's time: a failed, skipped or stopped copy leaves
        // the item as it was (seen, so that its copy is not taken for obsolete), and the next run looks at
        // the file again.
        if (result != TCopyResult::NotCopied && !context.StopRequested())
            SetIndexTime(target, TStorageSide::Destination, sourceTime);
        else
            MarkSeen(*this, target, TStorageSide::Destination);
        return result == TCopyResult::Copied;
    });
}

bool TLocalStorage::PutFileToSource(const QString& destinationPath) {
    return Guarded([&] {
        TRunContext& context = Context();
        if (context.StopRequested())
            return false;
        if (!MayTransfer(destinationPath, TStorageSide::Source))
            return false;
        return SyncFile(destinationPath, Task().SourcePathOf(destinationPath), TStorageSide::Source);
    });
}

bool TLocalStorage::MayTransfer(const QString& path, TStorageSide side) {
    if (Task().TaskAction != TTaskAction::taSynchronize || !IndexLoaded(side))
        return true;
    const bool toDestination = side == TStorageSide::Destination;
    const QString counterpart = toDestination ? Task().DestinationPathOf(path) : Task().SourcePathOf(path);
    if (FileSystem::Exists(counterpart))
        return true;
    const TIndexFileItem* item = FindIndexItem(path, OtherSide(side));
    // The copy on the other side was deleted since the last synchronisation. The deletion travels back
    // only to a file that is as it was then: an edit made since wins over the deletion and is copied again.
    return item == nullptr || !DateTime::SameTime(FileModificationTime(path), item->Time);
}

TCopyResult TLocalStorage::CopyFile(const QString& source, const QString& target, TStorageSide side) {
    TRunContext& context = Context();
    if (context.StopRequested())
        return TCopyResult::NotCopied;
    if (!transfer_.ForceFolderLike(FileSystem::ParentFolder(target), FileSystem::ParentFolder(source)) ||
        context.StopRequested())
        return TCopyResult::NotCopied;
    if (FileSystem::Exists(target)) {
        const TReplace replace = TargetMayBeReplaced(*this, source, target, side);
        if (replace == TReplace::Unchanged)
            return TCopyResult::Unchanged;
        if (replace == TReplace::No)
            return TCopyResult::NotCopied;
    }
    return CopyOver(source, target, true) ? TCopyResult::Copied : TCopyResult::NotCopied;
}

bool TLocalStorage::CopyWithRules(const QString& source, const QString& target, TStorageSide side) {
    return CopyFile(source, target, side) == TCopyResult::Copied;
}

bool TLocalStorage::CopyOver(const QString& source, const QString& target, bool keepVersion) {
    TRunContext& context = Context();
    const TTask& task = Task();
    if (context.StopRequested())
        return false;
    // A version that cannot be kept leaves the file where it is: overwriting it would lose it.
    if (keepVersion && FileSystem::Exists(target) && !KeepVersion(target))
        return false;
    if (context.StopRequested())
        return false;

    // Looked at after the version was set aside: a target moved away no longer stands in the way.
    if (FileSize(source) == 0 && FileSystem::Exists(target) && FileSize(target) > 0) {
        const bool copyEmpty = task.CopyIfSourceLengthIsZero;
        const QString text = copyEmpty
                                 ? Text("Copying empty source file \"%s\" over non-empty destination \"%s\".",
                                        "strBackupFileCopyEmptySource", {source, target})
                                 : Text(
                                       "Skipping copying empty source file \"%s\" over non-empty "
                                       "destination \"%s\".",
                                       "strBackupFileCopySkipEmptySource", {source, target});
        context.LogMessage(TLogKind::lkWarning, text);
        context.RaiseAlert(TAlertEvent::aeWarning, QStringLiteral("CS"), text);
        if (!copyEmpty)
            return false;
    }

    if (context.StopRequested())
        return false;
    if (SourceInUse(source)) {
        if (const int readError = ReadOpenError(source); readError != 0) {
            const QString text = UnreadableText(source, readError);
            context.LogMessage(TLogKind::lkWarning, text);
            context.RaiseAlert(TAlertEvent::aeWarning, QStringLiteral("CS"), text);
            return false;
        }
        if (!task.BackupCopyInUseFiles) {
            const QString text = Text("Skipping in use file \"%s\".", "strBackupFileSkipInUse", {source});
            context.LogMessage(TLogKind::lkWarning, text);
            context.RaiseAlert(TAlertEvent::aeWarning, QStringLiteral("CS"), text);
            return false;
        }
        const QString text =
            Text("Copying in use file \"%s\" to \"%s\".", "strBackupFileCopyInUse", {source, target});
        context.LogMessage(TLogKind::lkWarning, text);
        context.RaiseAlert(TAlertEvent::aeWarning, QStringLiteral("CS"), text);
    } else {
        const QString text = Text("Copying \"%s\" to \"%s\".", "strBackupFileCopy", {source, target});
        context.LogMessage(TLogKind::lkFile, text);
        context.RaiseAlert(TAlertEvent::aeFile, QStringLiteral("CS"), text);
    }

    if (context.StopRequested())
        return false;
    transfer_.WaitForFreeSpace(source, target);
    if (context.StopRequested())
        return false;

    int error = 0;
    if (transfer_.CopyFileData(source, target, error))
        return true;
    if (error == TTransfer::kSourceChanged) {
        LogSourceChanged(context, source);
        return false;
    }
    if (EndedByStop(context, error))
        return false;
    // A folder on the way was swapped for a link since it was looked at: nothing went through it.
    if (error == ELOOP && transfer_.WarnLinkInPlaceOf(FileSystem::ParentFolder(target)))
        return false;
    const QString text = CopyErrorText(source, target, error);
    context.LogMessage(TLogKind::lkError, text);
    context.RaiseAlert(TAlertEvent::aeError, QStringLiteral("CS"), text);
    return false;
}

// --- Two-way synchronisation -------------------------------------------------------------------------

bool TLocalStorage::SyncFile(const QString& self, const QString& other, TStorageSide otherSide) {
    TRunContext& context = Context();
    const TTask& task = Task();
    const TStorageSide selfSide = OtherSide(otherSide);
    const TDateTime selfTime = FileModificationTime(self);
    const qint64 size = FileSize(self);
    bool done = false;
    // Records both sides' items with the time of the file that is now on both.
    auto record = [&](TDateTime time) {
        if (context.StopRequested())
            return;
        SetIndexTime(self, selfSide, time);
        SetIndexTime(other, otherSide, time);
    };
    auto markSeen = [&] {
        MarkSeen(*this, self, selfSide);
        MarkSeen(*this, other, otherSide);
    };
    auto copy = [&](const QString& from, const QString& to, TDateTime time) {
        if (!transfer_.ForceFolderLike(FileSystem::ParentFolder(to), FileSystem::ParentFolder(from)) ||
            context.StopRequested()) {
            markSeen();
            return false;
        }
        // The copy's target first: the entry counts once the target has the time.
        JournalIntent({{otherSide, other}, {selfSide, self}}, time);
        bool ok = CopyOver(from, to, true);
        if (ok && task.BackupCompareAfterCopy)
            ok = transfer_.CompareAfterCopy(from, to);
        if (ok)
            record(time);
        else
            markSeen();
        return ok;
    };

    FileSystem::TFileStatus otherStatus;
    if (FileSystem::Status(other, otherStatus) != 0) {
        // Nothing on the other side (MayTransfer has ruled out a deletion there): a plain copy.
        done = copy(self, other, selfTime);
        context.AddProgressBytes(size);
        return done;
    }
    if (otherStatus.IsFolder()) {
        // A file on one side, a folder of the same name on the other: neither can take the other's place
        // without one of them being lost.
        context.LogMessage(
            TLogKind::lkWarning,
            Text("\"%s\" is a file and \"%s\" a folder: neither is synchronized over the other.",
                 "strSyncFileAgainstFolder", {self, other}));
        markSeen();
        context.AddProgressBytes(size);
        return false;
    }

    TSyncFile selfFile;
    selfFile.time = selfTime;
    selfFile.size = size;
    TSyncFile otherFile;
    otherFile.time = FileModificationTime(other);
    otherFile.size = FileSize(other);
    // What the last synchronisation left: the items of the indexes read in this run, and the items an
    // interrupted run journalled.
    if (const TIndexFileItem* item = FindIndexItem(self, selfSide);
        item && (IndexLoaded(selfSide) || item->Journalled)) {
        selfFile.recorded = true;
        selfFile.recordedTime = item->Time;
    }
    if (const TIndexFileItem* item = FindIndexItem(other, otherSide);
        item && (IndexLoaded(otherSide) || item->Journalled)) {
        otherFile.recorded = true;
        otherFile.recordedTime = item->Time;
    }
    const TSyncDecision decision =
        DecideSync(selfFile, otherFile, task.OptionsDontSkipIfDateEqButSrcBiggerDst);
    switch (decision.verdict) {
        case TSyncVerdict::Unchanged:
            context.LogMessage(TLogKind::lkSkipped,
                               Text("Skipping unchanged \"%s\".", "strBackupFileSkipUnchanged", {self}));
            if (!context.StopRequested()) {
                SetIndexTime(self, selfSide, selfFile.time);
                SetIndexTime(other, otherSide, otherFile.time);
            }
            break;
        case TSyncVerdict::LeaveToOther:
            // The other side's file is the one that changed: the other pass brings it here.
            markSeen();
            break;
        case TSyncVerdict::SizeRuleSkip:
            context.LogMessage(TLogKind::lkWarning, SizeRuleSkipText(self));
            markSeen();
            break;
        case TSyncVerdict::SizeRuleCopy:
            context.LogMessage(TLogKind::lkWarning, SizeRuleCopyText(self));
            done = copy(self, other, selfTime);
            break;
        case TSyncVerdict::CopyToOther:
            done = copy(self, other, selfTime);
            break;
        case TSyncVerdict::Conflict:
            done = ResolveConflict(self, selfSide, selfFile, other, otherSide, otherFile, decision.selfWins);
            break;
    }
    context.AddProgressBytes(size);
    return done;
}

bool TLocalStorage::ResolveConflict(const QString& self, TStorageSide selfSide, const TSyncFile& selfFile,
                                    const QString& other, TStorageSide otherSide, const TSyncFile& otherFile,
                                    bool selfWins) {
    TRunContext& context = Context();
    const TTask& task = Task();
    // Two files of equal content are no conflict, whatever their times: each side keeps its file and
    // the indexes accept both as they are.
    if (selfFile.size == otherFile.size && SameChecksum(self, other)) {
        if (!context.StopRequested()) {
            SetIndexTime(self, selfSide, selfFile.time);
            SetIndexTime(other, otherSide, otherFile.time);
        }
        return false;
    }
    const QString& winner = selfWins ? self : other;
    const QString& loser = selfWins ? other : self;
    const TDateTime winnerTime = selfWins ? selfFile.time : otherFile.time;
    const QString kept = MakeConflictPath(loser);
    if (kept.isEmpty()) {
        MarkSeen(*this, self, selfSide);
        MarkSeen(*this, other, otherSide);
        return false;
    }
    int error = FileSystem::RenameNoReplace(loser, kept);
    if (error != 0) {
        const QString text = Text(
            "Can't keep \"%s\" as \"%s\" in a synchronization conflict; neither file was "
            "changed. (Description: %s; System error code: %d).",
            "strSyncConflictKeepError", {loser, kept, FileSystem::ErrorText(error), QString::number(error)});
        context.LogMessage(TLogKind::lkError, text);
        context.RaiseAlert(TAlertEvent::aeError, QStringLiteral("CS"), text);
        MarkSeen(*this, self, selfSide);
        MarkSeen(*this, other, otherSide);
        return false;
    }
    const QString text = Text(
        "\"%s\" and \"%s\" both changed since the last synchronization: the newer keeps the name, "
        "the other is kept as \"%s\".",
        "strSyncConflictKeptBoth", {self, other, kept});
    context.LogMessage(TLogKind::lkWarning, text);
    context.RaiseAlert(TAlertEvent::aeWarning, QStringLiteral("CS"), text);
    // The losing name is free now: the winner is copied there, without a version (the loser is kept).
    JournalIntent({{selfWins ? otherSide : selfSide, loser}, {selfWins ? selfSide : otherSide, winner}},
                  winnerTime);
    bool ok = CopyOver(winner, loser, false);
    if (ok && task.BackupCompareAfterCopy)
        ok = transfer_.CompareAfterCopy(winner, loser);
    if (ok && !context.StopRequested()) {
        SetIndexTime(self, selfSide, winnerTime);
        SetIndexTime(other, otherSide, winnerTime);
    } else {
        MarkSeen(*this, self, selfSide);
        MarkSeen(*this, other, otherSide);
    }
    return ok;
}

// --- Moves ----------------------------------------------------------------------------------------------

bool TLocalStorage::MoveWithRules(const QString& source, const QString& target) {
    TRunContext& context = Context();
    const TTask& task = Task();
    constexpr TStorageSide side = TStorageSide::Destination;
    if (context.StopRequested())
        return false;
    if (!transfer_.ForceFolderLike(FileSystem::ParentFolder(target), FileSystem::ParentFolder(source)) ||
        context.StopRequested())
        return false;

    // The in-use test guards a target that would be replaced; with no target the move is simply tried.
    bool inUse = false;
    if (FileSystem::Exists(target)) {
        const TReplace replace = TargetMayBeReplaced(*this, source, target, side);
        if (replace == TReplace::Unchanged)
            return CompleteMove(source, target);
        if (replace == TReplace::No)
            return false;
        inUse = SourceInUse(source);
    }

    if (context.StopRequested())
        return false;
    if (FileSystem::Exists(target) && !KeepVersion(target))
        return false;
    if (context.StopRequested())
        return false;

    if (FileSize(source) == 0 && FileSystem::Exists(target) && FileSize(target) > 0) {
        const bool moveEmpty = task.CopyIfSourceLengthIsZero;
        const QString text = moveEmpty
                                 ? Text("Moving empty source file \"%s\" over non-empty destination \"%s\".",
                                        "strBackupFileMoveEmptySource", {source, target})
                                 : Text(
                                       "Skipping moving empty source file \"%s\" over non-empty "
                                       "destination \"%s\".",
                                       "strBackupFileMoveSkipEmptySource", {source, target});
        context.LogMessage(TLogKind::lkWarning, text);
        context.RaiseAlert(TAlertEvent::aeWarning, QStringLiteral("CS"), text);
        if (!moveEmpty)
            return false;
    }

    if (context.StopRequested())
        return false;
    if (inUse) {
        const int readError = ReadOpenError(source);
        const QString text = readError != 0
                                 ? UnreadableText(source, readError)
                                 : Text("Skipping in use file \"%s\".", "strBackupFileSkipInUse", {source});
        context.LogMessage(TLogKind::lkWarning, text);
        context.RaiseAlert(TAlertEvent::aeWarning, QStringLiteral("CS"), text);
        return false;
    }
    const QString announce = Text("Moving \"%s\" to \"%s\".", "strBackupFileMove", {source, target});
    context.LogMessage(TLogKind::lkFile, announce);
    context.RaiseAlert(TAlertEvent::aeFile, QStringLiteral("CS"), announce);

    if (context.StopRequested())
        return false;
    // A rename within one file system needs no room. A move that has to copy waits for it: across file
    // systems, or over a target that is still there (the rename never replaces one).
    if (FileSystem::Exists(target) || !SameFileSystem(source, FileSystem::ParentFolder(target)))
        transfer_.WaitForFreeSpace(source, target);
    if (context.StopRequested())
        return false;

    int error = 0;
    if (transfer_.MoveFileData(source, target, error))
        return true;
    if (error == TTransfer::kSourceChanged) {
        LogSourceChanged(context, source);
        return false;
    }
    if (EndedByStop(context, error))
        return false;
    const QString text = MoveErrorText(source, target, error);
    context.LogMessage(TLogKind::lkError, text);
    context.RaiseAlert(TAlertEvent::aeError, QStringLiteral("CS"), text);
    return false;
}

bool TLocalStorage::CompleteMove(const QString& source, const QString& target) {
    TRunContext& context = Context();
    // The target has the source's time and size: most likely a move that was interrupted between its copy
    // and the delete. The source goes only when the content is the same too.
    FileSystem::TFileStatus sourceStatus;
    FileSystem::TFileStatus targetStatus;
    if (FileSystem::Status(source, sourceStatus) != 0 || FileSystem::Status(target, targetStatus) != 0 ||
        !sourceStatus.IsFile() || !targetStatus.IsFile() || sourceStatus.size != targetStatus.size ||
        !SameChecksum(source, target)) {
        const QString text = Text("\"%s\" is kept: \"%s\" has its time and size but not its content.",
                                  "strBackupMoveTargetDiffers", {source, target});
        context.LogMessage(TLogKind::lkWarning, text);
        return false;
    }
    if (context.StopRequested())
        return false;
    int error = 0;
    if (!SafeDeleteFile(source, &error)) {
        context.LogMessage(TLogKind::lkError, Text("Error deleting Source file: %s.",
                                                   "strTaskMoveSourceFileDeleteError", {source}));
        return false;
    }
    context.LogMessage(TLogKind::lkFile,
                       Text("Source file deleted: %s.", "strTaskMoveSourceFileDeleted", {source}));
    return true;
}

// --- Packed files ----------------------------------------------------------------------------------------

bool TLocalStorage::StorePackedFile(const QString& tempFile, const QString& finalName, bool copyErrorText) {
    return Guarded([&] {
        TRunContext& context = Context();
        if (context.StopRequested())
            return false;
        const QString announce = Text("Moving \"%s\" to \"%s\".", "strBackupFileMove", {tempFile, finalName});
        context.LogMessage(TLogKind::lkFile, announce);
        context.RaiseAlert(TAlertEvent::aeFile, QStringLiteral("CS"), announce);
        int error = 0;
        if (transfer_.MoveFileData(tempFile, finalName, error))
            return true;
        if (EndedByStop(context, error))
            return false;
        const QString text = copyErrorText ? CopyErrorText(tempFile, finalName, error)
                                           : MoveErrorText(tempFile, finalName, error);
        context.LogMessage(TLogKind::lkError, text);
        context.RaiseAlert(TAlertEvent::aeError, QStringLiteral("CS"), text);
        return false;
    });
}

bool TLocalStorage::StoreEncryptedFile(const QString& sourcePath, const QString& tempFile) {
    return Guarded([&] {
        return StorePackedFile(
            tempFile, Task().DestinationPathOf(sourcePath) + QLatin1Char('.') + EncryptorExtension(), false);
    });
}

bool TLocalStorage::StoreCompressedFile(const QString& sourcePath, const QString& tempFile) {
    return Guarded([&] {
        return StorePackedFile(
            tempFile, Task().DestinationPathOf(sourcePath) + QLatin1Char('.') + CompressorExtension(), false);
    });
}

bool TLocalStorage::StoreArchive(const QString& tempArchive) {
    return Guarded([&] { return StorePackedFile(tempArchive, Task().ArchiveFileName(), true); });
}

bool TLocalStorage::StoreEncryptedArchive(const QString& tempArchive) {
    return Guarded([&] { return StorePackedFile(tempArchive, Task().EncryptedArchiveFileName(), true); });
}

// --- Index files -----------------------------------------------------------------------------------------

bool TLocalStorage::FetchIndexFile(const QString& fileName, QString& path, TStorageSide side) {
    return Guarded([&] {
        const QString root = SideRoot(side);
        if (root.isEmpty() || fileName.isEmpty())
            return false;
        // The local index file is read where it lies.
        path = root + fileName;
        return true;
    });
}

bool TLocalStorage::LocateIndexFile(const QString& fileName, QString& path, TStorageSide side) {
    return FetchIndexFile(fileName, path, side);
}

bool TLocalStorage::StoreIndexFile(const QString& tempFile, TStorageSide side) {
    return Guarded([&] {
        const QString root = SideRoot(side);
        if (root.isEmpty())
            return false;
        const QString target = root + FileSystem::FileNameOf(tempFile);
        // A temporary file that already is the index (the temporary folder is the side's root) stays.
        if (SameFile(tempFile, target))
            return true;
        // The copy replaces the previous index only when it is complete. The file keeps its known name:
        // hiding it would mean a leading dot, which no other run would look for.
        // The copies the index lists reach the disk before it does, and it before the run goes on.
        transfer_.FlushWrites();
        int error = 0;
        const bool copied = transfer_.CopyFileData(tempFile, target, error);
        if (!copied && !EndedByStop(Context(), error))
            Context().LogMessage(TLogKind::lkError, CopyErrorText(tempFile, target, error));
        FileSystem::RemoveFile(tempFile);
        transfer_.FlushWrites();
        return copied;
    });
}

bool TLocalStorage::DeleteIndexFile(TStorageSide side) {
    return Guarded([&] {
        const QString root = SideRoot(side);
        return !root.isEmpty() && SafeDeleteFile(root + Task().IndexFileName());
    });
}
