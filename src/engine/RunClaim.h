#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class TRunContext;
class TTask;

// What a run writes down about itself while it works: in a record file of the user data folder, and
// (without the folders) inside its own temporary folder. A later run of the task that finds the record
// of a process that is gone knows that run was killed, and where to look for what it left behind.
struct TRunRecord {
    QString TaskId;
    qint64 Pid = 0;
    qint64 StartTicks = 0;  // when the process started, in clock ticks after boot: tells a reused pid
    QString DataFolder;     // the user data folder, whose lock of the task covered the run
    QString TempFolder;     // the run's own temporary folder; empty while it has none
    QStringList CopyRoots;  // local folders the run writes copies into
    QStringList SourceRoots;

    QByteArray Format() const;
    // False for a text that is not such a record, or that lacks the task or the pid. The text is never
    // trusted further than it reaches.
    static bool Parse(const QByteArray& text, TRunRecord& out);
    // Whether the process that wrote the record still lives (a pid reused by another process does not
    // count: its start time differs).
    bool ProcessAlive() const;
    // The record of the calling process for the task, its start time included.
    static TRunRecord OfThisProcess(const QString& taskId);
};

// The local folders a run of the task writes copies into, where a killed copy leaves its temporary
// file: the destination root of a local destination, the first source folder of a synchronisation, and
// the versions and obsolete-files archive folders. Each ends with '/'; a folder below another is left out
// (the walk of the other covers it).
QStringList RunCopyRoots(const TTask& task);

// The folder of the run records and the per-task lock files: "Runs/" in the user data folder.
QString RunRecordFolder();
// The name of the record a run keeps in its temporary folder.
QString TempFolderRecordName();

// A run's claim on its task, held from the start of its work until its end. Every run of the task holds
// the task's lock file (in the user data folder) shared; the leftovers of killed runs are looked for
// only under the exclusive lock, that is when no run of the task is active in any process, so the files
// of a live run are never taken for leftovers.
//
// Begin takes the lock. When it can be had exclusively, it removes what killed runs of the task left,
// with a file record for each: their temporary copies (which carry the task's tag) below the folders
// their records name, their temporary folders, "~Tarnovex-N" folders under the temporary base that hold
// a record of this task from a process that is gone, and this task's folders caught under a staging
// name. Then it holds the lock shared and writes this run's record. While another process removes
// leftovers of the task, Begin waits for it (or for a stop). A run whose lock cannot be had at all (the
// user data folder cannot be written) works as before, without records.
//
// The end of a run (finished, stopped or failed, in any case but a kill) removes its records.
class TRunClaim {
public:
    explicit TRunClaim(TRunContext& context);
    // Removes the run's record and releases the lock.
    ~TRunClaim();
    TRunClaim(const TRunClaim&) = delete;
    TRunClaim& operator=(const TRunClaim&) = delete;

    void Begin();
    // Makes the run's temporary folder ("~Tarnovex-N" under the temporary base). For a claimed run it
    // appears with a record inside that names the task and the process, and the run's record names it.
    QString MakeTempFolder();
    // At the end of the run: removes its temporary folder when nothing but the record is in it (what a
    // run left there stays for the user to see, without the record).
    void RemoveTempFolder(const QString& folder);

    // Whether the run holds the lock and has its record.
    bool Claimed() const { return !recordPath_.isEmpty(); }

    // The index journal. Every time a run records in an index (a copy that is stored), it also appends
    // the item to its journal beside its record, so that what a killed run stored is not forgotten with
    // its unsaved index: the next run of the task replays the journals of earlier runs into the indexes
    // it loaded, for each file that still has the journalled time. Once the indexes are saved the
    // journals are of no more use.
    struct TJournalFile {
        bool destination = true;  // an item of the destination's index, else of the source's
        QString path;
    };
    struct TJournalEntry {
        std::vector<TJournalFile> files;  // the copy's target first; all are recorded once it has the time
        double time = 0;
    };
    void Journal(const TJournalEntry& entry);
    // The entries left by earlier runs (killed, or stopped before their indexes were saved).
    std::vector<TJournalEntry> EarlierJournals();
    // The indexes are saved: this run's journal and the earlier ones it replayed go.
    void IndexesSaved();

private:
    void RemoveLeftovers();
    QString ReplayJournalPath() const;
    void WriteRecord();
    void UnmarkTempFolder();
    void Release();

    TRunContext& context_;
    TRunRecord record_;
    QString tag_;
    int lockFd_ = -1;
    QString recordPath_;
    QString tempRecordPath_;
    QString journalPath_;
    int journalFd_ = -1;
    bool journalWritten_ = false;
    QStringList replayed_;  // earlier journals read by EarlierJournals
};
