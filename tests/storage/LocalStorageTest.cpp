/*
 * Tests how TLocalStorage decides whether a file travels, and what the files, the log texts, the
 * alerts and the index show after each decision. The LocalStorageTest fixture builds the storage
 * over the recording context from TStorageTestBase and starts a fresh run before each test. Tests
 * that span runs call NextRunWithIndex between them, so the times recorded in one run decide the
 * next. WithFileSizeLimit makes copies fail as on a full disk, and TThrowingRunContext makes every
 * log record throw. LocalMoveTest repeats the checks for the move action, and CreateStorageTest
 * checks which destination kinds get a storage at all.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "storage/StorageConformance.h"
#include "storage/Transfer.h"

namespace {

// The shared storage tests, run against TLocalStorage; src, dst and tmp are the source,
// destination and temporary folders, and context records every log line, alert and stop.
class LocalStorageTest : public TStorageTestBase {
protected:
    void SetUp() override {
        TStorageTestBase::SetUp();
        // The run starts only after the base has set up its folders and context; a test that
        // changes the destination before the first file calls NewRun again itself, as the
        // index-file test does.
        NewRun();
    }
    std::unique_ptr<TCustomStorage> MakeStorage() override {
        // The storage gets the fixture's context, so everything it logs or alerts can be checked
        // through context.
        return std::make_unique<TLocalStorage>(context);
    }

    // The entries of folder whose names hold part.
    static int EntriesContaining(const QString& folder, const QString& part) {
        // Counts entries of any kind whose name contains part; the version tests use it to find
        // exactly one kept copy.
        std::vector<FileSystem::TFolderEntry> entries;
        FileSystem::ListFolder(folder, entries);
        return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                              [&](const auto& e) { return e.name.contains(part); }));
    }
    // Counts leftover transfer temporaries. Failed or stopped copies must leave 0, and the stop
    // hook below treats a count above 0 as the sign that bytes have begun to flow.
    static int TransferTempFilesIn(const QString& folder) {
        std::vector<FileSystem::TFolderEntry> entries;
        FileSystem::ListFolder(folder, entries);
        return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                              [](const auto& e) { return IsTransferTempName(e.name); }));
    }
    // Only alerts with the "CS" buttons, the given event and the exact text count; an alert with
    // other buttons does not match.
    bool Alerted(TAlertEvent event, const QString& text) const {
        return std::any_of(context.alerts.begin(), context.alerts.end(), [&](const auto& a) {
            return a.event == event && a.buttons == QLatin1String("CS") && a.text == text;
        });
    }
};

// Runs f with files limited to limit bytes, so that a copy of a bigger file fails as on a full disk.
template <typename F>
void WithFileSizeLimit(rlim_t limit, F&& f) {
    // Both are zero-initialised, so only sa_handler is set and the mask and flags stay empty.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of killing the
    // test process.
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    // Only the soft limit is lowered; the hard limit stays as it was, so raising the soft limit
    // back afterwards is allowed.
    rlimit small = oldLimit;
    small.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &small);
    // With limit 1024, a 5000-byte copy fails after its first 1024 bytes.
    f();
    // The limit and the signal disposition are restored in the reverse order of setting them.
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    sigaction(SIGXFSZ, &old, nullptr);
}

// A run context whose log gives way: every record throws.
class TThrowingRunContext : public TRecordingRunContext {
public:
    // Every record throws, so each storage operation must catch the failure itself and end with
    // false.
    void LogMessage(TLogKind, const QString&) override { throw std::runtime_error("log unavailable"); }
};

}  // namespace

// --- the decision by the files' own times ---------------------------------------------------------------

TEST_F(LocalStorageTest, OlderTargetIsReplacedAfterTheAnnouncement) {
    // The last argument sets the file's time, so 5 is newer than 1 here.
    const QString source = Write(src + "a.txt", "new text", 5);
    const QString target = Write(dst + "a.txt", "old", 1);
    // The newer source replaces the older target and is announced once, in the log and as an
    // alert.
    EXPECT_TRUE(storage->PutFileToDestination(source));
    EXPECT_EQ(Read(target), QByteArray("new text"));
    const QString announce = QStringLiteral("Copying \"%1\" to \"%2\".").arg(source, target);
    EXPECT_TRUE(context.Logged(TLogKind::lkFile, announce));
    EXPECT_TRUE(Alerted(TAlertEvent::aeFile, announce));
    EXPECT_TRUE(NoWarningsOrErrors());
}

TEST_F(LocalStorageTest, TimesAreComparedAtTheTwoSecondStamp) {
    const QString source = Write(src + "t.txt", "same", 0);
    const QString target = Write(dst + "t.txt", "SAME", 0);
    // 10:00:01 and 10:00:00 are one stamp.
    SetMinute(source, 0, 1);
    // The differing contents do not matter: seconds 1 and 0 both fall in the first two-second
    // stamp, so the file counts as unchanged.
    EXPECT_FALSE(storage->PutFileToDestination(source));
    EXPECT_TRUE(
        context.Logged(TLogKind::lkSkipped, QStringLiteral("Skipping unchanged \"%1\".").arg(source)));
    EXPECT_EQ(Read(target), QByteArray("SAME"));

    // 10:00:02 is a later stamp than 10:00:01.
    SetMinute(target, 0, 2);
    // In two-second stamps, 2 seconds is stamp 1 and 1 second is stamp 0, so the source is now
    // older: that is a warning with an alert, not a plain skip.
    EXPECT_FALSE(storage->PutFileToDestination(source));
    const QString skipOlder = QStringLiteral("Skipping older file \"%1\" (than \"%2\").").arg(source, target);
    EXPECT_TRUE(context.Logged(TLogKind::lkWarning, skipOlder));
    EXPECT_TRUE(Alerted(TAlertEvent::aeWarning, skipOlder));
    EXPECT_EQ(Read(target), QByteArray("SAME"));
}

// The source (time 1) is older than the target (time 9), so the older-file alert is raised.
TEST_F(LocalStorageTest, SkippedFileIsAnsweredWithStopAndTheRunStops) {
    const QString source = Write(src + "s.txt", "older", 1);
    Write(dst + "s.txt", "newer", 9);
    // The queued answer is taken by that alert.
    context.answers = {AlertAnswer::Stop};
    EXPECT_FALSE(storage->PutFileToDestination(source));
    // The Stop answer sets the run's stop flag, and the call still returns false.
    EXPECT_TRUE(context.stop);
    // The stopped run records nothing for the file.
    EXPECT_EQ(storage->DestinationIndex.Count(), 0);
}

// --- the decision by the index --------------------------------------------------------------------------

TEST_F(LocalStorageTest, RecordedTimeDecidesOverTheTargetsOwnTime) {
    // The first run copies the file and records the source's time for its target.
    const QString source = Write(src + "r.txt", "version one", 1);
    ASSERT_TRUE(storage->PutFileToDestination(source));
    // The next run starts with the recorded index.
    NextRunWithIndex();

    // The stored copy was edited later (newer and bigger); the source did not change: nothing happens.
    const QString target = Write(dst + "r.txt", "edited at the destination by hand", 30);
    // Comparison uses the recorded time against the source's time, so the target's own time 30 and
    // its new size change nothing.
    EXPECT_FALSE(storage->PutFileToDestination(source));
    EXPECT_TRUE(
        context.Logged(TLogKind::lkSkipped, QStringLiteral("Skipping unchanged \"%1\".").arg(source)));
    EXPECT_EQ(Read(target), QByteArray("edited at the destination by hand"));

    // Once the source changes it replaces the copy, although the copy's own time is newer still.
    Write(source, "version two", 2);
    // The source's time 2 differs from the recorded 1, so it is copied, and no older-file warning
    // appears although the target's time is 30.
    EXPECT_TRUE(storage->PutFileToDestination(source));
    EXPECT_EQ(Read(target), QByteArray("version two"));
    EXPECT_EQ(context.Count(TLogKind::lkWarning), 0);
}

// Saving and loading an empty index leaves a loaded index that has no item for the file below.
TEST_F(LocalStorageTest, FileWithoutItemInALoadedIndexIsCopiedOverItsTarget) {
    ASSERT_TRUE(storage->SaveIndex(tmp, TStorageSide::Destination));
    NewRun();
    ASSERT_TRUE(storage->LoadIndex(tmp, TStorageSide::Destination));
    // No item: the reference time is 0, so even a much newer target is replaced.
    const QString source = Write(src + "u.txt", "from the source", 1);
    // Time 50 would win against time 1 in a plain time comparison.
    const QString target = Write(dst + "u.txt", "unknown copy", 50);
    EXPECT_TRUE(storage->PutFileToDestination(source));
    EXPECT_EQ(Read(target), QByteArray("from the source"));
}

// --- failures and stops ------------------------------------------------------------------------------------

TEST_F(LocalStorageTest, FailedCopyRecordsNoTimeSoTheNextRunCopiesAgain) {
    // The 5000 bytes exceed the 1024-byte limit used below, so both copies fail.
    const QByteArray big(5000, 'x');
    const QString changed = Write(src + "changed.bin", big, 5);
    const QString added = Write(src + "added.bin", big, 5);
    const QString changedTarget = Write(dst + "changed.bin", "old", 1);
    const QString addedTarget = dst + "added.bin";
    // Only the changed file's target gets an item beforehand; the added file has none.
    storage->SetIndexTime(changedTarget, TStorageSide::Destination, FileModificationTime(changedTarget));
    NextRunWithIndex();

    bool first = true;
    bool second = true;
    // Both copies run under the limit, one after the other.
    WithFileSizeLimit(1024, [&] {
        first = storage->PutFileToDestination(changed);
        second = storage->PutFileToDestination(added);
    });
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    // One error per failed file; only the first text is checked in full.
    ASSERT_EQ(context.Count(TLogKind::lkError), 2);
    EXPECT_TRUE(context.Texts(TLogKind::lkError)[0].startsWith(
        QStringLiteral("Can't copy file \"%1\" to \"%2\"! (Description: ").arg(changed, changedTarget)));
    EXPECT_EQ(Read(changedTarget), QByteArray("old"));
    EXPECT_FALSE(Exists(addedTarget));
    // The failed copies leave no temporary files behind.
    EXPECT_EQ(TransferTempFilesIn(dst), 0);
    // The item keeps the time of the copy that is there and is seen (its copy is no obsolete file); the
    // file that has no copy gets no item.
    TIndexFileItem* item = storage->FindIndexItem(changedTarget, TStorageSide::Destination);
    // The item that existed before the failure must still be there.
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->Seen);
    EXPECT_EQ(item->Time, FileModificationTime(changedTarget));
    EXPECT_EQ(storage->FindIndexItem(addedTarget, TStorageSide::Destination), nullptr);

    // The next run, with room again, copies both.
    NextRunWithIndex();
    // Without the limit, both files are copied in the following run.
    EXPECT_TRUE(storage->PutFileToDestination(changed));
    EXPECT_TRUE(storage->PutFileToDestination(added));
    EXPECT_EQ(Read(changedTarget), big);
    EXPECT_EQ(Read(addedTarget), big);
    // A successful copy records the source's time, not the target's.
    EXPECT_EQ(storage->GetIndexTime(changedTarget, TStorageSide::Destination), FileModificationTime(changed));
}

// The source (time 9) is newer than the target, whose time is recorded in the index.
TEST_F(LocalStorageTest, SkippedInUseFileRecordsNoTime) {
    const QString source = Write(src + "locked.db", "new rows", 9);
    const QString target = Write(dst + "locked.db", "old rows", 1);
    storage->SetIndexTime(target, TStorageSide::Destination, FileModificationTime(target));
    NextRunWithIndex();
    {
        // The lock ends at the closing brace, so the following run sees an unlocked file.
        TWriteLock lock(source);
        ASSERT_TRUE(lock.Locked());
        // Copying in-use files is not enabled, so the locked source is skipped.
        EXPECT_FALSE(storage->PutFileToDestination(source));
    }
    // The skip leaves the recorded time of the existing copy unchanged.
    EXPECT_EQ(storage->GetIndexTime(target, TStorageSide::Destination), FileModificationTime(target));
    // Unlocked, the next run sees a changed file and copies it.
    NextRunWithIndex();
    EXPECT_TRUE(storage->PutFileToDestination(source));
    EXPECT_EQ(Read(target), QByteArray("new rows"));
}

TEST_F(LocalStorageTest, CopyStoppedMidwayKeepsTheOldCopyAndItsRecordedTime) {
    // The source is large, and the stop is raised during its copy.
    const QString source = Write(src + "huge.bin", QByteArray(3 * 1024 * 1024, 'h'), 8);
    const QString target = Write(dst + "huge.bin", "previous", 1);
    // An arbitrary recorded time, which must come through the stopped copy unchanged.
    storage->SetIndexTime(target, TStorageSide::Destination, 40000);
    // The stop comes once the bytes have begun to flow into the temporary copy.
    context.onStopCheck = [&](int) {
        // Stop checks see no temporary until copying has begun, so the stop falls in the middle of
        // the copy.
        if (TransferTempFilesIn(dst) > 0)
            context.stop = true;
    };
    // The stopped copy returns false, keeps the old target, removes its temporary and leaves the
    // recorded 40000.
    EXPECT_FALSE(storage->PutFileToDestination(source));
    EXPECT_TRUE(context.stop);
    EXPECT_EQ(Read(target), QByteArray("previous"));
    EXPECT_EQ(TransferTempFilesIn(dst), 0);
    EXPECT_EQ(storage->GetIndexTime(target, TStorageSide::Destination), 40000);
}

// A separate context and task that give the storage just enough to work: the fixture's source
// folders, dst as destination and tmp for temporaries.
TEST_F(LocalStorageTest, UnexpectedFailureEndsTheOperationWithFalse) {
    TThrowingRunContext throwing;
    throwing.task.ID = QStringLiteral("THROW");
    throwing.task.SourceFolders = Task().SourceFolders;
    throwing.task.DestLocal = dst;
    throwing.tempFolder = tmp;
    TLocalStorage local(throwing);
    const QString source = Write(src + "x.txt", "text", 1);
    // Each of the three operations reaches a log record that throws, and each must end with false
    // instead of letting the exception out.
    EXPECT_FALSE(local.PutFileToDestination(source));
    EXPECT_FALSE(local.PutFileToSource(Write(dst + "y.txt", "text", 1)));
    EXPECT_FALSE(local.StoreArchive(Write(tmp + "backup.zip", "zip", 1)));
}

// --- in use, empty files and versions ------------------------------------------------------------------

TEST_F(LocalStorageTest, InUseFileTextsNameSourceAndTarget) {
    // The source is locked, and copying in-use files is allowed.
    const QString source = Write(src + "busy.db", "rows", 1);
    const QString target = dst + "busy.db";
    TWriteLock lock(source);
    ASSERT_TRUE(lock.Locked());
    Task().BackupCopyInUseFiles = true;
    EXPECT_TRUE(storage->PutFileToDestination(source));
    // The in-use text is a warning with an alert and takes the place of the plain announcement.
    const QString text = QStringLiteral("Copying in use file \"%1\" to \"%2\".").arg(source, target);
    EXPECT_TRUE(context.Logged(TLogKind::lkWarning, text));
    EXPECT_TRUE(Alerted(TAlertEvent::aeWarning, text));
    // The announcement of a plain copy is not made as well.
    EXPECT_EQ(context.Count(TLogKind::lkFile), 0);
}

TEST_F(LocalStorageTest, DanglingLinkIsCopiedAsALinkAndNotTakenForAFileInUse) {
    // MakeSymLink returns 0 on success; the link points to a path that does not exist.
    ASSERT_EQ(FileSystem::MakeSymLink(QStringLiteral("nowhere/at/all"), src + "link"), 0);
    // The link is copied as a link, so ReadSymLink at the destination returns the same text.
    EXPECT_TRUE(storage->PutFileToDestination(src + "link"));
    QString linkTarget;
    ASSERT_EQ(FileSystem::ReadSymLink(dst + "link", linkTarget), 0);
    EXPECT_EQ(linkTarget, QStringLiteral("nowhere/at/all"));
    EXPECT_TRUE(NoWarningsOrErrors());
}

TEST_F(LocalStorageTest, EmptySourceIsCopiedOnceTheTargetWasKeptAsAVersion) {
    // A fixed clock keeps the version name stable across runs.
    DateTime::SetClock([] { return DateTime::Encode(2024, 5, 6, 12, 0, 0); });
    // Versions are kept in the same folder, so the old target is renamed beside the new copy.
    Task().VersionsKeepType = TVersionsKeepKind::vkSameFolder;
    const QString source = Write(src + "v.txt", "", 5);
    const QString target = Write(dst + "v.txt", "worth keeping", 1);
    // The empty source would meet a non-empty target, but the target is kept as a version first,
    // so the copy goes ahead.
    EXPECT_TRUE(storage->PutFileToDestination(source));
    EXPECT_EQ(FileSize(target), 0);
    // Exactly one kept version.
    EXPECT_EQ(EntriesContaining(dst, QStringLiteral("v (Version ")), 1);
    // With the target gone there was no empty-file question to ask.
    EXPECT_EQ(context.Count(TLogKind::lkWarning), 0);
}

TEST_F(LocalStorageTest, InUseSourceIsSkippedAfterTheTargetWasKeptAsAVersion) {
    // The same set-up, but now with a locked source.
    DateTime::SetClock([] { return DateTime::Encode(2024, 5, 6, 12, 0, 0); });
    Task().VersionsKeepType = TVersionsKeepKind::vkSameFolder;
    const QString source = Write(src + "w.txt", "locked", 5);
    const QString target = Write(dst + "w.txt", "stored", 1);
    TWriteLock lock(source);
    ASSERT_TRUE(lock.Locked());
    // The version is made before the in-use test, so the skip leaves no file at the target path
    // and just the version.
    EXPECT_FALSE(storage->PutFileToDestination(source));
    EXPECT_FALSE(Exists(target));
    EXPECT_EQ(EntriesContaining(dst, QStringLiteral("w (Version ")), 1);
    EXPECT_TRUE(
        context.Logged(TLogKind::lkWarning, QStringLiteral("Skipping in use file \"%1\".").arg(source)));
}

// --- moves ----------------------------------------------------------------------------------------------

class LocalMoveTest : public LocalStorageTest {
protected:
    // Every move test runs with the move action.
    void SetUp() override {
        LocalStorageTest::SetUp();
        Task().TaskAction = TTaskAction::taMove;
    }
};

// No target exists, so the source is moved without an in-use test and the lock does not stop it.
TEST_F(LocalMoveTest, LockedSourceWithoutTargetIsMovedWithoutAnInUseTest) {
    const QString source = Write(src + "m.txt", "moving", 1);
    const QString target = dst + "m.txt";
    TWriteLock lock(source);
    ASSERT_TRUE(lock.Locked());
    EXPECT_TRUE(storage->PutFileToDestination(source));
    EXPECT_EQ(Read(target), QByteArray("moving"));
    EXPECT_FALSE(Exists(source));
    const QString announce = QStringLiteral("Moving \"%1\" to \"%2\".").arg(source, target);
    EXPECT_TRUE(context.Logged(TLogKind::lkFile, announce));
    EXPECT_TRUE(Alerted(TAlertEvent::aeFile, announce));
    EXPECT_TRUE(NoWarningsOrErrors());
}

TEST_F(LocalMoveTest, LockedSourceOverATargetIsAlwaysSkipped) {
    const QString source = Write(src + "m.txt", "new", 5);
    const QString target = Write(dst + "m.txt", "old", 1);
    Task().BackupCopyInUseFiles = true;  // there is no such option for moves
    TWriteLock lock(source);
    ASSERT_TRUE(lock.Locked());
    // Even with the option set, a locked source over an existing target is skipped and both files
    // stay as they were.
    EXPECT_FALSE(storage->PutFileToDestination(source));
    EXPECT_TRUE(
        context.Logged(TLogKind::lkWarning, QStringLiteral("Skipping in use file \"%1\".").arg(source)));
    EXPECT_EQ(Read(source), QByteArray("new"));
    EXPECT_EQ(Read(target), QByteArray("old"));
}

TEST_F(LocalMoveTest, NewerSourceReplacesTheTargetAndOlderSourceStays) {
    const QString newer = Write(src + "newer.txt", "new", 5);
    Write(dst + "newer.txt", "old", 1);
    // The newer source replaces the target and is gone from the source folder.
    EXPECT_TRUE(storage->PutFileToDestination(newer));
    EXPECT_EQ(Read(dst + "newer.txt"), QByteArray("new"));
    EXPECT_FALSE(Exists(newer));

    const QString older = Write(src + "older.txt", "old", 1);
    Write(dst + "older.txt", "new", 5);
    // The older source is not moved and stays.
    EXPECT_FALSE(storage->PutFileToDestination(older));
    EXPECT_TRUE(Exists(older));
    EXPECT_TRUE(context.Logged(
        TLogKind::lkWarning,
        QStringLiteral("Skipping older file \"%1\" (than \"%2\").").arg(older, dst + "older.txt")));
}

// The transfer reports no free room on a fixed drive.
TEST_F(LocalMoveTest, RenameWithinOneFileSystemDoesNotWaitForRoom) {
    TTransfer& transfer = static_cast<TLocalStorage&>(*storage).Transfer();
    transfer.SetFreeSpaceSource([](const QString&) { return qint64(0); });
    transfer.SetDriveTypeSource([](const QString&) { return TDriveType::Fixed; });
    // With no retries, a lack of room ends by setting the run's stop flag, as the second half
    // shows.
    Task().MaxNumberOfRetries = 0;
    const QString source = Write(src + "big.iso", QByteArray(4096, 'i'), 1);
    // Without a target the move needs no room, so the run is not stopped.
    EXPECT_TRUE(storage->PutFileToDestination(source));
    EXPECT_EQ(FileSize(dst + "big.iso"), 4096);
    EXPECT_FALSE(context.stop);
    EXPECT_TRUE(NoWarningsOrErrors());

    // Over a target the move copies, and that needs the room.
    const QString over = Write(src + "over.iso", QByteArray(4096, 'n'), 5);
    Write(dst + "over.iso", "old", 1);
    // Over an existing target the move copies, finds no room and stops the run; the target and the
    // source both stay.
    EXPECT_FALSE(storage->PutFileToDestination(over));
    EXPECT_TRUE(context.stop);
    EXPECT_EQ(Read(dst + "over.iso"), QByteArray("old"));
    EXPECT_TRUE(Exists(over));
}

TEST_F(LocalMoveTest, EmptySourceUsesTheMoveTexts) {
    const QString source = Write(src + "e.txt", "", 5);
    const QString target = Write(dst + "e.txt", "content", 1);
    // By default an empty source does not replace a non-empty target, and the skip uses the move
    // text.
    EXPECT_FALSE(storage->PutFileToDestination(source));
    EXPECT_TRUE(context.Logged(
        TLogKind::lkWarning,
        QStringLiteral("Skipping moving empty source file \"%1\" over non-empty destination \"%2\".")
            .arg(source, target)));
    EXPECT_TRUE(Exists(source));

    // The option lets the empty source through, and the move is still reported as a warning.
    Task().CopyIfSourceLengthIsZero = true;
    EXPECT_TRUE(storage->PutFileToDestination(source));
    EXPECT_TRUE(
        context.Logged(TLogKind::lkWarning,
                       QStringLiteral("Moving empty source file \"%1\" over non-empty destination \"%2\".")
                           .arg(source, target)));
    EXPECT_FALSE(Exists(source));
    EXPECT_EQ(FileSize(target), 0);
}

TEST_F(LocalMoveTest, FailedMoveIsReportedWithTheMoveTextAndKeepsTheSource) {
    const QString source = Write(src + "f.txt", "stays", 5);
    // Writing a file below dst + "f.txt" makes f.txt a folder.
    Write(dst + "f.txt/occupied", "a folder of that name", 1);
    EXPECT_FALSE(storage->PutFileToDestination(source));
    // With the system's reason: a folder stands where the file should go.
    const QString text =
        QStringLiteral("Can't move file \"%1\" to \"%2\"! (Description: %3; System error code: %4).")
            .arg(source, dst + "f.txt", FileSystem::ErrorText(EISDIR))
            .arg(EISDIR);
    // On a mismatch the first error text is printed for comparison.
    EXPECT_TRUE(context.Logged(TLogKind::lkError, text)) << context.Texts(TLogKind::lkError)[0].toStdString();
    EXPECT_TRUE(Alerted(TAlertEvent::aeError, text));
    EXPECT_EQ(Read(source), QByteArray("stays"));
}

// --- synchronisation ------------------------------------------------------------------------------------

TEST_F(LocalStorageTest, SynchronisationRecordsTheSourceSideAndDoesNotBringBackDeletedFiles) {
    // Synchronisation records both sides in the index.
    Task().TaskAction = TTaskAction::taSynchronize;
    const QString kept = Write(src + "kept.txt", "kept", 1);
    const QString gone = Write(src + "gone.txt", "deleted at the destination", 1);
    const QString back = Write(dst + "back.txt", "deleted at the source", 2);
    ASSERT_TRUE(storage->PutFileToDestination(kept));
    ASSERT_TRUE(storage->PutFileToDestination(gone));
    // back travels the other way, from the destination into the source.
    ASSERT_TRUE(storage->PutFileToSource(back));
    // Synchronisation also records the source side's time.
    EXPECT_EQ(storage->GetIndexTime(gone, TStorageSide::Source), FileModificationTime(gone));
    // Each side holds three items: kept, gone and back.
    EXPECT_EQ(storage->SourceIndex.Count(), 3);
    EXPECT_EQ(storage->DestinationIndex.Count(), 3);
    // The source index is stored in the source folder under the task's index file name.
    ASSERT_TRUE(storage->SaveIndex(tmp, TStorageSide::Source));
    EXPECT_TRUE(Exists(src + Task().IndexFileName()));
    NextRunWithIndex();
    // The next run loads it, so the last run's pairs are known.
    ASSERT_TRUE(storage->LoadIndex(tmp, TStorageSide::Source));

    // Each file is now deleted on one side only.
    ASSERT_EQ(FileSystem::RemoveFile(dst + "gone.txt"), 0);
    ASSERT_EQ(FileSystem::RemoveFile(src + "back.txt"), 0);
    // gone was paired in the last run and its copy has disappeared since, so synchronisation
    // treats it as deleted and does not copy it back.
    EXPECT_FALSE(storage->MayTransfer(gone, TStorageSide::Destination));
    EXPECT_FALSE(storage->PutFileToDestination(gone));
    EXPECT_FALSE(Exists(dst + "gone.txt"));
    // back, removed at the source, is not returned either.
    EXPECT_FALSE(storage->PutFileToSource(back));
    EXPECT_FALSE(Exists(src + "back.txt"));
    // A counterpart that exists, or a file the other index never held, may travel.
    EXPECT_TRUE(storage->MayTransfer(kept, TStorageSide::Destination));
    EXPECT_TRUE(storage->MayTransfer(Write(src + "fresh.txt", "new", 3), TStorageSide::Destination));
    // These refusals log nothing.
    EXPECT_TRUE(context.logs.empty());

    // A backup copies it again: the guard belongs to synchronisation.
    Task().TaskAction = TTaskAction::taBackup;
    // Under backup the same file may travel again.
    EXPECT_TRUE(storage->MayTransfer(gone, TStorageSide::Destination));
}

// --- packed files ------------------------------------------------------------------------------------------

TEST_F(LocalStorageTest, PackedFilesAreAnnouncedAsMoves) {
    const QString source = Write(src + "p.txt", "plain", 1);
    const QString temp = Write(tmp + "p.txt.zip", "ZIP", 1);
    // The packed temporary is moved into dst under its own name, and the announcement names the
    // temporary as the source.
    EXPECT_TRUE(storage->StoreCompressedFile(source, temp));
    const QString announce = QStringLiteral("Moving \"%1\" to \"%2\".").arg(temp, dst + "p.txt.zip");
    EXPECT_TRUE(context.Logged(TLogKind::lkFile, announce));
    EXPECT_TRUE(Alerted(TAlertEvent::aeFile, announce));

    // The encryptor lookup gives the "enc" extension; it is reset right after use so that other
    // tests are not affected.
    SetEncryptorExtensionLookup([](const QString&) { return QStringLiteral("enc"); });
    const QString archive = Write(tmp + "sealed", "ENC", 1);
    EXPECT_TRUE(storage->StoreEncryptedArchive(archive));
    SetEncryptorExtensionLookup({});
    // The encrypted archive is stored as backup with the looked-up extension.
    EXPECT_EQ(Read(dst + "backup.enc"), QByteArray("ENC"));
}

TEST_F(LocalStorageTest, PackedFileFailuresUseTheMoveOrTheCopyText) {
    const QString source = Write(src + "q.txt", "plain", 1);
    // The files written below them make both target names folders.
    Write(dst + "q.txt.enc/x", "blocker", 1);
    Write(dst + "backup.zip/x", "blocker", 1);
    const QString temp = Write(tmp + "q.txt.enc", "ENC", 1);
    // An encrypted file is moved into place, so its failure uses the move text with EISDIR.
    EXPECT_FALSE(storage->StoreEncryptedFile(source, temp));
    const QString moveError =
        QStringLiteral("Can't move file \"%1\" to \"%2\"! (Description: %3; System error code: %4).")
            .arg(temp, dst + "q.txt.enc", FileSystem::ErrorText(EISDIR))
            .arg(EISDIR);
    EXPECT_TRUE(context.Logged(TLogKind::lkError, moveError))
        << context.Texts(TLogKind::lkError)[0].toStdString();
    EXPECT_TRUE(Alerted(TAlertEvent::aeError, moveError));

    const QString archive = Write(tmp + "backup.zip", "ZIP", 1);
    // An archive is copied into place, so its failure is the second error and uses the copy text.
    EXPECT_FALSE(storage->StoreArchive(archive));
    const auto errors = context.Texts(TLogKind::lkError);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(errors[1].startsWith(
        QStringLiteral("Can't copy file \"%1\" to \"%2\"! (Description: ").arg(archive, dst + "backup.zip")));
    EXPECT_TRUE(errors[1].endsWith(QStringLiteral("; System error code: %1).").arg(EISDIR)));
}

// --- index files
// ---------------------------------------------------------------------------------------------

TEST_F(LocalStorageTest, IndexThatCannotBeStoredIsReportedWithoutAlertAndLeavesNoTemporaryFile) {
    // The destination folder does not exist.
    Task().DestLocal = home.Path() + QStringLiteral("not/there/");
    NewRun();
    // Saving fails with one error and no alert, and the temporary copy of the index is removed.
    EXPECT_FALSE(storage->SaveIndex(tmp, TStorageSide::Destination));
    ASSERT_EQ(context.Count(TLogKind::lkError), 1);
    EXPECT_TRUE(context.Texts(TLogKind::lkError)[0].startsWith(
        QStringLiteral("Can't copy file \"%1\" to \"%2\"!")
            .arg(tmp + Task().IndexFileName(), Task().DestLocal + Task().IndexFileName())));
    EXPECT_TRUE(context.alerts.empty());
    EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(LocalStorageTest, IndexThatIsNoRegularFileIsNotRead) {
    // A FIFO stands where the index file should be.
    ASSERT_EQ(mkfifo(EncodeFileName(IndexPath()).constData(), 0600), 0);
    // Reading the FIFO would block the test here.
    EXPECT_FALSE(storage->LoadIndex(tmp, TStorageSide::Destination));
    EXPECT_FALSE(storage->IndexLoaded(TStorageSide::Destination));
}

// A back end that keeps its index elsewhere: fetching copies it into the temporary path it is given.
class TFetchingStorage : public TLocalStorage {
public:
    using TLocalStorage::TLocalStorage;
    // The base call writes the real index location into remote, and its result is not used; if no
    // index exists there, it reports success with nothing copied, otherwise it copies the data
    // into path.
    bool FetchIndexFile(const QString& fileName, QString& path, TStorageSide side) override {
        QString remote;
        TLocalStorage::FetchIndexFile(fileName, remote, side);
        int error = 0;
        return !FileSystem::Exists(remote) || Transfer().CopyFileData(remote, path, error);
    }
    // Counts deletions, so tests can see whether a damaged original was removed.
    bool DeleteIndexFile(TStorageSide side) override {
        ++deletes;
        return TLocalStorage::DeleteIndexFile(side);
    }
    int deletes = 0;
};

TEST_F(LocalStorageTest, FetchedIndexCopyIsRemovedAndADamagedOriginalDeleted) {
    // A valid index is stored at the destination.
    ASSERT_TRUE(storage->SaveIndex(tmp, TStorageSide::Destination));
    TFetchingStorage fetching(context);
    // Loading fetches a copy into the temporary folder and removes it afterwards; a good index is
    // not deleted.
    EXPECT_TRUE(fetching.LoadIndex(tmp, TStorageSide::Destination));
    EXPECT_TRUE(TempFolderEmpty());
    EXPECT_EQ(fetching.deletes, 0);

    // Content that is not a valid index, written where the index lives.
    Write(IndexPath(), "IndexFileStart damaged", 0);
    TFetchingStorage damaged(context);
    // The load fails, removes its fetched copy and deletes the damaged original once.
    EXPECT_FALSE(damaged.LoadIndex(tmp, TStorageSide::Destination));
    EXPECT_TRUE(TempFolderEmpty());
    EXPECT_EQ(damaged.deletes, 1);
    EXPECT_FALSE(Exists(IndexPath()));

    // Nothing to fetch: nothing to delete either.
    TFetchingStorage missing(context);
    // With no index to fetch, the load fails and deletes nothing.
    EXPECT_FALSE(missing.LoadIndex(tmp, TStorageSide::Destination));
    EXPECT_EQ(missing.deletes, 0);
}

// --- the storage of a destination type -------------------------------------------------------------------

class CreateStorageTest : public TarnovexTest {};

// A local destination gets TLocalStorage; an FTP destination gets nothing until a factory is
// registered.
TEST_F(CreateStorageTest, MakesTheLocalStorageAndTheRegisteredFtpStorageOnly) {
    TRecordingRunContext context;
    context.task.DestType = TDestKind::dkLocal;
    auto local = CreateStorage(context.task, context);
    EXPECT_NE(dynamic_cast<TLocalStorage*>(local.get()), nullptr);

    context.task.DestType = TDestKind::dkFtp;
    EXPECT_EQ(CreateStorage(context.task, context), nullptr);
    TCustomStorage* made = nullptr;
    // The factory stores a pointer to what it made, so the result can be checked against it.
    SetFtpStorageFactory([&made](TRunContext& c) {
        auto storage = std::make_unique<TLocalStorage>(c);
        made = storage.get();
        return storage;
    });
    auto ftp = CreateStorage(context.task, context);
    // The factory is reset, so later tests again see no FTP storage.
    SetFtpStorageFactory({});
    EXPECT_NE(ftp.get(), nullptr);
    EXPECT_EQ(ftp.get(), made);

    // CD/DVD and e-mail destinations get no storage.
    context.task.DestType = TDestKind::dkCdDvd;
    EXPECT_EQ(CreateStorage(context.task, context), nullptr);
    context.task.DestType = TDestKind::dkEmail;
    EXPECT_EQ(CreateStorage(context.task, context), nullptr);
}
