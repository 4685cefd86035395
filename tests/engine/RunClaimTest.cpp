// The leftovers of killed runs: the run records, the lock that tells a live run, and what the next run
// of the task removes (and what it must leave alone).
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include "engine/RunClaim.h"
#include "engine/RunFixture.h"
#include "settings/GlobalSettings.h"
#include "storage/FileUtils.h"
#include "storage/Transfer.h"

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// How many of the texts hold part.
int Holding(const std::vector<QString>& texts, const QString& part) {
    return static_cast<int>(
        std::count_if(texts.begin(), texts.end(), [&](const QString& text) { return text.contains(part); }));
}

// Reads everything a child process writes into the pipe until it closes its end.
QByteArray ReadAll(int fd) {
    QByteArray data;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, n);
    return data;
}

class RunClaimTest : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        ResetGlobalSettings();
        GlobalSettings().Performance.TempDirDefault = false;
        tempBase = home.Path() + QStringLiteral("runtmp/");
        GlobalSettings().Performance.TempDirCustom = tempBase;
        FileSystem::MakePath(dst);
    }
    void TearDown() override {
        ResetGlobalSettings();
        RunFixture::TearDown();
    }

    // The record of a process that has ended: a child writes its own record and exits.
    TRunRecord DeadRecord(const QString& taskId) {
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(out[0]);
            const QByteArray text = TRunRecord::OfThisProcess(taskId).Format();
            (void)!::write(out[1], text.constData(), static_cast<size_t>(text.size()));
            ::_exit(0);
        }
        ::close(out[1]);
        TRunRecord record;
        EXPECT_TRUE(TRunRecord::Parse(ReadAll(out[0]), record));
        ::close(out[0]);
        ::waitpid(child, nullptr, 0);
        return record;
    }
    // Puts a record as a run of taskId leaves it; its folders are those of the fixture's task.
    QString PutRecord(TRunRecord record) {
        record.CopyRoots = RunCopyRoots(Task());
        const QString path = RunRecordFolder() + TransferTempTag(record.TaskId) +
                             QStringLiteral("-%1-0123456789abcdef.run").arg(record.Pid);
        FileSystem::MakePath(RunRecordFolder());
        EXPECT_TRUE(TFakeCompressor::Write(path, record.Format()));
        return path;
    }
    // A "~Tarnovex-N" folder holding the record inside of the given run, and an index copy.
    QString PutTempFolder(const QString& name, const TRunRecord& record) {
        const QString folder = tempBase + name + QLatin1Char('/');
        FileSystem::MakePath(folder + QStringLiteral("packed"));
        EXPECT_TRUE(TFakeCompressor::Write(folder + TempFolderRecordName(), record.Format()));
        EXPECT_TRUE(TFakeCompressor::Write(folder + Task().IndexFileName(), "index copy"));
        EXPECT_TRUE(TFakeCompressor::Write(folder + QStringLiteral("packed/a.txt.zip"), "packed"));
        return folder;
    }
    QString PutPart(const QString& folder, const QString& taskId) {
        FileSystem::MakePath(folder);
        const QString path = TransferTempName(folder, taskId);
        EXPECT_TRUE(TFakeCompressor::Write(path, "half a copy"));
        return path;
    }
    static QStringList Records() {
        std::vector<FileSystem::TFolderEntry> entries;
        FileSystem::ListFolder(RunRecordFolder(), entries);
        QStringList names;
        for (const auto& entry : entries)
            if (entry.name.endsWith(QLatin1String(".run")))
                names << entry.name;
        return names;
    }
    QString LockPath() { return RunRecordFolder() + TransferTempTag(Task().ID) + QStringLiteral(".lock"); }

    QString tempBase;
};

}  // namespace

TEST(RunRecord, KeepsEveryNameByteForByteAndRefusesWhatIsNotARecord) {
    TRunRecord record;
    record.TaskId = QStringLiteral("1234ABCDE");
    record.Pid = 4242;
    record.StartTicks = 987654321;
    record.DataFolder = QStringLiteral("/home/ann/.local/share/Tarnovex/");
    record.TempFolder = QStringLiteral("/tmp/~Tarnovex-17/");
    // A file name may hold a line break, '=' and '%', and bytes that are not UTF-8.
    record.CopyRoots = {QStringLiteral("/mnt/back up/line\nbreak=%41/"), DecodeFileName("/mnt/caf\xe9/")};
    record.SourceRoots = {QStringLiteral("/home/ann/Docs/")};
    TRunRecord parsed;
    ASSERT_TRUE(TRunRecord::Parse(record.Format(), parsed));
    EXPECT_EQ(parsed.TaskId, record.TaskId);
    EXPECT_EQ(parsed.Pid, 4242);
    EXPECT_EQ(parsed.StartTicks, 987654321);
    EXPECT_EQ(parsed.DataFolder, record.DataFolder);
    EXPECT_EQ(parsed.TempFolder, record.TempFolder);
    EXPECT_EQ(parsed.CopyRoots, record.CopyRoots);
    EXPECT_EQ(EncodeFileName(parsed.CopyRoots[1]), QByteArray("/mnt/caf\xe9/"));
    EXPECT_EQ(parsed.SourceRoots, record.SourceRoots);

    const QByteArray text = record.Format();
    for (const QByteArray& bad : {QByteArray(), QByteArray("TaskID=X\nPid=1\n"), text.mid(1),
                                  QByteArray(text).replace("Pid=4242", "Pid=0"),
                                  QByteArray(text).replace("TaskID=1234ABCDE", "TaskID=")}) {
        TRunRecord out;
        EXPECT_FALSE(TRunRecord::Parse(bad, out)) << bad.constData();
    }
}

TEST(RunRecord, TellsALivingProcessFromOneThatIsGoneOrWhosePidWasReused) {
    TTempHome home;
    TRunRecord mine = TRunRecord::OfThisProcess(QStringLiteral("T1"));
    EXPECT_EQ(mine.Pid, ::getpid());
    EXPECT_GT(mine.StartTicks, 0);
    EXPECT_TRUE(mine.ProcessAlive());
    TRunRecord reused = mine;
    reused.StartTicks += 1;  // the same pid, another process
    EXPECT_FALSE(reused.ProcessAlive());
    TRunRecord none = mine;
    none.Pid = 0;
    EXPECT_FALSE(none.ProcessAlive());
}

TEST_F(RunClaimTest, CopyRootsAreTheLocalFoldersARunWritesInto) {
    EXPECT_EQ(RunCopyRoots(Task()), QStringList{dst});
    Task().TaskAction = TTaskAction::taSynchronize;
    Task().VersionsKeepType = TVersionsKeepKind::vkArcFolder;
    Task().VersionsKeepArcFolder = home.Path() + QStringLiteral("versions");
    Task().DeleteKind = TDeleteKind::adkMoveArcFolder;
    Task().ArchiveFolder = QStringLiteral("%destination%Obsolete");  // below the destination: covered
    Task().ClearPathCaches();
    EXPECT_EQ(RunCopyRoots(Task()), (QStringList{dst, src, home.Path() + QStringLiteral("versions/")}));
    Task().DestType = TDestKind::dkFtp;
    Task().ClearPathCaches();
    EXPECT_THAT(RunCopyRoots(Task()), Not(Contains(dst)));
}

TEST_F(RunClaimTest, NextRunRemovesWhatAKilledRunLeftAndNothingElse) {
    Task().TaskAction = TTaskAction::taSynchronize;  // copies go to the first source folder as well
    // A run of the task that is killed in the middle: it holds its claim, has its temporary folder with
    // an index copy in it, and two temporary copies on the way.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        TRunClaim claim(context);
        claim.Begin();
        const QString folder = claim.MakeTempFolder();
        TFakeCompressor::Write(folder + Task().IndexFileName(), "index copy");
        PutPart(dst + QStringLiteral("sub/"), Task().ID);
        PutPart(src, Task().ID);
        const QByteArray claimed = claim.Claimed() ? "1" : "0";
        (void)!::write(ready[1], claimed.constData(), 1);
        while (true)
            ::pause();
    }
    ::close(ready[1]);
    char claimed = 0;
    ASSERT_EQ(::read(ready[0], &claimed, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_EQ(claimed, '1');
    ASSERT_EQ(Records().size(), 1);

    // What belongs to others: another task's copy and its killed run's folder, a copy of an earlier
    // version, the user's files, a folder of the temporary base without a record, and a copy of this
    // task reached only through a link out of the destination.
    const QString otherPart = PutPart(dst, QStringLiteral("TASKB2"));
    const QString otherFolder =
        PutTempFolder(QStringLiteral("~Tarnovex-5"), DeadRecord(QStringLiteral("TASKB2")));
    const QString oldPart = dst + QStringLiteral(".tarnovex-0123456789abcdef.part");
    ASSERT_TRUE(TFakeCompressor::Write(oldPart, "old half"));
    const QString userFile = Write(dst, QStringLiteral("sub/.tarnovex-notes.part"), "mine");
    const QString userData = Write(dst, QStringLiteral("sub/a.txt"), "a");
    const QString unmarked = tempBase + QStringLiteral("~Tarnovex-6/");
    FileSystem::MakePath(unmarked);
    ASSERT_TRUE(TFakeCompressor::Write(unmarked + QStringLiteral("x"), "x"));
    const QString outside = home.Path() + QStringLiteral("outside/");
    const QString outsidePart = PutPart(outside, Task().ID);
    ASSERT_EQ(FileSystem::MakeSymLink(outside, dst + QStringLiteral("link")), 0);

    {
        TRunClaim claim(context);
        claim.Begin();
        EXPECT_TRUE(claim.Claimed());
        // The killed run's copies, folder and record are gone, each removal said.
        std::vector<FileSystem::TFolderEntry> temps;
        FileSystem::ListFolder(tempBase, temps);
        QStringList tempNames;
        for (const auto& entry : temps)
            tempNames << entry.name;
        EXPECT_THAT(tempNames, testing::UnorderedElementsAre(QStringLiteral("~Tarnovex-5"),
                                                             QStringLiteral("~Tarnovex-6")));
        const std::vector<QString> files = Texts(TLogKind::lkFile);
        EXPECT_EQ(files.size(), 3u);
        EXPECT_EQ(Holding(files, QStringLiteral("Removed the temporary folder \"%1~Tarnovex-").arg(tempBase)),
                  1);
        EXPECT_EQ(Holding(files, QStringLiteral("Removed \"") + dst + QStringLiteral("sub/.tarnovex-")), 1);
        EXPECT_EQ(Holding(files, QStringLiteral("Removed \"") + src + QStringLiteral(".tarnovex-")), 1);
        EXPECT_EQ(Holding(Texts(TLogKind::lkSummary), QStringLiteral("removed: 3 files")), 1);
        // The one of an earlier version stays, and the run says why.
        ASSERT_EQ(Texts(TLogKind::lkWarning).size(), 1u);
        EXPECT_EQ(Holding(Texts(TLogKind::lkWarning), oldPart), 1);
        // Only this run's record is left.
        EXPECT_EQ(Records().size(), 1);
    }
    for (const QString& kept : QStringList{otherPart, otherFolder + TempFolderRecordName(), oldPart, userFile,
                                           userData, unmarked + QStringLiteral("x"), outsidePart})
        EXPECT_TRUE(Exists(kept)) << kept.toStdString();
    std::vector<FileSystem::TFolderEntry> entries;
    FileSystem::ListFolder(dst + QStringLiteral("sub"), entries);
    EXPECT_EQ(entries.size(), 2u);  // a.txt and the user's .tarnovex-notes.part
    // A run that ends leaves no record of its own.
    EXPECT_THAT(Records(), IsEmpty());
}

TEST_F(RunClaimTest, NothingIsTouchedWhileAnotherRunOfTheTaskHoldsTheLock) {
    const QString record = PutRecord(DeadRecord(Task().ID));
    const QString part = PutPart(dst, Task().ID);
    const QString folder = PutTempFolder(QStringLiteral("~Tarnovex-7"), DeadRecord(Task().ID));
    // A live run in another process holds the task's lock shared.
    int fd = -1;
    ASSERT_EQ(FileSystem::Open(LockPath(), O_RDWR | O_CREAT, 0600, fd), 0);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    {
        TRunClaim claim(context);
        claim.Begin();
        EXPECT_TRUE(claim.Claimed());  // the two runs share the lock
        EXPECT_TRUE(Exists(record));
        EXPECT_TRUE(Exists(part));
        EXPECT_TRUE(Exists(folder + Task().IndexFileName()));
        EXPECT_THAT(Texts(TLogKind::lkFile), IsEmpty());
        EXPECT_EQ(Holding(Texts(TLogKind::lkSummary), QStringLiteral("Another run of this Task")), 1);
    }
    ::close(fd);

    NewRun();
    TRunClaim claim(context);
    claim.Begin();
    EXPECT_FALSE(Exists(record));
    EXPECT_FALSE(Exists(part));
    EXPECT_FALSE(Exists(folder));
}

TEST_F(RunClaimTest, ARunWaitsWhileAnotherProcessRemovesLeftoversAndThenClaims) {
    const QString part = PutPart(dst, Task().ID);
    // Another process holds the lock exclusively while it removes leftovers of a large tree: it is done
    // only after a long while.
    FileSystem::MakePath(RunRecordFolder());
    int fd = -1;
    ASSERT_EQ(FileSystem::Open(LockPath(), O_RDWR | O_CREAT, 0600, fd), 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    context.onSleep = [&] {
        if (context.sleeps.size() == 5000)
            ::close(fd);
    };
    TRunClaim claim(context);
    claim.Begin();
    EXPECT_EQ(context.sleeps.size(), 5000u);
    EXPECT_TRUE(claim.Claimed());
    ASSERT_FALSE(context.progress.empty());
    EXPECT_THAT(context.progress.front().status.toStdString(), testing::HasSubstr("Waiting for another run"));
    EXPECT_TRUE(Exists(part));  // the other process's business
}

TEST_F(RunClaimTest, ARecordOfALivingProcessIsNeverTakenForLeftovers) {
    // A process that lives on, though its lock is not held (its lock file was replaced, say).
    int out[2], hold[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(out[0]);
        ::close(hold[1]);
        const QByteArray text = TRunRecord::OfThisProcess(Task().ID).Format();
        (void)!::write(out[1], text.constData(), static_cast<size_t>(text.size()));
        ::close(out[1]);
        char byte;
        (void)!::read(hold[0], &byte, 1);  // until the test lets it end
        ::_exit(0);
    }
    ::close(out[1]);
    ::close(hold[0]);
    TRunRecord living;
    ASSERT_TRUE(TRunRecord::Parse(ReadAll(out[0]), living));
    ::close(out[0]);
    const QString record = PutRecord(living);
    const QString deadRecord = PutRecord(DeadRecord(Task().ID));
    const QString part = PutPart(dst, Task().ID);
    const QString folder = PutTempFolder(QStringLiteral("~Tarnovex-8"), living);
    {
        TRunClaim claim(context);
        claim.Begin();
        EXPECT_TRUE(Exists(record));
        EXPECT_TRUE(Exists(deadRecord));
        EXPECT_TRUE(Exists(part));
        EXPECT_TRUE(Exists(folder + TempFolderRecordName()));
        EXPECT_THAT(Texts(TLogKind::lkFile), IsEmpty());
    }
    ::close(hold[1]);
    ::waitpid(child, nullptr, 0);

    NewRun();
    TRunClaim claim(context);
    claim.Begin();
    EXPECT_FALSE(Exists(record));
    EXPECT_FALSE(Exists(deadRecord));
    EXPECT_FALSE(Exists(part));
    EXPECT_FALSE(Exists(folder));
}

TEST_F(RunClaimTest, ARecordWhoseFolderCannotBeSeenStaysForALaterRun) {
    RemoveTestTree(dst);  // the destination is not there (a disk that is not mounted)
    const QString record = PutRecord(DeadRecord(Task().ID));
    {
        TRunClaim claim(context);
        claim.Begin();
        EXPECT_TRUE(Exists(record));
        EXPECT_EQ(Holding(Texts(TLogKind::lkSummary), dst), 1);
        EXPECT_FALSE(Exists(dst));  // looking never makes it
    }
    const QString part = PutPart(dst + QStringLiteral("deep/"), Task().ID);
    NewRun();
    TRunClaim claim(context);
    claim.Begin();
    EXPECT_FALSE(Exists(part));
    EXPECT_FALSE(Exists(record));
}

TEST_F(RunClaimTest, TheRunsTemporaryFolderIsMarkedUntilItsEnd) {
    TRunClaim claim(context);
    claim.Begin();
    ASSERT_TRUE(claim.Claimed());
    const QString folder = claim.MakeTempFolder();
    ASSERT_TRUE(folder.startsWith(tempBase + QStringLiteral("~Tarnovex-"))) << folder.toStdString();
    TRunRecord inside;
    ASSERT_TRUE(TRunRecord::Parse(RunFixture::Read(folder + TempFolderRecordName()), inside));
    EXPECT_EQ(inside.TaskId, Task().ID);
    EXPECT_EQ(inside.Pid, ::getpid());
    ASSERT_EQ(Records().size(), 1);
    TRunRecord outside;
    ASSERT_TRUE(TRunRecord::Parse(RunFixture::Read(RunRecordFolder() + Records().front()), outside));
    EXPECT_EQ(outside.TempFolder, folder);
    EXPECT_EQ(outside.CopyRoots, QStringList{dst});
    EXPECT_EQ(outside.SourceRoots, QStringList{src});
    // Nothing else shows up in the temporary base, not even for a moment's staging name.
    std::vector<FileSystem::TFolderEntry> entries;
    FileSystem::ListFolder(tempBase, entries);
    EXPECT_EQ(entries.size(), 1u);

    // What a run leaves in its folder stays there for the user, under the folder's own name but
    // without the record; an empty folder goes.
    ASSERT_TRUE(TFakeCompressor::Write(folder + QStringLiteral("left.zip"), "x"));
    claim.RemoveTempFolder(folder);
    EXPECT_TRUE(Exists(folder + QStringLiteral("left.zip")));
    EXPECT_FALSE(Exists(folder + TempFolderRecordName()));
    entries.clear();
    FileSystem::ListFolder(tempBase, entries);
    EXPECT_EQ(entries.size(), 1u);
    const QString second = claim.MakeTempFolder();
    claim.RemoveTempFolder(second);
    EXPECT_FALSE(Exists(second));
}

TEST_F(RunClaimTest, FoldersCaughtUnderTheirStagingNameAreKnownByTheirName) {
    const TRunRecord dead = DeadRecord(Task().ID);
    const QString tag = TransferTempTag(Task().ID);
    auto staging = [&](const QString& forTag, qint64 pid, const char* stage) {
        const QString folder =
            tempBase + QStringLiteral(".~Tarnovex-%1-%2-0123456789abcdef.%3").arg(forTag).arg(pid).arg(stage);
        FileSystem::MakePath(folder);
        return folder;
    };
    // Killed while its folder was being made (with the record half written) and while one was removed.
    const QString made = staging(tag, dead.Pid, "new");
    ASSERT_TRUE(TFakeCompressor::Write(made + QStringLiteral("/.tarnovex-run.new"), "TaskID="));
    const QString removing = staging(tag, dead.Pid, "old");
    // The same names of another task, and of a process that lives.
    const QString other = staging(TransferTempTag(QStringLiteral("TASKB2")), dead.Pid, "new");
    const QString living = staging(tag, ::getppid(), "new");

    TRunClaim claim(context);
    claim.Begin();
    EXPECT_FALSE(Exists(made));
    EXPECT_FALSE(Exists(removing));
    EXPECT_TRUE(Exists(other));
    EXPECT_TRUE(Exists(living));
    EXPECT_EQ(Holding(Texts(TLogKind::lkFile), QStringLiteral("Removed the temporary folder")), 2);
}

TEST_F(RunClaimTest, WhatAKilledRunStoredIsRecordedByTheNextRunFromItsJournal) {
    Task().TaskAction = TTaskAction::taSynchronize;
    Write(src, QStringLiteral("a.txt"), "first", 1);
    {
        NewRun();
        auto job = MakeJob();
        SynchronizeProcedure(*job);
    }
    Write(src, QStringLiteral("a.txt"), "second", 5);
    Write(src, QStringLiteral("b.txt"), "new", 6);
    // A run that journals two copies and is killed before it saves its indexes: the copy of a.txt reached
    // its place, the one of b.txt did not.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        TRunClaim claim(context);
        claim.Begin();
        const double second = FileModificationTime(src + QStringLiteral("a.txt"));
        claim.Journal(
            {{{true, dst + QStringLiteral("a.txt")}, {false, src + QStringLiteral("a.txt")}}, second});
        TFakeCompressor::Write(dst + QStringLiteral("a.txt"), "second");
        SetModified(dst + QStringLiteral("a.txt"), 5);
        claim.Journal({{{true, dst + QStringLiteral("b.txt")}, {false, src + QStringLiteral("b.txt")}},
                       FileModificationTime(src + QStringLiteral("b.txt"))});
        (void)!::write(ready[1], "1", 1);
        while (true)
            ::pause();
    }
    ::close(ready[1]);
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Then the user goes on editing a.txt at the source.
    Write(src, QStringLiteral("a.txt"), "third", 9);

    TRunClaim claim(context);
    claim.Begin();
    NewRun();
    auto job = MakeJob();
    job->Claim = &claim;
    SynchronizeProcedure(*job);
    // a.txt at the destination is known as the killed run's copy: the edit since is copied over it, and
    // no conflict copy is made of what was only a copy. b.txt, never stored, is copied now.
    EXPECT_EQ(Read(dst + QStringLiteral("a.txt")), "third");
    EXPECT_EQ(Read(dst + QStringLiteral("b.txt")), "new");
    EXPECT_THAT(Texts(TLogKind::lkWarning), IsEmpty());
    // Saved indexes make the journals of no more use.
    std::vector<FileSystem::TFolderEntry> entries;
    FileSystem::ListFolder(RunRecordFolder(), entries);
    for (const auto& entry : entries)
        EXPECT_FALSE(entry.name.contains(QLatin1String("-replay-"))) << entry.name.toStdString();
}
