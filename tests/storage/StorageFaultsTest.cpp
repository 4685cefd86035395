#include <cerrno>

#include "fixtures/FaultPlan.h"
#include "storage/StorageConformance.h"
#include "storage/Transfer.h"

// Every error path of the local storage, reached on purpose through a plan of file-system faults: what
// was stored before stays, the index records nothing that did not happen, and nothing is written outside
// the destination.
namespace {

using TOperation = TConfinement::TOperation;

class StorageFaultsTest : public TStorageTestBase {
protected:
    void SetUp() override {
        TStorageTestBase::SetUp();
        plan.Confinement().AddRoot(src);
        plan.Confinement().AddRoot(dst);
        plan.Confinement().AddRoot(tmp);
        NewRun();
    }
    std::unique_ptr<TCustomStorage> MakeStorage() override { return std::make_unique<TLocalStorage>(context); }
    TLocalStorage& Local() { return static_cast<TLocalStorage&>(*storage); }

    // A first copy of name (content "v1") and its item, then a changed source ("v2"), in a new run.
    QString StoredThenChanged(const QString& name) {
        const QString source = Write(src + name, "v1", 1);
        EXPECT_TRUE(storage->PutFileToDestination(source));
        NextRunWithIndex();
        Write(source, "v2 is longer", 9);
        return source;
    }
    bool NoTempFiles(const QString& folder) const {
        std::vector<FileSystem::TFolderEntry> entries;
        FileSystem::ListFolder(folder, entries);
        return std::none_of(entries.begin(), entries.end(), [](const auto& e) { return IsTransferTempName(e.name); });
    }

    TFaultPlan plan;
};

TEST_F(StorageFaultsTest, EachFailingStepOfACopyKeepsThePreviousCopyAndItsTime) {
    // The temporary file cannot be made, the bytes cannot be written, the times cannot be set (a
    // rename fails): in each case the old copy and its recorded time stay, and no temporary is left.
    struct TStep {
        const char* what;
        TOperation operation;
        int error;
    };
    const TStep steps[] = {{"create", TOperation::Open, ENOSPC},
                           {"write", TOperation::Write, EIO},
                           {"rename", TOperation::Rename, EXDEV}};
    int round = 0;
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.what);
        const QString name = QStringLiteral("f%1.txt").arg(++round);
        const QString source = StoredThenChanged(name);
        const TDateTime recorded = storage->GetIndexTime(dst + name, TStorageSide::Destination);
        TFaultPlan faults;
        faults.Fail(step.operation, 1, step.error, step.operation == TOperation::Open ? QStringLiteral(".part")
                                                                                       : QString());
        faults.Confinement().AddRoot(dst);
        {
            const TConfinementScope scope(faults.Confinement());
            EXPECT_FALSE(storage->PutFileToDestination(source));
        }
        EXPECT_EQ(faults.Fired(), 1);
        EXPECT_EQ(Read(dst + name), QByteArray("v1"));
        EXPECT_EQ(storage->GetIndexTime(dst + name, TStorageSide::Destination), recorded);
        EXPECT_EQ(context.Count(TLogKind::lkError), 1);
        EXPECT_TRUE(NoTempFiles(dst));
        NextRunWithIndex();
        EXPECT_TRUE(storage->PutFileToDestination(source));
        EXPECT_EQ(Read(dst + name), QByteArray("v2 is longer"));
        NextRunWithIndex();
    }
}

TEST_F(StorageFaultsTest, AVersionThatCannotBeKeptLeavesTheFileInPlace) {
    Task().VersionsKeepType = TVersionsKeepKind::vkSameFolder;
    const QString source = StoredThenChanged(QStringLiteral("kept.txt"));
    // Moving the old copy aside fails, and so does the copy that stands in for a rename: overwriting the
    // file now would lose the only copy of that content.
    plan.Fail(TOperation::Rename, 1, EXDEV, dst + QStringLiteral("kept.txt"))
        .Fail(TOperation::Write, 1, EIO, QStringLiteral("(Version "));
    {
        const TConfinementScope scope(plan.Confinement());
        EXPECT_FALSE(storage->PutFileToDestination(source));
    }
    EXPECT_EQ(Read(dst + QStringLiteral("kept.txt")), QByteArray("v1"));
    EXPECT_TRUE(context.Logged(TLogKind::lkError,
                               QStringLiteral("Cannot save \"%1\" file version!").arg(dst + QStringLiteral("kept.txt"))));
    EXPECT_NE(storage->GetIndexTime(dst + QStringLiteral("kept.txt"), TStorageSide::Destination),
              FileModificationTime(source));
}

TEST_F(StorageFaultsTest, AFolderSwappedForALinkBetweenTheCheckAndTheCopyIsNotFollowed) {
    const QString outside = home.Path() + QStringLiteral("outside/");
    ASSERT_EQ(FileSystem::MakePath(outside), 0);
    const QString source = Write(src + "sub/file.txt", "payload", 1);
    ASSERT_EQ(FileSystem::MakePath(dst + "sub"), 0);
    // After the folder was found in place, and before the copy's temporary file is made there, someone
    // replaces it by a link.
    plan.Before(
        TOperation::Open,
        1,
        [&] {
            FileSystem::RemoveFolder(dst + "sub");
            FileSystem::MakeSymLink(outside, dst + "sub");
        },
        QStringLiteral(".part"));
    {
        const TConfinementScope scope(plan.Confinement());
        EXPECT_FALSE(storage->PutFileToDestination(source));
    }
    EXPECT_EQ(plan.Fired(), 1);
    std::vector<FileSystem::TFolderEntry> entries;
    ASSERT_EQ(FileSystem::ListFolder(outside, entries), 0);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(context.Logged(TLogKind::lkWarning,
                               QStringLiteral("\"%1\" is a symbolic link where a folder is expected; it is left "
                                              "alone and nothing is stored through it.")
                                   .arg(dst + "sub")));
    EXPECT_EQ(context.Count(TLogKind::lkError), 0);
    EXPECT_EQ(storage->FindIndexItem(dst + "sub/file.txt", TStorageSide::Destination), nullptr);
}

TEST_F(StorageFaultsTest, AFolderThatCannotBeMadeStoresNothingInIt) {
    const QString source = Write(src + "new/deep/file.txt", "x", 1);
    plan.Fail(TOperation::MakeFolder, 1, ENOSPC);
    {
        const TConfinementScope scope(plan.Confinement());
        EXPECT_FALSE(storage->PutFileToDestination(source));
    }
    EXPECT_FALSE(Exists(dst + "new/deep/file.txt"));
    // One error for the folder, none for a copy that was never tried.
    EXPECT_EQ(context.Count(TLogKind::lkError), 1);
    EXPECT_TRUE(context.Texts(TLogKind::lkError)[0].startsWith(QStringLiteral("Unable to create folder")));
    EXPECT_EQ(storage->FindIndexItem(dst + "new/deep/file.txt", TStorageSide::Destination), nullptr);
}

TEST_F(StorageFaultsTest, AnIndexThatCannotBeStoredLeavesThePreviousIndexWhole) {
    const QString source = Write(src + "a.txt", "a", 1);
    ASSERT_TRUE(storage->PutFileToDestination(source));
    NextRunWithIndex();
    const QByteArray previous = Read(dst + Task().IndexFileName());
    storage->SetIndexTime(dst + "b.txt", TStorageSide::Destination, DateTime::Encode(2021, 1, 1));
    // The new index is written whole, then its rename into place fails.
    plan.Fail(TOperation::Rename, 1, EIO, dst);
    {
        const TConfinementScope scope(plan.Confinement());
        EXPECT_FALSE(storage->SaveIndex(tmp, TStorageSide::Destination));
    }
    EXPECT_EQ(Read(dst + Task().IndexFileName()), previous);
    EXPECT_TRUE(NoTempFiles(dst));
}

TEST_F(StorageFaultsTest, AnObsoleteFileThatCannotBeDeletedStaysAndIsSaidSo) {
    Task().DeleteKind = TDeleteKind::adkDelete;
    const QString source = Write(src + "gone.txt", "gone", 1);
    ASSERT_TRUE(storage->PutFileToDestination(source));
    NextRunWithIndex();
    FileSystem::RemoveFile(source);
    plan.Fail(TOperation::RemoveFile, 1, EBUSY, dst + "gone.txt");
    {
        const TConfinementScope scope(plan.Confinement());
        storage->ProcessObsoleteFiles(TStorageSide::Destination);
    }
    EXPECT_TRUE(Exists(dst + "gone.txt"));
    EXPECT_TRUE(context.Logged(TLogKind::lkError,
                               QStringLiteral("Cannot delete obsolete file \"%1\"!").arg(dst + "gone.txt")));
}

}  // namespace
