#include <QDir>
#include <cerrno>
#include <limits>

#include "fixtures/FaultPlan.h"
#include "platform/Drives.h"
#include "storage/StorageConformance.h"
#include "storage/Transfer.h"

// The records of the local storage name the real cause of a failure: the system's reason where there is
// one, no "in use" for a file that cannot be read, and no error at all for a copy that a stop ended.
namespace {

using TOperation = TConfinement::TOperation;

class StorageMessagesTest : public TStorageTestBase {
protected:
    void SetUp() override {
        TStorageTestBase::SetUp();
        plan.Confinement().AddRoot(src);
        plan.Confinement().AddRoot(dst);
        plan.Confinement().AddRoot(tmp);
        NewRun();
    }
    std::unique_ptr<TCustomStorage> MakeStorage() override {
        return std::make_unique<TLocalStorage>(context);
    }

    // Every opening of paths holding part fails with error (the plan counts each rule once).
    void RefuseOpening(const QString& part, int error) {
        for (int nth = 1; nth <= 8; ++nth)
            plan.Fail(TOperation::Open, nth, error, part);
    }
    bool Put(const QString& source) {
        const TConfinementScope scope(plan.Confinement());
        return storage->PutFileToDestination(source);
    }
    bool AnyTextHolds(const QString& part) const {
        for (const auto& record : context.logs)
            if (record.text.contains(part))
                return true;
        return false;
    }

    TFaultPlan plan;
};

TEST_F(StorageMessagesTest, AFileThatCannotBeReadIsSaidSoWithTheReasonNotCalledInUse) {
    const QString copied = Write(src + "secret.txt", "x", 1);
    const QString moved = Write(src + "moved.txt", "new", 5);
    Write(dst + "moved.txt", "old", 1);  // a target to replace: the move looks at the source first
    RefuseOpening(QStringLiteral("secret.txt"), EACCES);
    RefuseOpening(QStringLiteral("src/moved.txt"), EACCES);
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        Task().TaskAction = move ? TTaskAction::taMove : TTaskAction::taBackup;
        // Also when in-use files are to be copied: one that cannot be opened cannot be copied.
        Task().BackupCopyInUseFiles = move;
        const QString source = move ? moved : copied;
        EXPECT_FALSE(Put(source));
        const QString expected = QStringLiteral(
                                     "Skipping \"%1\": the file cannot be read. (Description: %2; "
                                     "System error code: 13).")
                                     .arg(source, FileSystem::ErrorText(EACCES));
        EXPECT_TRUE(context.Logged(TLogKind::lkWarning, expected));
        EXPECT_FALSE(AnyTextHolds(QStringLiteral("in use")));
        EXPECT_EQ(context.Count(TLogKind::lkError), 0);
    }
    EXPECT_FALSE(Exists(dst + "secret.txt"));
    EXPECT_EQ(Read(dst + "moved.txt"), QByteArray("old"));
    EXPECT_TRUE(Exists(moved));
}

TEST_F(StorageMessagesTest, AFailedMoveNamesTheSystemsReason) {
    Task().TaskAction = TTaskAction::taMove;
    const QString source = Write(src + "m.txt", "payload", 1);
    // Another file system (the rename cannot be used), and that one is full.
    plan.Fail(TOperation::Rename, 1, EXDEV).Fail(TOperation::Write, 1, ENOSPC);
    EXPECT_FALSE(Put(source));
    EXPECT_TRUE(context.Logged(
        TLogKind::lkError, QStringLiteral("Can't move file \"%1\" to \"%2\"! (Description: %3; System error "
                                          "code: 28).")
                               .arg(source, dst + "m.txt", FileSystem::ErrorText(ENOSPC))));
    EXPECT_EQ(Read(source), QByteArray("payload"));
    EXPECT_FALSE(Exists(dst + "m.txt"));
}

TEST_F(StorageMessagesTest, ACopyOrMoveEndedByAStopLogsNoError) {
    const QString archive = Write(tmp + "made.zip", "zip bytes", 1);
    const QString source = Write(src + "s.txt", "data", 1);
    // A copy across file systems (the rename cannot be used) that a stop ends at its first block.
    const auto stopAtTheFirstBlock = [this](TFaultPlan& faults) {
        faults.Confinement().AddRoot(src);
        faults.Confinement().AddRoot(dst);
        faults.Confinement().AddRoot(tmp);
        faults.Fail(TOperation::Rename, 1, EXDEV).Before(TOperation::Write, 1, [this] {
            context.stop = true;
        });
    };
    // The archive of a run, moved from the temporary folder.
    stopAtTheFirstBlock(plan);
    {
        const TConfinementScope scope(plan.Confinement());
        EXPECT_FALSE(storage->StoreArchive(archive));
    }
    EXPECT_EQ(plan.Fired(), 2);
    EXPECT_EQ(context.Count(TLogKind::lkError), 0);
    EXPECT_FALSE(AnyTextHolds(FileSystem::ErrorText(-1)));
    // A move task's file.
    NewRun();
    TFaultPlan second;
    stopAtTheFirstBlock(second);
    Task().TaskAction = TTaskAction::taMove;
    {
        const TConfinementScope scope(second.Confinement());
        EXPECT_FALSE(storage->PutFileToDestination(source));
    }
    EXPECT_EQ(second.Fired(), 2);

    EXPECT_EQ(context.Count(TLogKind::lkError), 0);
    EXPECT_FALSE(AnyTextHolds(FileSystem::ErrorText(-1)));
    EXPECT_EQ(Read(source), QByteArray("data"));
    EXPECT_FALSE(Exists(dst + "backup.zip"));
}

TEST_F(StorageMessagesTest, ADestinationWhoseRoomIsUnknownIsNotCalledOutOfSpace) {
    // /proc reports no size at all, as a FUSE mount does whose server is gone: the copy is tried and its
    // own error says what is wrong, instead of "out of free space (free 0 bytes, ...)".
    EXPECT_EQ(Drives::FreeSpace(QStringLiteral("/proc/no/such/folder")), std::numeric_limits<qint64>::max());
    EXPECT_LT(Drives::FreeSpace(tmp), std::numeric_limits<qint64>::max());
    const QString source = Write(src + "empty.txt", "", 1);
    TTransfer transfer(context);
    transfer.WaitForFreeSpace(source, QStringLiteral("/proc/no/such/folder/empty.txt"));
    EXPECT_FALSE(AnyTextHolds(QStringLiteral("out of free space")));
    EXPECT_FALSE(context.stop);
}

}  // namespace
