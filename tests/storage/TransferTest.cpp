/*
 * Tests TTransfer: copying through a hidden temporary file so the target keeps its old content
 * until the copy completes, moving by rename or by copy-then-delete, bandwidth throttling, waiting
 * for free space with retries and removable-disk alerts, comparing after a copy, creating folders,
 * and the task tags in temporary names. Each test drives TTransfer through a TRecordingRunContext.
 * The test reads its log records, alerts and sleeps, and it sets the alert answers, the stop flag
 * and the millisecond clock that TTransfer reads. FreeSpaceTest also swaps in lambdas for the
 * free-space, drive-type and silent-mode sources, so no test depends on the real disks except the
 * /proc and /dev/shm cases.
 */
#include "storage/Transfer.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <functional>
#include <numeric>

#include "fixtures/RecordingRunContext.h"
#include "fixtures/TempHome.h"
#include "model/Task.h"
#include "platform/FileSystem.h"
#include "storage/FileUtils.h"
#include "storage/FileUtilsTestHelpers.h"

namespace {

// Shared fixture: a raw temporary directory, a recording context and one TTransfer bound to that
// context.
class TransferTest : public TarnovexTest {
protected:
    // Routing the clock to context.clockMs lets the bandwidth test check elapsed time as a number
    // (3000 ms for 300 bytes) without waiting in real time.
    void SetUp() override {
        transfer.SetClock([this] { return context.clockMs; });
        // Both defaults are turned off so that the alert and bandwidth fields the tests write into
        // context.task are the ones used.
        context.task.EventAlerts_UseDefault = false;
        context.task.Bandwidth_UseDefault = false;
    }
    // Temporary copies left in folder.
    static int TempFilesIn(const QString& folder) {
        // Names are listed as raw bytes and decoded before the check, so temporary files with
        // names that are not valid text are still counted.
        int count = 0;
        for (const QByteArray& name : TRawTempDir::List(folder))
            count += IsTransferTempName(DecodeFileName(name)) ? 1 : 0;
        return count;
    }
    // Sets the task's own limit, for example value 1 with bmkKBits, which ByteRateLimit turns into
    // 128 bytes per second.
    void LimitBandwidth(int value, TBandwidthMeasure measure) {
        context.task.Bandwidth_Use = true;
        context.task.Bandwidth_Value = value;
        context.task.MeasureKind = measure;
    }

    // Declaration order matters here: context must be built before transfer, whose initializer
    // takes it by reference.
    TRecordingRunContext context;
    TTransfer transfer{context};
    TRawTempDir dir;
};

// Deterministic test data: the low byte of i*131 xored with i>>9. For example i=1 gives 131, and
// i=512 gives 0 xor 1 = 1, so a block written at the wrong offset changes the content.
QByteArray Pattern(qsizetype size) {
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 131) ^ (i >> 9));
    return data;
}

}  // namespace

// --- the copy ------------------------------------------------------------------------------------------

TEST_F(TransferTest, CopyKeepsContentPermissionsAndNanosecondTimes) {
    // 700000 bytes spans three blocks of at most 262144 bytes: 262144, 262144 and 175712.
    const QByteArray data = Pattern(700000);
    const QString source = dir.Write("src/data.bin", data, 0751);
    // A nanosecond part is set so the check below proves times are kept beyond whole seconds.
    SetModified(source, 1589000000, 123456789);
    ASSERT_EQ(FileSystem::MakePath(dir.Path("dst")), 0);
    const QString target = dir.Path("dst/data.bin");

    // Starting from a non-zero value proves that a successful copy writes 0 into error.
    int error = 12345;
    ASSERT_TRUE(transfer.CopyFileData(source, target, error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(TRawTempDir::Read(target), data);
    FileSystem::TFileStatus st;
    ASSERT_EQ(FileSystem::Status(target, st), 0);
    EXPECT_EQ(st.Permissions(), 0751u);
    EXPECT_EQ(st.modificationTime.tv_sec, 1589000000);
    EXPECT_EQ(st.modificationTime.tv_nsec, 123456789);
    // After success the temporary file is gone; only the finished target remains.
    EXPECT_EQ(TempFilesIn(dir.Path("dst")), 0);
    EXPECT_TRUE(context.logs.empty());  // the caller reports; the primitive only copies
}

TEST_F(TransferTest, StoppedCopyKeepsThePreviousTargetAndLeavesNoTemporaryFile) {
    // 3 MiB is twelve full blocks, so the stop on the fifth check lands well before the end.
    const QString source = dir.Write("new.bin", Pattern(3 * 1024 * 1024));
    const QString target = dir.Write("out/old.bin", "previous copy");
    // The stop arrives after a few blocks have been written.
    context.onStopCheck = [this](int checks) {
        if (checks >= 5)
            context.stop = true;
    };
    int error = 0;
    EXPECT_FALSE(transfer.CopyFileData(source, target, error));
    // A stop is reported as error -1, not as a system error number.
    EXPECT_EQ(error, -1);
    EXPECT_EQ(TRawTempDir::Read(target), QByteArray("previous copy"));
    EXPECT_EQ(TempFilesIn(dir.Path("out")), 0);

    // A copy that fails (missing source) leaves the target alone too.
    context.stop = false;
    // Reset so the second copy runs without a stop.
    context.onStopCheck = nullptr;
    EXPECT_FALSE(transfer.CopyFileData(dir.Path("missing"), target, error));
    // The missing source reports ENOENT, and the earlier target still holds its old bytes.
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(TRawTempDir::Read(target), QByteArray("previous copy"));
}

TEST_F(TransferTest, KilledCopyNeverTouchesTheTargetName) {
    const QString source = dir.Write("big.bin", Pattern(4 * 1024 * 1024));
    const QString target = dir.Write("out/big.bin", "previous copy");
    // This ID is what the temporary file's tag is derived from, checked at the end.
    context.task.ID = QStringLiteral("KILLED1");
    // The pipe tells the parent that the child has reached the middle of the copy, so the kill
    // lands while the temporary file exists.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The copy runs in a child so it can be killed with SIGKILL, which allows no clean-up code to
    // run.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Midway through the copy the child reports and then hangs until it is killed.
        close(ready[0]);
        // On the sixth stop check the child signals the parent, then blocks in pause() forever,
        // freezing the copy mid-way.
        context.onStopCheck = [&](int checks) {
            if (checks == 6) {
                const char byte = 1;
                (void)!write(ready[1], &byte, 1);
                while (true)
                    pause();
            }
        };
        int error = 0;
        transfer.CopyFileData(source, target, error);
        // _exit skips the test framework's exit handlers in the child; exit status 3 makes the
        // WIFSIGNALED check fail.
        _exit(3);  // not reached unless the copy never got midway
    }
    // Closing the unused write end means that if the child exits without writing, read returns 0
    // and the assertion fails instead of hanging.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));

    // The kill came before the final rename, so the target name still holds the previous copy.
    EXPECT_EQ(TRawTempDir::Read(target), QByteArray("previous copy"));
    // Only the hidden temporary file is left, recognisable for a later clean-up as one of this task.
    EXPECT_EQ(TempFilesIn(dir.Path("out")), 1);
    // Exactly two entries: the untouched target and the one orphaned temporary file.
    const std::vector<QByteArray> names = TRawTempDir::List(dir.Path("out"));
    EXPECT_EQ(names.size(), 2u);
    QStringList tags;
    for (const QByteArray& name : names)
        if (IsTransferTempName(DecodeFileName(name)))
            tags << TransferTempNameTag(DecodeFileName(name));
    // The tag in the leftover name matches the tag of the task that wrote it, so a later clean-up
    // can tell which task it belongs to.
    EXPECT_EQ(tags, QStringList{TransferTempTag(QStringLiteral("KILLED1"))});
}

// Sameness goes by file identity, not by path text: the same path, a hard link and a symbolic link
// to the target are each refused with 87.
TEST_F(TransferTest, SameFileFailsWith87AndLeavesItIntact) {
    const QString file = dir.Write("same.txt", "content");
    int error = 0;
    EXPECT_FALSE(transfer.CopyFileData(file, file, error));
    EXPECT_EQ(error, 87);
    // A hard link shares the file, so copying over it would truncate the source itself.
    ASSERT_EQ(link(EncodeFileName(file).constData(), EncodeFileName(dir.Path("hard")).constData()), 0);
    EXPECT_FALSE(transfer.CopyFileData(file, dir.Path("hard"), error));
    EXPECT_EQ(error, 87);
    // A link to the target as source: copying it would make the target a link to itself.
    ASSERT_EQ(FileSystem::MakeSymLink(file, dir.Path("soft")), 0);
    EXPECT_FALSE(transfer.CopyFileData(dir.Path("soft"), file, error));
    EXPECT_EQ(error, 87);
    // None of the refused attempts changed the file.
    EXPECT_EQ(TRawTempDir::Read(file), QByteArray("content"));
    // Names differing only in case are different files.
    EXPECT_TRUE(transfer.CopyFileData(file, dir.Path("SAME.txt"), error));
}

// A 0444 target does not block the replacement, and the result does not keep the read-only
// attribute.
TEST_F(TransferTest, ReadOnlyTargetIsReplaced) {
    const QString source = dir.Write("s", "new", 0644);
    const QString target = dir.Write("t", "old", 0444);
    int error = 0;
    ASSERT_TRUE(transfer.CopyFileData(source, target, error)) << error;
    EXPECT_EQ(TRawTempDir::Read(target), QByteArray("new"));
    EXPECT_FALSE(FileHasAttributes(target, FileAttr::ReadOnly));
}

TEST_F(TransferTest, SymbolicLinkIsCopiedAsALinkAndSpecialFilesAreRefused) {
    // The link text holds a raw byte that is not valid UTF-8 and points to nothing that exists.
    // The copy must reproduce the link text itself, not follow it.
    const QString linkTarget = DecodeFileName(QByteArray("../elsewhere/n\xe4me"));
    ASSERT_EQ(FileSystem::MakeSymLink(linkTarget, dir.Path("link")), 0);
    const QString target = dir.Write("out/link", "a regular file that the link replaces");
    int error = 0;
    ASSERT_TRUE(transfer.CopyFileData(dir.Path("link"), target, error)) << error;
    FileSystem::TFileStatus st;
    ASSERT_EQ(FileSystem::Status(target, st), 0);
    EXPECT_TRUE(st.IsSymLink());
    QString read;
    ASSERT_EQ(FileSystem::ReadSymLink(target, read), 0);
    EXPECT_EQ(read, linkTarget);

    // A FIFO is refused with EINVAL before anything is created, so neither the target nor a
    // temporary file appears.
    ASSERT_EQ(mkfifo(EncodeFileName(dir.Path("fifo")).constData(), 0600), 0);
    EXPECT_FALSE(transfer.CopyFileData(dir.Path("fifo"), dir.Path("out/fifo"), error));
    EXPECT_EQ(error, EINVAL);
    EXPECT_FALSE(FileSystem::Exists(dir.Path("out/fifo")));
    EXPECT_EQ(TempFilesIn(dir.Path("out")), 0);
}

TEST_F(TransferTest, NamesAreKeptByteForByteThroughCopyAndMove) {
    // Names with invalid UTF-8, a newline, quotes and shell characters, and encoded surrogate
    // bytes must survive as exact bytes.
    const QByteArray names[] = {QByteArray("caf\xe9\xff.txt"),
                                QByteArray("line\nbreak \"q\" 'a' $(rm -rf x) `b`;&|"),
                                QByteArray("\xed\xa0\x80 surrogate bytes")};
    int error = 0;
    ASSERT_EQ(FileSystem::MakePath(dir.Path("copy")), 0);
    ASSERT_EQ(FileSystem::MakePath(dir.Path("moved")), 0);
    for (const QByteArray& name : names) {
        const QString source = dir.Write("src/" + name, name);
        ASSERT_TRUE(transfer.CopyFileData(source, dir.Path("copy/" + name), error)) << error;
        EXPECT_EQ(TRawTempDir::Read(dir.Path("copy/" + name)), name);
        ASSERT_TRUE(transfer.MoveFileData(source, dir.Path("moved/" + name), error)) << error;
        EXPECT_FALSE(FileSystem::Exists(source));
    }
    // Both folders are compared as sorted raw byte names, so any re-encoding of a name would show
    // up as a mismatch.
    for (const char* folder : {"copy", "moved"}) {
        std::vector<QByteArray> listed = TRawTempDir::List(dir.Path(folder));
        std::sort(listed.begin(), listed.end());
        std::vector<QByteArray> expected(std::begin(names), std::end(names));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected) << folder;
    }
}

// --- bandwidth -----------------------------------------------------------------------------------------

TEST(TransferBandwidth, RateLimitAndBlockSize) {
    // A default-constructed setting has Use off, which gives -1, meaning no limit.
    TEffectiveBandwidth b;
    EXPECT_EQ(TTransfer::ByteRateLimit(b), -1);
    b.Use = true;
    b.Value = 1;
    b.MeasureKind = TBandwidthMeasure::bmkKBits;
    // Kilobits become bytes per second as 1024/8, so 1 gives 128. Megabits use 1048576/8, so 1
    // gives 131072.
    EXPECT_EQ(TTransfer::ByteRateLimit(b), 128);
    b.MeasureKind = TBandwidthMeasure::bmkMBits;
    EXPECT_EQ(TTransfer::ByteRateLimit(b), 131072);
    b.Value = 16383;
    // The largest value tested, 16383 megabits, gives 2147352576 bytes per second; the expectation
    // is computed in 64 bits.
    EXPECT_EQ(TTransfer::ByteRateLimit(b), 16383LL * 131072);
    // A zero value gives -1 (no limit) rather than a rate of zero.
    b.Value = 0;  // outside the model: no limit rather than a copy that never moves
    EXPECT_EQ(TTransfer::ByteRateLimit(b), -1);

    // Block size is the byte rate capped at 262144, and 262144 when unlimited. For example, a 128
    // byte rate gives 128-byte blocks and a 262144 rate stays at 262144.
    EXPECT_EQ(TTransfer::BlockSize(-1), 262144);
    EXPECT_EQ(TTransfer::BlockSize(128), 128);
    EXPECT_EQ(TTransfer::BlockSize(262143), 262143);
    EXPECT_EQ(TTransfer::BlockSize(262144), 262144);
    EXPECT_EQ(TTransfer::BlockSize(131072 * 2), 262144);
}

TEST_F(TransferTest, OneKilobitCopiesAtMost128BytesPerSecond) {
    // At 128 bytes per second, 300 bytes go in blocks of 128, 128 and 44.
    LimitBandwidth(1, TBandwidthMeasure::bmkKBits);
    const QByteArray data = Pattern(300);
    const QString source = dir.Write("slow", data);
    int error = 0;
    ASSERT_TRUE(transfer.CopyFileData(source, dir.Path("slow.copy"), error)) << error;
    EXPECT_EQ(TRawTempDir::Read(dir.Path("slow.copy")), data);
    // Blocks of 128, 128 and 44 bytes: 256 bytes need 2 whole seconds, 300 bytes need 3.
    EXPECT_EQ(context.clockMs, 3000);
    // Every recorded sleep is between 1 and 250 ms, so the throttle never waits in one long sleep.
    EXPECT_TRUE(std::all_of(context.sleeps.begin(), context.sleeps.end(),
                            [](int ms) { return ms > 0 && ms <= 250; }));
}

TEST_F(TransferTest, BandwidthWaitNoticesAStopAndDropsTheTemporaryFile) {
    LimitBandwidth(1, TBandwidthMeasure::bmkKBits);
    const QString source = dir.Write("slow", Pattern(1000));
    // The first throttle sleep sets stop. Exactly one sleep happens, the copy fails with -1, and
    // no target or temporary file remains.
    context.onSleep = [this] { context.stop = true; };
    int error = 0;
    EXPECT_FALSE(transfer.CopyFileData(source, dir.Path("slow.copy"), error));
    EXPECT_EQ(error, -1);
    EXPECT_EQ(context.sleeps.size(), 1u);
    EXPECT_FALSE(FileSystem::Exists(dir.Path("slow.copy")));
    EXPECT_EQ(TempFilesIn(dir.Root()), 0);
}

// --- free space ----------------------------------------------------------------------------------------

class FreeSpaceTest : public TransferTest {
protected:
    // The source is 1000 bytes, so "needed 1000 bytes" is what the messages report. The dest
    // folder is never created.
    void SetUp() override {
        TransferTest::SetUp();
        source = dir.Write("file", QByteArray(1000, 'x'));
        target = dir.Path("dest/file");
        // The fake returns the front of the queue and pops only while more than one value is left,
        // so the last value repeats for every later question.
        transfer.SetFreeSpaceSource([this](const QString& path) {
            askedFolder = path;
            const qint64 value = free.front();
            if (free.size() > 1)
                free.pop_front();
            return value;
        });
        // Drive type is fixed per test through driveType, which selects between the plain error
        // path and the removable-disk path.
        transfer.SetDriveTypeSource([this](const QString&) { return driveType; });
    }
    TAlertChannels& DiskSpan(TAlertSet set) {
        return AlertOf(context.task.EventAlerts, set, TAlertEventKind::DiskSpan);
    }
    QString source, target, askedFolder;
    // By default the free space is always 0, so the wait never succeeds on its own.
    std::deque<qint64> free{0};
    TDriveType driveType = TDriveType::Fixed;
};

// Free space equal to the size counts as too little. The Retry answer asks again at once (no
// sleep), gets 1001 and ends the wait.
TEST_F(FreeSpaceTest, EqualFreeSpaceIsTooLittleAndRetryAsksAgain) {
    free = {1000, 1001};
    context.answers = {AlertAnswer::Retry};
    transfer.WaitForFreeSpace(source, target);
    // The space is asked for the target's parent folder even though that folder does not exist
    // yet.
    EXPECT_EQ(askedFolder, dir.Path("dest"));
    ASSERT_EQ(context.logs.size(), 1u);
    EXPECT_EQ(context.logs[0].kind, TLogKind::lkError);
    EXPECT_EQ(context.logs[0].text,
              QStringLiteral("Destination location \"") + dir.Path("dest") +
                  QStringLiteral("\" out of free space (free 1000 bytes, but needed 1000 bytes)!"));
    ASSERT_EQ(context.alerts.size(), 1u);
    EXPECT_EQ(context.alerts[0].event, TAlertEvent::aeError);
    EXPECT_EQ(context.alerts[0].buttons, QStringLiteral("RS"));
    EXPECT_FALSE(context.stop);
    EXPECT_TRUE(context.sleeps.empty());
}

TEST_F(FreeSpaceTest, RetriesPauseAndStopWhenNoneAreLeft) {
    // Two retries with a one-second pause while the space stays 0: two errors, one warning naming
    // the one retry left, then a stop.
    context.task.MaxNumberOfRetries = 2;
    context.task.PauseBeforeRetry = 1;
    transfer.WaitForFreeSpace(source, target);
    EXPECT_EQ(context.Count(TLogKind::lkError), 2);
    ASSERT_EQ(context.Count(TLogKind::lkWarning), 1);
    EXPECT_EQ(context.logs[1].text,
              QStringLiteral("Retry attempts left: 1; pause before next retry: 1 second(s)."));
    // The recorded sleeps are in 500 ms steps.
    EXPECT_EQ(context.sleeps, (std::vector<int>{500, 500, 500}));
    EXPECT_TRUE(context.stop);
}

TEST_F(FreeSpaceTest, NoRetriesStopsAfterTheFirstError) {
    // With zero retries the first error stops the run without any pause.
    context.task.MaxNumberOfRetries = 0;
    transfer.WaitForFreeSpace(source, target);
    EXPECT_EQ(context.Count(TLogKind::lkError), 1);
    EXPECT_TRUE(context.sleeps.empty());
    EXPECT_TRUE(context.stop);
}

TEST_F(FreeSpaceTest, NoPauseRetriesAtOnceAndAStopEndsThePause) {
    // With no pause the retry is immediate and no retry warning is logged. The third answer of
    // 5000 bytes ends the wait after two errors.
    context.task.PauseBeforeRetry = 0;
    free = {0, 0, 5000};
    transfer.WaitForFreeSpace(source, target);
    EXPECT_EQ(context.Count(TLogKind::lkError), 2);
    EXPECT_EQ(context.Count(TLogKind::lkWarning), 0);
    EXPECT_FALSE(context.stop);

    // A separate context and TTransfer on a network drive: stop is set during the second sleep of
    // the pause, which ends the wait after a single error.
    TRecordingRunContext other;
    other.task.PauseBeforeRetry = 3;
    TTransfer waiting(other);
    waiting.SetFreeSpaceSource([](const QString&) { return qint64(0); });
    waiting.SetDriveTypeSource([](const QString&) { return TDriveType::Network; });
    other.onSleep = [&other] {
        if (other.sleeps.size() == 2)
            other.stop = true;
    };
    waiting.WaitForFreeSpace(source, target);
    EXPECT_EQ(other.sleeps.size(), 2u);
    EXPECT_EQ(other.Count(TLogKind::lkError), 1);

    // A Stop answer ends the wait without a pause.
    TRecordingRunContext third;
    // A Stop answer to the alert sets stop without any pause or retry warning.
    third.answers = {AlertAnswer::Stop};
    TTransfer stopped(third);
    stopped.SetFreeSpaceSource([](const QString&) { return qint64(0); });
    stopped.WaitForFreeSpace(source, target);
    EXPECT_TRUE(third.stop);
    EXPECT_TRUE(third.sleeps.empty());
    EXPECT_EQ(third.Count(TLogKind::lkWarning), 0);
}

TEST_F(FreeSpaceTest, RemovableDiskAsksForANewMediumNamingTheMountPoint) {
    // Removable drives get a warning asking for a new disk, a disk-span alert and the spanning
    // flag, instead of an error.
    driveType = TDriveType::Removable;
    DiskSpan(TAlertSet::Scheduled).Dialog = true;
    free = {10, 5000};
    context.answers = {AlertAnswer::Retry};
    transfer.WaitForFreeSpace(source, target);
    ASSERT_EQ(context.logs.size(), 1u);
    EXPECT_EQ(context.logs[0].kind, TLogKind::lkWarning);
    // The message names the mount point of the destination folder, not the folder itself.
    const QString mountPoint = Drives::MountOf(dir.Path("dest")).mountPoint;
    EXPECT_EQ(context.logs[0].text, QStringLiteral("Destination removable disk \"") + mountPoint +
                                        QStringLiteral("\" out of free space (free 10 bytes, but needed 1000 "
                                                       "bytes)! Please, insert new disk!"));
    ASSERT_EQ(context.alerts.size(), 1u);
    EXPECT_EQ(context.alerts[0].event, TAlertEvent::aeDiskSpan);
    EXPECT_EQ(context.alerts[0].buttons, QStringLiteral("RS"));
    EXPECT_TRUE(context.spanning);
    EXPECT_FALSE(context.stop);
}

TEST_F(FreeSpaceTest, RemovableDiskAnswers) {
    // With no queued answer the disk-span dialog gives no go-ahead and the run stops. Any answer
    // other than Retry or Stop lets the copy be attempted.
    driveType = TDriveType::CDROM;
    DiskSpan(TAlertSet::Scheduled).Dialog = true;
    transfer.WaitForFreeSpace(source, target);  // no dialog shown: stop
    EXPECT_TRUE(context.stop);
    EXPECT_FALSE(context.spanning);

    context.stop = false;
    context.answers = {AlertAnswer::Ok};  // any other answer: the copy is attempted
    transfer.WaitForFreeSpace(source, target);
    EXPECT_FALSE(context.stop);
    EXPECT_EQ(context.Count(TLogKind::lkError), 0);
}

TEST_F(FreeSpaceTest, DiskSpanDialogSettingOfTheRunsAlertSetDecides) {
    // Only the dialog switch of the alert set chosen for the run counts; the Scheduled set has it
    // on but is not used in any of the three waits here.
    driveType = TDriveType::Removable;
    DiskSpan(TAlertSet::Scheduled).Dialog = true;
    DiskSpan(TAlertSet::Manual).Dialog = false;
    DiskSpan(TAlertSet::Silent).Dialog = false;
    context.task.MaxNumberOfRetries = 0;
    // Silent mode selects the Silent set, whose dialog is off, so the error path with an aeError
    // alert is taken.
    transfer.SetSilentModeSource([] { return true; });  // the Silent set has the dialog off
    transfer.WaitForFreeSpace(source, target);
    EXPECT_EQ(context.Count(TLogKind::lkError), 1);
    EXPECT_EQ(context.alerts.at(0).event, TAlertEvent::aeError);

    context.stop = false;
    // A manual start with silent mode off selects the Manual set. With its dialog off the result
    // is again an error; switching it on gives aeDiskSpan.
    context.task.StartedManually = true;  // the Manual set: dialog off as well
    transfer.SetSilentModeSource([] { return false; });
    transfer.WaitForFreeSpace(source, target);
    EXPECT_EQ(context.alerts.at(1).event, TAlertEvent::aeError);
    DiskSpan(TAlertSet::Manual).Dialog = true;
    context.stop = false;
    transfer.WaitForFreeSpace(source, target);
    EXPECT_EQ(context.alerts.at(2).event, TAlertEvent::aeDiskSpan);
}

// --- move ----------------------------------------------------------------------------------------------

TEST_F(TransferTest, MoveRenamesAndReplacesAnExistingTargetOnlyThroughTheCopy) {
    // With no existing target the move is a plain rename, even for a read-only source.
    const QString source = dir.Write("a/file", "moved", 0444);
    ASSERT_EQ(FileSystem::MakePath(dir.Path("b")), 0);
    int error = 0;
    ASSERT_TRUE(transfer.MoveFileData(source, dir.Path("b/file"), error));
    EXPECT_FALSE(FileSystem::Exists(source));
    EXPECT_EQ(TRawTempDir::Read(dir.Path("b/file")), QByteArray("moved"));

    // The rename refuses to replace; the copy then replaces the target and the read-only source goes.
    const QString again = dir.Write("a/file", "newer", 0444);
    ASSERT_TRUE(transfer.MoveFileData(again, dir.Path("b/file"), error)) << error;
    EXPECT_FALSE(FileSystem::Exists(again));
    EXPECT_EQ(TRawTempDir::Read(dir.Path("b/file")), QByteArray("newer"));

    // A failed copy keeps the source.
    const QString kept = dir.Write("a/kept", "kept");
    // The copy into a missing folder fails with ENOENT and the source is kept. Moving a file onto
    // itself fails with 87 and also keeps it.
    EXPECT_FALSE(transfer.MoveFileData(kept, dir.Path("missing-folder/kept"), error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(TRawTempDir::Read(kept), QByteArray("kept"));
    EXPECT_FALSE(transfer.MoveFileData(kept, kept, error));
    EXPECT_EQ(error, 87);
    EXPECT_TRUE(FileSystem::Exists(kept));
}

TEST_F(TransferTest, MoveAcrossFileSystemsCopiesThenDeletes) {
    // The cross-device case needs /dev/shm on a different, writable device; otherwise it is
    // skipped.
    FileSystem::TFileStatus shm, here;
    if (FileSystem::Status(QStringLiteral("/dev/shm"), shm, true) != 0 ||
        FileSystem::Status(dir.Root(), here) != 0 || shm.device == here.device ||
        access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    // The process ID in the name keeps parallel runs from colliding in the shared /dev/shm.
    const QString target = QStringLiteral("/dev/shm/tarnovex-move-test-%1").arg(getpid());
    const QString source = dir.Write("cross\xff", "across", 0640);
    SetModified(source, 1500000000, 5);
    int error = 0;
    ASSERT_TRUE(transfer.MoveFileData(source, target, error)) << error;
    EXPECT_FALSE(FileSystem::Exists(source));
    EXPECT_EQ(TRawTempDir::Read(target), QByteArray("across"));
    FileSystem::TFileStatus st;
    ASSERT_EQ(FileSystem::Status(target, st), 0);
    // The nanosecond time survives the copy-then-delete path as well.
    EXPECT_EQ(st.modificationTime.tv_nsec, 5);
    FileSystem::RemoveFile(target);
}

// --- comparison and folders ----------------------------------------------------------------------------

TEST_F(TransferTest, CompareAfterCopyReportsDifferentChecksums) {
    const QString a = dir.Write("a", "same");
    const QString b = dir.Write("b", "same");
    const QString c = dir.Write("c", "diff");
    // With the option off the method returns false without reading or logging, so false here does
    // not mean the files differ.
    EXPECT_FALSE(transfer.CompareAfterCopy(a, c));  // option off: nothing read, nothing said
    EXPECT_TRUE(context.logs.empty());

    context.task.BackupCompareAfterCopy = true;
    EXPECT_TRUE(transfer.CompareAfterCopy(a, b));
    EXPECT_TRUE(context.logs.empty());
    // A mismatch logs an error naming CRC32 and raises an aeError alert with the buttons "CS".
    EXPECT_FALSE(transfer.CompareAfterCopy(a, c));
    ASSERT_EQ(context.logs.size(), 1u);
    EXPECT_EQ(context.logs[0].kind, TLogKind::lkError);
    EXPECT_EQ(context.logs[0].text,
              QStringLiteral("File compare of \"%1\" with \"%2\" failed (CRC32 are different).").arg(a, c));
    ASSERT_EQ(context.alerts.size(), 1u);
    EXPECT_EQ(context.alerts[0].event, TAlertEvent::aeError);
    EXPECT_EQ(context.alerts[0].buttons, QStringLiteral("CS"));

    // With stop set even equal files give false.
    context.stop = true;
    EXPECT_FALSE(transfer.CompareAfterCopy(a, b));
}

TEST_F(TransferTest, ForceFolderLikeCreatesAnnouncesAndCopiesTimesAndPermissions) {
    // The model folder is 0550 with a nanosecond time; the new folder copies both, and the owner
    // also gets write permission.
    ASSERT_EQ(FileSystem::MakePath(dir.Path("model")), 0);
    ASSERT_EQ(FileSystem::ChangeMode(dir.Path("model"), 0550), 0);
    const timespec t{1400000000, 42};
    ASSERT_EQ(FileSystem::SetTimes(dir.Path("model"), t, t), 0);
    // Two missing levels and a final name that is not valid UTF-8 are created together.
    const QString folder = dir.Path("out/deep/er\xff");

    ASSERT_TRUE(transfer.ForceFolderLike(folder, dir.Path("model")));
    ASSERT_EQ(context.logs.size(), 1u);
    EXPECT_EQ(context.logs[0].kind, TLogKind::lkFile);
    EXPECT_EQ(context.logs[0].text, QStringLiteral("Creating folder \"%1\".").arg(folder));
    ASSERT_EQ(context.alerts.size(), 1u);
    EXPECT_EQ(context.alerts[0].event, TAlertEvent::aeFolder);
    EXPECT_EQ(context.alerts[0].buttons, QStringLiteral("CS"));
    FileSystem::TFileStatus st;
    ASSERT_EQ(FileSystem::Status(folder, st), 0);
    EXPECT_EQ(st.modificationTime.tv_sec, t.tv_sec);
    EXPECT_EQ(st.modificationTime.tv_nsec, t.tv_nsec);
    // The model's bits, and the owner keeps the right to write into the copy.
    EXPECT_EQ(st.Permissions(), 0750u);
    EXPECT_TRUE(CheckFolder(folder, false));

    // An existing folder is left alone, silently.
    EXPECT_TRUE(transfer.ForceFolderLike(folder, QString()));
    EXPECT_EQ(context.logs.size(), 1u);
}

TEST_F(TransferTest, ForceFolderLikeFailuresAndStop) {
    const QString file = dir.Write("a-file", "x");
    // A path below a regular file fails with ENOTDIR. The error is the second record and second
    // alert, after the creation announcement seen in the test above.
    EXPECT_FALSE(transfer.ForceFolderLike(file + QStringLiteral("/sub"), QString()));
    ASSERT_EQ(context.logs.size(), 2u);
    EXPECT_EQ(context.logs[1].kind, TLogKind::lkError);
    EXPECT_EQ(context.logs[1].text,
              QStringLiteral("Unable to create folder \"%1/sub\"! (Description: %2; System "
                             "error code: %3).")
                  .arg(file, FileSystem::ErrorText(ENOTDIR))
                  .arg(ENOTDIR));
    EXPECT_EQ(context.alerts.at(1).event, TAlertEvent::aeError);

    // The announcement answered with Stop: nothing is made.
    context.answers = {AlertAnswer::Stop};
    EXPECT_FALSE(transfer.ForceFolderLike(dir.Path("never"), QString()));
    EXPECT_FALSE(FileSystem::Exists(dir.Path("never")));

    // A missing model folder (a source root that is gone) has no attributes to copy: the folder is
    // made with the defaults and no error names it.
    context.stop = false;
    // A missing model folder is not an error: the folder is created with default attributes, and
    // only the earlier ENOTDIR error is counted.
    EXPECT_TRUE(transfer.ForceFolderLike(dir.Path("made"), dir.Path("no-model")));
    EXPECT_TRUE(CheckFolder(dir.Path("made"), false));
    EXPECT_EQ(context.logs.back().kind, TLogKind::lkFile);
    EXPECT_EQ(context.Count(TLogKind::lkError), 1);  // only the failed creation above

    int error = 0;
    // A relative path is refused with EINVAL; an absolute path passes.
    EXPECT_FALSE(transfer.CheckFolder(QStringLiteral("relative"), true, error));
    EXPECT_EQ(error, EINVAL);
    EXPECT_TRUE(transfer.CheckFolder(dir.Path("checked/x"), true, error));
}

TEST(TransferTempNames, CarryTheTaskAndAreRecognisedInBothForms) {
    // The tag depends on the data folder that TTempHome provides, so each test sets one up.
    TTempHome home;
    const QString task = QStringLiteral("1234ABCD");
    const QString path = TransferTempName(QStringLiteral("/x"), task);
    const QString name = FileSystem::FileNameOf(path);
    // The name is hidden in the folder passed in and carries the 8-character task tag followed by
    // a dash.
    EXPECT_TRUE(path.startsWith(QStringLiteral("/x/.tarnovex-") + TransferTempTag(task) + QLatin1Char('-')));
    EXPECT_TRUE(IsTransferTempName(name));
    EXPECT_EQ(TransferTempNameTag(name), TransferTempTag(task));
    EXPECT_EQ(TransferTempTag(task).size(), 8);
    // A one-character change of the task ID changes the tag, and two calls for the same task give
    // different names.
    EXPECT_NE(TransferTempTag(task), TransferTempTag(QStringLiteral("1234ABCE")));
    EXPECT_NE(TransferTempName(QStringLiteral("/x"), task), path);
    // The earlier form is still a temporary name (scans skip it), but of no task that can be told.
    EXPECT_TRUE(IsTransferTempName(QStringLiteral(".tarnovex-0123456789abcdef.part")));
    EXPECT_EQ(TransferTempNameTag(QStringLiteral(".tarnovex-0123456789abcdef.part")), QString());
    // Wrong length, wrong case, missing prefix or leading characters make a name not a temporary
    // one and give no tag.
    for (const char* other :
         {".tarnovex-1234.part", "report.part", ".tarnovex-0123abcd-0123.part",
          ".tarnovex-0123ABCD-0123456789abcdef.part", "x.tarnovex-0123456789abcdef.part"}) {
        EXPECT_FALSE(IsTransferTempName(QString::fromLatin1(other))) << other;
        EXPECT_EQ(TransferTempNameTag(QString::fromLatin1(other)), QString()) << other;
    }
}

// The same task ID gives another tag under another data folder, and the same tag again when asked
// again in the first folder.
TEST(TransferTempNames, TheSameTaskOfAnotherDataFolderHasAnotherTag) {
    TTempHome home;
    const QString here = TransferTempTag(QStringLiteral("1234ABCD"));
    QString there;
    {
        TTempHome other;
        there = TransferTempTag(QStringLiteral("1234ABCD"));
    }
    EXPECT_NE(here, there);
    EXPECT_EQ(TransferTempTag(QStringLiteral("1234ABCD")), here);
}
