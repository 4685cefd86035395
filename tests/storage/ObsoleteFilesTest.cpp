/*
 * Tests how ProcessObsoleteFiles handles index items that the current run did not mark as seen.
 * Such an item's file is deleted, sent to the trash or moved under an obsolete name, depending on
 * DeleteKind, and each test then checks the disk, the remaining index items, the logs and the
 * alerts. The fixture starts every test with plain deletion, with empty-folder removal off and
 * with the destination index marked as loaded. Item fills the index, Process runs one pass on the
 * destination side, and Items reads back what is left.
 */
#include <cerrno>
#include <cstdlib>
#include "storage/FileUtils.h"

#include "storage/ArchivesTestSupport.h"

namespace {

class ObsoleteFilesTest : public TArchivesTestBase {
protected:
    // These defaults make the pass act at all, since the first test shows that an index that is
    // not loaded blocks it, and they keep folders in place unless a test turns removal on.
    void SetUp() override {
        TArchivesTestBase::SetUp();
        Task().DeleteKind = TDeleteKind::adkDelete;
        Task().DeleteEmptyFolders = false;
        storage->DestinationIndex.Loaded = true;
    }
    // An index item of the destination, as read from the index file (seen: claimed by this run).
    void Item(const QString& path, bool seen = false) {
        // Every item is recorded with the time 2008-01-01, which never matches the written file's
        // own time.
        storage->DestinationIndex.Append(path, DateTime::Encode(2008, 1, 1))->Seen = seen;
    }
    // The paths come back in ForEach order, which the stop test expects to be the order in which
    // the items were appended.
    QStringList Items() const {
        QStringList paths;
        storage->DestinationIndex.ForEach([&](const TIndexFileItem& item) { paths << item.Path; });
        return paths;
    }
    void Process() { storage->ProcessObsoleteFiles(TStorageSide::Destination); }
};

}  // namespace

// Both passes must change nothing: the first runs without a loaded index, the second with
// adkLeave. The file, its item and an empty log prove that.
TEST_F(ObsoleteFilesTest, NothingIsObsoleteWithoutALoadedIndexOrWhenFilesAreLeft) {
    const QString file = Write(dst + "old.txt", "x");
    Item(file);
    storage->DestinationIndex.Loaded = false;
    Process();
    storage->DestinationIndex.Loaded = true;
    Task().DeleteKind = TDeleteKind::adkLeave;
    Process();
    EXPECT_TRUE(Exists(file));
    EXPECT_EQ(Items(), QStringList{file});
    EXPECT_TRUE(context.logs.empty());
}

// The spanning pass logs the only warning. The compression pass adds nothing to the log, since the
// count stays at 1, and it keeps both the file and its item.
TEST_F(ObsoleteFilesTest, DiskSpanningOrCompressionDisableTheWholePass) {
    const QString file = Write(dst + "old.txt", "x");
    Item(file);
    context.spanning = true;
    Process();
    EXPECT_EQ(context.Texts(TLogKind::lkWarning),
              std::vector<QString>{"Obsolete files deletion is skipped due to Disk Spanning!"});
    context.spanning = false;
    Task().CompressUse = true;
    Process();
    EXPECT_TRUE(Exists(file));
    EXPECT_EQ(Items(), QStringList{file});
    EXPECT_EQ(context.logs.size(), 1u);
}

TEST_F(ObsoleteFilesTest, UnseenFilesAreDeletedAndEveryUnseenItemLeavesTheIndex) {
    const QString kept = Write(dst + "keep.txt", "x");
    const QString old = Write(dst + "old.txt", "x");
    const QString nested = Write(dst + "sub/x.txt", "x");
    Item(kept, true);
    Item(old);
    Item(dst + "gone.txt");
    Item(nested);
    Process();
    EXPECT_EQ(Items(), QStringList{kept});
    EXPECT_TRUE(Exists(kept));
    EXPECT_FALSE(Exists(old));
    EXPECT_FALSE(Exists(nested));
    EXPECT_TRUE(Exists(dst + "sub"));  // DeleteEmptyFolders is off
    const QString text = QStringLiteral("Deleting obsolete file \"%1\".").arg(old);
    EXPECT_TRUE(context.Logged(TLogKind::lkWarning, text));
    EXPECT_TRUE(Alerted(TAlertEvent::aeWarning, "CS", text));
    EXPECT_EQ(context.warnings, 2);
    EXPECT_EQ(context.errors, 0);
}

// All four items are dropped from the index, yet nothing on disk changes and nothing is logged.
TEST_F(ObsoleteFilesTest, ItemsWithNothingToActOnLeaveTheIndexAndTouchNothing) {
    // An encrypted copy is stored under another name than the index records.
    const QString encrypted = Write(dst + "x.txt.enc", "x");
    // A folder now standing where a file was (a synchronisation may just have put it there).
    const QString folderFile = Write(dst + "now-a-folder/inside.txt", "x");
    // Paths that lead outside the destination tree.
    const QString outside = Write(home.Path() + "outside.txt", "x");
    Item(dst + "x.txt");
    Item(dst + "now-a-folder");
    Item(outside);
    // Through "..", this path reaches the same file as the item above, and it is skipped in the
    // same way.
    Item(dst + "../outside.txt");
    Process();
    EXPECT_TRUE(Items().isEmpty());
    EXPECT_TRUE(Exists(encrypted));
    EXPECT_TRUE(Exists(folderFile));
    EXPECT_TRUE(Exists(outside));
    EXPECT_TRUE(context.logs.empty());
}

TEST_F(ObsoleteFilesTest, EmptiedFoldersAreRemovedUpToButNeverIncludingTheRoot) {
    // The root is a mount point's folder in a parent that holds nothing else.
    const QString root = home.Path() + "mnt/backup/";
    // ClearPathCaches follows the change of DestLocal, as it does in the archive-folder tests.
    Task().DestLocal = root;
    Task().ClearPathCaches();
    Task().DeleteEmptyFolders = true;
    const QString deep = Write(root + "a/b/c/x.txt", "x");
    Write(root + "a/y.txt", "stays");
    const QString lone = Write(root + "only/z.txt", "x");
    Item(deep);
    Item(lone);
    Process();
    // Folders go deepest first. a/b/c and then a/b are removed, a stops the walk because y.txt is
    // still in it, and only is removed on its own.
    EXPECT_EQ(context.Texts(TLogKind::lkFile),
              std::vector<QString>({"Deleting empty obsolete folder: " + root + "a/b/c",
                                    "Deleting empty obsolete folder: " + root + "a/b",
                                    "Deleting empty obsolete folder: " + root + "only"}));
    EXPECT_EQ(Names(root), QStringList{"a"});
    EXPECT_EQ(Names(root + "a"), QStringList{"y.txt"});

    // With the last file gone the root is empty, and still kept, like its parents.
    Item(root + "a/y.txt");
    // The first pass removed its items, so only y.txt is processed now. Folder a is then emptied
    // and removed, while the root is kept.
    Process();
    EXPECT_TRUE(Names(root).isEmpty());
    EXPECT_TRUE(FileSystem::IsFolder(root));
    EXPECT_EQ(context.errors, 0);
}

// Each call returns true and removes nothing here. The cases are a start outside the stop, a start
// that climbs out of the stop through "..", a start equal to the stop, and an empty stop.
TEST_F(ObsoleteFilesTest, FolderWalkNeverLeavesTheTreeBelowItsStop) {
    ASSERT_EQ(FileSystem::MakePath(home.Path() + "other/empty"), 0);
    ASSERT_EQ(FileSystem::MakePath(dst + "e"), 0);
    EXPECT_TRUE(storage->DeleteEmptyFoldersUpward(home.Path() + "other/empty", dst));
    EXPECT_TRUE(storage->DeleteEmptyFoldersUpward(dst + "e/../../other/empty", dst));
    EXPECT_TRUE(storage->DeleteEmptyFoldersUpward(dst, dst));
    EXPECT_TRUE(storage->DeleteEmptyFoldersUpward(dst + "e", QString()));
    EXPECT_TRUE(FileSystem::IsFolder(home.Path() + "other/empty"));
    EXPECT_TRUE(FileSystem::IsFolder(dst + "e"));
    EXPECT_TRUE(context.logs.empty());
    // A start inside dst with dst as the stop removes e, even with a trailing slash.
    EXPECT_TRUE(storage->DeleteEmptyFoldersUpward(dst + "e/", dst));
    EXPECT_FALSE(Exists(dst + "e"));
}

// The first alert is answered with Stop, so neither file is touched and both items stay in their
// original order.
TEST_F(ObsoleteFilesTest, StopAnswerLeavesTheFileAndTheRestOfTheItemsForTheNextRun) {
    const QString first = Write(dst + "1.txt", "x");
    const QString second = Write(dst + "2.txt", "x");
    Item(first);
    Item(second);
    context.answers = {AlertAnswer::Stop};
    Process();
    EXPECT_TRUE(Exists(first));
    EXPECT_TRUE(Exists(second));
    EXPECT_EQ(Items(), QStringList({first, second}));
}

// XDG_DATA_HOME is pointed into the private home so that the trash lands there. It is restored
// right after Process, before any check runs.
TEST_F(ObsoleteFilesTest, RecycledFileGoesToTheTrash) {
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    const bool hadPrevious = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (home.Path() + "data").toUtf8());
    Task().DeleteKind = TDeleteKind::adkDeleteRecycle;
    Task().DeleteEmptyFolders = true;
    const QString file = Write(dst + "sub/x.txt", "recycled");
    Item(file);
    Process();
    hadPrevious ? qputenv("XDG_DATA_HOME", previous) : qunsetenv("XDG_DATA_HOME");
    // With DeleteEmptyFolders on, sub goes once its only file is in the trash.
    EXPECT_FALSE(Exists(dst + "sub"));
    EXPECT_EQ(Read(home.Path() + "data/Trash/files/x.txt"), "recycled");
    const QString text = QStringLiteral("Deleting obsolete file \"%1\" to Recycle Bin.").arg(file);
    EXPECT_TRUE(Alerted(TAlertEvent::aeWarning, "CS", text));
    EXPECT_EQ(context.errors, 0);
}

// The stamp goes between the name and the extension. It is not the item's recorded time of
// 2008-01-01.
TEST_F(ObsoleteFilesTest, MoveBesideTheFileGivesItsObsoleteName) {
    Task().DeleteKind = TDeleteKind::adkMoveSameFolder;
    const QString file = Write(dst + "sub/x.txt", "old");
    Item(file);
    Process();
    const QString archived = dst + "sub/x (Obsolete 2008-01-02 10-11-12).txt";
    EXPECT_EQ(Read(archived), "old");
    EXPECT_FALSE(Exists(file));
    const QString text = QStringLiteral("Saving obsolete file \"%1\" to \"%2\".").arg(file, archived);
    EXPECT_TRUE(context.Logged(TLogKind::lkFile, text));
    EXPECT_TRUE(Alerted(TAlertEvent::aeFile, "CS", text));
    EXPECT_TRUE(Items().isEmpty());
}

// Two earlier versions already exist and the quota is 2. Adding the 2008 version makes three, so
// the 2006 version is deleted with a warning. The emptied dst/sub stays even though
// DeleteEmptyFolders is on.
TEST_F(ObsoleteFilesTest, MoveToArchiveKeepsTheStructureAppliesTheQuotaAndLeavesEmptyFolders) {
    Task().DeleteKind = TDeleteKind::adkMoveArcFolder;
    Task().ArchiveFolder = home.Path() + "deleted";
    Task().ArchiveFolderKeepStruct = true;
    Task().KeepDeletedFilesNum = 2;
    Task().DeleteEmptyFolders = true;
    Task().ClearPathCaches();
    const QString oldest = Write(home.Path() + "deleted/sub/x (Obsolete 2006-01-01 00-00-00).txt", "2006");
    Write(home.Path() + "deleted/sub/x (Obsolete 2007-01-01 00-00-00).txt", "2007");
    Item(Write(dst + "sub/x.txt", "2008"));
    Process();
    EXPECT_EQ(
        context.Texts(TLogKind::lkWarning),
        std::vector<QString>{QStringLiteral("Deleting obsolete file stored over quota \"%1\".").arg(oldest)});
    EXPECT_EQ(Names(home.Path() + "deleted/sub"),
              QStringList({"x (Obsolete 2007-01-01 00-00-00).txt", "x (Obsolete 2008-01-02 10-11-12).txt"}));
    EXPECT_TRUE(FileSystem::IsFolder(dst + "sub"));
}

// A file named blocker sits where the archive folder's parent should be, so creating the folder
// fails with ENOTDIR. One error is logged, the run is stopped, and both files and their items
// remain.
TEST_F(ObsoleteFilesTest, ArchiveFolderThatCannotBeMadeStopsTheRunAndKeepsTheItems) {
    Write(home.Path() + "blocker", "a file where a folder should be");
    Task().DeleteKind = TDeleteKind::adkMoveArcFolder;
    Task().ArchiveFolder = home.Path() + "blocker/deleted";
    Task().ClearPathCaches();
    const QString first = Write(dst + "1.txt", "x");
    const QString second = Write(dst + "2.txt", "x");
    Item(first);
    Item(second);
    Process();
    // The reported folder path ends with a slash.
    const QString text = QStringLiteral(
                             "Invalid obsolete files archive folder \"%1blocker/deleted/\" "
                             "(Description: %2, Code: %3).")
                             .arg(home.Path(), FileSystem::ErrorText(ENOTDIR))
                             .arg(ENOTDIR);
    EXPECT_EQ(context.Texts(TLogKind::lkError), std::vector<QString>{text});
    EXPECT_TRUE(Alerted(TAlertEvent::aeError, "S", text));
    EXPECT_TRUE(context.stop);
    EXPECT_TRUE(Exists(first));
    EXPECT_EQ(Items(), QStringList({first, second}));
}

// The name is 250 bytes long. The stamp " (Obsolete 2008-01-02 10-11-12)" adds 31 more, giving
// 281, so the move fails. The file stays, but its item still leaves the index.
TEST_F(ObsoleteFilesTest, FailedMoveIsReportedAndTheItemStillLeaves) {
    Task().DeleteKind = TDeleteKind::adkMoveSameFolder;
    // The stamped name of a file with a 250-byte name exceeds what the file system allows.
    const QString file = Write(dst + QString(246, QLatin1Char('n')) + ".txt", "x");
    Item(file);
    Process();
    const QString text =
        QStringLiteral("Cannot move obsolete file \"%1\" to an archive folder \"%2\"!")
            .arg(file, dst + QString(246, QLatin1Char('n')) + " (Obsolete 2008-01-02 10-11-12).txt");
    EXPECT_TRUE(context.Logged(TLogKind::lkError, text));
    EXPECT_TRUE(Alerted(TAlertEvent::aeError, "CS", text));
    EXPECT_TRUE(Exists(file));
    EXPECT_TRUE(Items().isEmpty());
}

// This is a synchronisation, and the pass runs on the source side. The file's recorded time equals
// its real modification time, so it is deleted, its emptied folder s goes, and src itself is kept.
TEST_F(ObsoleteFilesTest, SourceSideOfASynchronisationIsHandledBelowTheSourceRoot) {
    Task().TaskAction = TTaskAction::taSynchronize;
    Task().DeleteEmptyFolders = true;
    storage->SourceIndex.Loaded = true;
    const QString file = Write(src + "s/x.txt", "x");
    storage->SourceIndex.Append(file, FileModificationTime(file));
    storage->ProcessObsoleteFiles(TStorageSide::Source);
    EXPECT_FALSE(Exists(src + "s"));
    EXPECT_TRUE(FileSystem::IsFolder(src));
    EXPECT_EQ(storage->SourceIndex.Count(), 0);
}

TEST_F(ObsoleteFilesTest, ASynchronisedFileChangedSinceTheLastRunIsNeverDeletedAsObsolete) {
    // Its counterpart was deleted on the other side, but this copy was edited since: the edit is kept.
    Task().TaskAction = TTaskAction::taSynchronize;
    storage->SourceIndex.Loaded = true;
    const QString file = Write(src + "edited.txt", "edited since");
    // The recorded time of 2008-01-01 differs from the written file's time. That difference is
    // what makes the pass keep the file and its item, and log a warning.
    storage->SourceIndex.Append(file, DateTime::Encode(2008, 1, 1));
    storage->ProcessObsoleteFiles(TStorageSide::Source);
    EXPECT_TRUE(Exists(file));
    EXPECT_EQ(storage->SourceIndex.Count(), 1);
    EXPECT_TRUE(context.Logged(
        TLogKind::lkWarning, QStringLiteral("\"%1\" was deleted on the other side but changed here since the "
                                            "last synchronization: it is kept.")
                                 .arg(file)));
}
