#include <algorithm>
#include <exception>

#include "engine/RunClaim.h"
#include "engine/RunJob.h"
#include "engine/RunSteps.h"
#include "engine/Scan.h"
#include "engine/SidePresence.h"
#include "model/FileMask.h"
#include "model/Task.h"
#include "platform/Confinement.h"
#include "platform/FileSystem.h"
#include "settings/FormatText.h"
#include "settings/Language.h"
#include "storage/FileUtils.h"

namespace {

QString Num(qint64 value) {
    return QString::number(value);
}

void Log(TRunJob& job, TLogKind kind, const QString& text) {
    job.Context.LogMessage(kind, text);
}

QString Text(const char* english, const char* key, std::initializer_list<QString> args = {}) {
    return FormatText(Translate(QString::fromUtf8(english), QString::fromUtf8(key)), args);
}

// A run that cannot do its work says why and ends as aborted.
void Abort(TRunJob& job, const QString& text) {
    Log(job, TLogKind::lkError, text);
    job.Context.RequestStop();
}

// Everything a procedure needs before it may touch a file: a storage for the destination type and the
// packers the task asks for. False (after an error record and a stop request) when something is missing.
bool CheckRunParts(TRunJob& job) {
    const TTask& task = job.Task();
    if (!job.Storage) {
        Abort(job, Text("The Task's destination type is not supported for running; nothing was done.",
                        "strTaskDestinationUnsupported"));
        return false;
    }
    if (task.CompressionActive() && !job.Compressor) {
        Abort(job, Text("The compressor \"%s\" is not available; nothing was done.",
                        "strTaskCompressorMissing", {task.CompressType}));
        return false;
    }
    if (task.EncryptionActive() && !job.Encryptor) {
        Abort(job, Text("The encryptor \"%s\" is not available; nothing was done.", "strTaskEncryptorMissing",
                        {task.CryptType}));
        return false;
    }
    if (task.CompressionActive() || task.EncryptionActive())
        job.Storage->SetPackExtensions(
            task.CompressionActive() ? CompressorExtension(task.CompressType) : QString(),
            task.EncryptionActive() ? EncryptorExtension(task.CryptType) : QString());
    return true;
}

bool OneArchive(const TTask& task) {
    return task.CompressionActive() && !task.CompressSeparate;
}

void ScanSources(TRunJob& job, TScanner& scanner) {
    const TTask& task = job.Task();
    job.SourceTotals = {};
    const QString caption =
        Translate(QStringLiteral("Reading Source Files"), QStringLiteral("strTaskProgressReadingSource"));
    for (int i = 0; i < task.SourceFolderCount(); ++i) {
        if (job.Context.StopRequested())
            return;
        scanner.ScanRoot(task.SourceFolderPath(i), job.SourceFiles, TStorageSide::Source, caption,
                         job.SourceTotals, task.IncludeSubfolders(i));
    }
}

// What earlier runs of the task stored and journalled, but did not save in their indexes (they were
// killed or stopped): an entry whose copy reached its place (its target has the journalled time) is
// recorded as theirs, so that this run neither copies the file again nor takes a later edit of either
// side for a conflict. A copy that did not reach its place left its target with another time (or none),
// and its entry counts for nothing.
void ReplayJournals(TRunJob& job) {
    if (!job.Claim)
        return;
    TCustomStorage& storage = *job.Storage;
    if (!storage.IndexEnabled())
        return;
    for (const TRunClaim::TJournalEntry& entry : job.Claim->EarlierJournals()) {
        if (entry.files.empty() ||
            !DateTime::SameTime(FileModificationTime(entry.files.front().path), entry.time))
            continue;
        for (const TRunClaim::TJournalFile& file : entry.files) {
            const TStorageSide side = file.destination ? TStorageSide::Destination : TStorageSide::Source;
            // Recorded as the earlier run would have, but not as seen by this one.
            const TIndexFileItem* before = storage.Index(side).Find(file.path);
            const bool seen = before != nullptr && before->Seen;
            if (TIndexFileItem* item = storage.Index(side).SetIndexTime(file.path, entry.time)) {
                item->Seen = seen;
                item->Journalled = true;
            }
        }
    }
}

// Files the walk could not see are not gone: treating their stored copies as obsolete could delete the
// only copies of files that are merely unreadable or on a volume that is not mounted.
void ProcessObsolete(TRunJob& job, const TScanner& scanner, TStorageSide side) {
    if (scanner.Incomplete()) {
        Log(job, TLogKind::lkWarning,
            Text("Some folders could not be read; obsolete files are not processed in this run.",
                 "strTaskObsoleteSkippedIncompleteScan"));
        return;
    }
    job.Storage->ProcessObsoleteFiles(side);
}

// Only the sources the compressor confirmed in the archive go, and only while they are still as they
// were packed; every other one stays with a warning that says why. Folder entries are no files: the
// folders stay, as they always do.
void DeleteMovedSources(TRunJob& job, const TPackReport& report) {
    Log(job, TLogKind::lkSummary,
        Translate(QStringLiteral("Deleting Source files..."),
                  QStringLiteral("strTaskMoveDeleteSourceBegin")));
    for (const QString& entry : job.SourceFiles.Items()) {
        if (entry.endsWith(QLatin1Char('/')))
            continue;
        const TPackedSource* packed = report.Find(entry);
        if (!packed) {
            LogKeptSource(job.Context, entry, report.WhyNotConfirmed(entry));
            continue;
        }
        if (!packed->Unchanged()) {
            LogKeptSource(job.Context, entry, PackReason::ChangedSincePacked());
            continue;
        }
        if (SafeDeleteFile(entry))
            Log(job, TLogKind::lkFile, FormatText(QStringLiteral("Source file deleted: %s."), {entry}));
        else
            Log(job, TLogKind::lkError,
                FormatText(QStringLiteral("Error deleting Source file: %s."), {entry}));
    }
    Log(job, TLogKind::lkSummary,
        Translate(QStringLiteral("...deletion done!"), QStringLiteral("strTaskMoveDeleteSourceDone")));
}

void StoreOneArchive(TRunJob& job) {
    const TTask& task = job.Task();
    const QString temp = job.Context.TempFolder();
    if (temp.isEmpty()) {
        Log(job, TLogKind::lkError, Text("Error compressing files!", "strTaskCompressError"));
        return;
    }
    const QString archive = temp + FileSystem::FileNameOf(task.ArchiveFileName());
    // A move asks which sources the archive is seen to hold; a backup only whether it was written.
    const bool move = task.TaskAction == TTaskAction::taMove;
    TPackReport report;
    if (!job.Compressor->CompressFiles(job.SourceFiles.Items(), archive, move ? &report : nullptr)) {
        Log(job, TLogKind::lkError, Text("Error compressing files!", "strTaskCompressError"));
        FileSystem::RemoveFile(archive);
        return;
    }
    bool stored = false;
    if (task.EncryptionActive()) {
        const QString encrypted =
            temp + FileSystem::FileNameOf(archive) + QLatin1Char('.') + EncryptorExtension(task.CryptType);
        stored =
            job.Encryptor->EncryptFile(archive, encrypted) && job.Storage->StoreEncryptedArchive(encrypted);
        FileSystem::RemoveFile(encrypted);
    } else {
        stored = job.Storage->StoreArchive(archive);
    }
    if (stored) {
        // The times the scan took are the index's only now that the archive holding them is stored.
        for (const auto& [destination, time] : job.PendingIndexTimes)
            job.Storage->SetIndexTime(destination, TStorageSide::Destination, time);
        if (move)
            DeleteMovedSources(job, report);
    }
    job.PendingIndexTimes.clear();
    FileSystem::RemoveFile(archive);
}

void Totals(TRunJob& job) {
    const TScanTotals& t = job.SourceTotals;
    Log(job, TLogKind::lkSummary,
        Text("Log summary: %d folders; %d files, %d bytes, %d errors, %d warnings.", "strTaskTotals",
             {Num(t.Folders), Num(t.Files), QString::number(t.Bytes), Num(job.Context.ErrorCount()),
              Num(job.Context.WarningCount())}));
}

void BackupBody(TRunJob& job) {
    TRunContext& context = job.Context;
    const TTask& task = job.Task();
    // A run that lacks a part it needs does nothing at all, not even its before-steps.
    if (!CheckRunParts(job))
        return;
    BeforeSteps(job);
    if (context.StopRequested())
        return;
    TCustomStorage& storage = *job.Storage;
    storage.Connect();
    if (context.StopRequested())
        return;
    if (storage.IndexEnabled()) {
        if (storage.LoadIndex(context.TempFolder(), TStorageSide::Destination))
            Log(job, TLogKind::lkSummary,
                Text("Index file loaded (%d records).", "strTaskIndexLoaded",
                     {Num(storage.DestinationIndex.Count())}));
        else
            Log(job, TLogKind::lkSummary,
                Text("Index file not found or can't be loaded.", "strTaskIndexLoadFail"));
        ReplayJournals(job);
    }
    // The index tells whether an empty source once held files: the sides are looked at after it.
    if (!CheckSidesPresent(job))
        return;
    RecordReachedRoots(job);
    context.SetProgress(Translate(QStringLiteral("Copying"), QStringLiteral("strTaskProgressCopying")), 0);
    if (context.StopRequested())
        return;
    if (OneArchive(task)) {
        Log(job, TLogKind::lkSummary, Text("Preparing file list...", "strTaskCompressPrepairList"));
        if (context.StopRequested())
            return;
    }
    TScanner scanner(job);
    ScanSources(job, scanner);
    RecordReachedRoots(job);  // a destination made by this run
    if (context.StopRequested())
        return;
    const TScanTotals& totals = job.SourceTotals;
    if (OneArchive(task))
        Log(job, TLogKind::lkSummary,
            Text("File list done (%d files, %d folders, %d bytes)!", "strTaskCompressPrepairListDone",
                 {Num(totals.Files), Num(totals.Folders), QString::number(totals.Bytes)}));
    if (totals.Files == 0)
        Log(job, TLogKind::lkWarning,
            Text(
                "Source files list is empty (check \"Task Properties -> File Filters\" settings). Nothing to "
                "do!",
                "strBackupSourceNoFiles"));
    else if (OneArchive(task))
        StoreOneArchive(job);
    if (context.StopRequested())
        return;
    ProcessObsolete(job, scanner, TStorageSide::Destination);
    if (context.StopRequested())
        return;
    if (storage.IndexEnabled()) {
        // The list is written as it stands: the count is taken before the save.
        const int count = storage.DestinationIndex.Count();
        if (storage.SaveIndex(context.TempFolder(), TStorageSide::Destination)) {
            Log(job, TLogKind::lkSummary,
                Text("Index file saved (%d records).", "strTaskIndexSaved", {Num(count)}));
            if (job.Claim)
                job.Claim->IndexesSaved();
        } else
            Log(job, TLogKind::lkError, Text("Index file can't be saved.", "strTaskIndexSaveFail"));
    }
    if (context.StopRequested())
        return;
    storage.Disconnect();
    AfterSteps(job);
    if (context.StopRequested())
        return;
    Totals(job);
}

void SynchronizeBody(TRunJob& job) {
    TRunContext& context = job.Context;
    const TTask& task = job.Task();
    // A run that lacks a part it needs does nothing at all, not even its before-steps.
    if (!CheckRunParts(job))
        return;
    BeforeSteps(job);
    if (context.StopRequested())
        return;
    TCustomStorage& storage = *job.Storage;
    storage.Connect();
    if (context.StopRequested())
        return;
    if (storage.IndexEnabled()) {
        if (storage.LoadIndex(context.TempFolder(), TStorageSide::Destination))
            Log(job, TLogKind::lkSummary,
                Text("Index file loaded from destination (%d records).", "strTaskSyncIndexDstLoaded",
                     {Num(storage.DestinationIndex.Count())}));
        else
            Log(job, TLogKind::lkWarning,
                Text("Index file not found or can't be loaded from destination.",
                     "strTaskSyncIndexDstLoadFail"));
        if (storage.LoadIndex(context.TempFolder(), TStorageSide::Source))
            Log(job, TLogKind::lkSummary,
                Text("Index file loaded from source (%d records).", "strTaskSyncIndexSrcLoaded",
                     {Num(storage.SourceIndex.Count())}));
        else
            Log(job, TLogKind::lkWarning,
                Text("Index file not found or can't be loaded from source.", "strTaskSyncIndexSrcLoadFail"));
        ReplayJournals(job);
    }
    if (!CheckSidesPresent(job))
        return;
    RecordReachedRoots(job);
    // What one side's index lacks cannot be told from a deletion on the other side: obsolete files are
    // processed on either side only when both indexes were read.
    const bool bothIndexes =
        storage.IndexLoaded(TStorageSide::Destination) && storage.IndexLoaded(TStorageSide::Source);
    const QString forward = Translate(QStringLiteral("Synchronizing (source --> destination)"),
                                      QStringLiteral("strTaskProgressSynchonizingDst"));
    Log(job, TLogKind::lkSummary, forward);
    context.SetProgress(forward, 0);
    if (context.StopRequested())
        return;
    TScanner forwardScan(job);
    ScanSources(job, forwardScan);
    RecordReachedRoots(job);  // a destination made by this run
    if (context.StopRequested())
        return;
    if (bothIndexes)
        ProcessObsolete(job, forwardScan, TStorageSide::Destination);
    if (context.StopRequested())
        return;
    const QString backward = Translate(QStringLiteral("Synchronizing (destination --> source)"),
                                       QStringLiteral("strTaskProgressSynchonizingSrc"));
    Log(job, TLogKind::lkSummary, backward);
    context.SetProgress(backward, 0);
    if (context.StopRequested())
        return;
    job.DestinationTotals = {};
    TScanner backwardScan(job);
    const QString reading = Translate(QStringLiteral("Reading Destination Files"),
                                      QStringLiteral("strBackupProgressReadingDestination"));
    if (task.DestType == TDestKind::dkFtp)
        // The server's tree is listed through the storage; no local folder stands for it (the local
        // destination folder of a server's task is no folder of the task at all).
        backwardScan.ScanStoredRoot(task.FtpDestinationFolder(-1), job.DestinationFiles, reading,
                                    job.DestinationTotals, task.IncludeSubfolders(0));
    else
        backwardScan.ScanRoot(task.DestinationFolder(-1), job.DestinationFiles, TStorageSide::Destination,
                              reading, job.DestinationTotals, task.IncludeSubfolders(0));
    if (context.StopRequested())
        return;
    if (bothIndexes)
        ProcessObsolete(job, backwardScan, TStorageSide::Source);
    if (context.StopRequested())
        return;
    if (storage.IndexEnabled()) {
        const int destinationCount = storage.DestinationIndex.Count();
        const bool destinationSaved = storage.SaveIndex(context.TempFolder(), TStorageSide::Destination);
        if (destinationSaved)
            Log(job, TLogKind::lkSummary,
                Text("Index file saved to destination (%d records).", "strTaskSyncIndexDstSaved",
                     {Num(destinationCount)}));
        else
            Log(job, TLogKind::lkError,
                Text("Index file can't be saved to destination.", "strTaskSyncIndexDstSaveFail"));
        const int sourceCount = storage.SourceIndex.Count();
        const bool sourceSaved = storage.SaveIndex(context.TempFolder(), TStorageSide::Source);
        if (sourceSaved)
            Log(job, TLogKind::lkSummary,
                Text("Index file saved to source (%d records).", "strTaskSyncIndexSrcSaved",
                     {Num(sourceCount)}));
        else
            Log(job, TLogKind::lkError,
                Text("Index file can't be saved to source.", "strTaskSyncIndexSrcSaveFail"));
        if (destinationSaved && sourceSaved && job.Claim)
            job.Claim->IndexesSaved();
    }
    if (context.StopRequested())
        return;
    storage.Disconnect();
    AfterSteps(job);
    if (context.StopRequested())
        return;
    Totals(job);
}

// The folders the run works below. No path below them is reached through a symbolic link: a link planted
// where a folder is expected (in the destination, in a source of a synchronisation, in an archive folder)
// could otherwise carry a copy, a version, a rename or a delete to any place the run may write to.
void AddRunRoots(const TRunJob& job, TConfinement& confinement) {
    const TTask& task = job.Task();
    if (task.DestType == TDestKind::dkLocal)
        confinement.AddRoot(task.DestinationFolder(-1));
    for (int i = 0; i < task.SourceFolderCount(); ++i)
        confinement.AddRoot(task.SourceFolderPath(i));
    if (task.VersionsKeepType == TVersionsKeepKind::vkArcFolder)
        confinement.AddRoot(task.VersionsArchiveFolder());
    if (task.DeleteKind == TDeleteKind::adkMoveArcFolder)
        confinement.AddRoot(task.DeletedArchiveFolder());
    confinement.AddRoot(job.Context.TempFolder());
}

// The procedures never let an exception escape into the worker thread: a filter mask that is not well
// formed (or any other failure) is reported and ends the run as aborted, never as "finished" with nothing
// said.
template <typename F>
void Guarded(TRunJob& job, F body) {
    // A confinement already on the thread (a test's, with its fault plan) takes the run's roots too.
    TConfinement own;
    TConfinement& confinement = TConfinement::Current() ? *TConfinement::Current() : own;
    if (job.Claim && job.Storage) {
        TRunClaim* claim = job.Claim;
        job.Storage->SetIndexJournal([claim](const TCustomStorage::TJournalFiles& files, TDateTime time) {
            TRunClaim::TJournalEntry entry;
            entry.time = time;
            for (const auto& [side, path] : files)
                entry.files.push_back({side == TStorageSide::Destination, path});
            claim->Journal(entry);
        });
    }
    try {
        AddRunRoots(job, confinement);
        const TConfinementScope scope(confinement);
        body(job);
    } catch (const EFilterMaskError& e) {
        Abort(job,
              Text("The file filter \"%s\" holds a file mask that is not well formed: \"%s\". The Task is "
                   "stopped.",
                   "strTaskFilterMaskError", {e.Caption(), e.Mask()}));
    } catch (const std::exception& e) {
        Abort(job, Text("The Task is stopped by an unexpected failure: %s.", "strTaskUnexpectedFailure",
                        {QString::fromLocal8Bit(e.what())}));
    }
}

}  // namespace

void BackupProcedure(TRunJob& job) {
    Guarded(job, BackupBody);
}

void SynchronizeProcedure(TRunJob& job) {
    Guarded(job, SynchronizeBody);
}
