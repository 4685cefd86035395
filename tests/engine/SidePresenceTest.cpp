#include "RunFixture.h"
#include "engine/SidePresence.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// --- The decision ------------------------------------------------------------------------------------

TRootFacts Facts(bool isSource, bool exists, const QString& currentMount = QStringLiteral("/")) {
    TRootFacts facts;
    facts.IsSource = isSource;
    facts.Exists = exists;
    facts.CurrentMount = currentMount;
    return facts;
}

TEST(SideAbsence, ARootBelowAMountPointThatIsNotMountedIsAbsentWhateverItHolds) {
    for (const bool isSource : {true, false}) {
        TRootFacts facts = Facts(isSource, true);
        facts.NeededMounts = {QStringLiteral("/mnt/usb/")};
        EXPECT_EQ(DecideAbsence(facts), TSideAbsence::NotMounted);
        EXPECT_EQ(MissingMount(facts), QStringLiteral("/mnt/usb/"));
        // A destination no run reached is not made there either.
        facts.Exists = false;
        EXPECT_EQ(DecideAbsence(facts), TSideAbsence::NotMounted);
        // Mounted, or with a medium mounted further down, the side is there.
        facts.Exists = true;
        facts.CurrentMount = QStringLiteral("/mnt/usb/");
        EXPECT_EQ(DecideAbsence(facts), TSideAbsence::None);
        facts.CurrentMount = QStringLiteral("/mnt/usb/inner/");
        EXPECT_EQ(DecideAbsence(facts), TSideAbsence::None);
    }
}

TEST(SideAbsence, AMissingRootIsAbsentForASourceAndForADestinationReachedBefore) {
    EXPECT_EQ(DecideAbsence(Facts(true, false)), TSideAbsence::Missing);
    TRootFacts destination = Facts(false, false);
    EXPECT_EQ(DecideAbsence(destination), TSideAbsence::None);  // a first run makes it
    destination.Reached = true;
    EXPECT_EQ(DecideAbsence(destination), TSideAbsence::Missing);
}

TEST(SideAbsence, AnEmptyRootIsAbsentOnlyWhileTheOtherSideRecordsFilesInIt) {
    for (const bool isSource : {true, false}) {
        TRootFacts facts = Facts(isSource, true);
        facts.Empty = true;
        EXPECT_EQ(DecideAbsence(facts), TSideAbsence::None);
        facts.IndexedFiles = 1;
        EXPECT_EQ(DecideAbsence(facts), TSideAbsence::Empty);
        facts.Empty = false;
        EXPECT_EQ(DecideAbsence(facts), TSideAbsence::None);
    }
}

TEST(SideAbsence, ExpectedMountsComeFromFstabAndTheMediaFolders) {
    const QStringList fstab = {QStringLiteral("/home"), QStringLiteral("/mnt/usb"),
                               QStringLiteral("/mnt/usb2"), QStringLiteral("/mnt")};
    EXPECT_EQ(ExpectedMountsOf(QStringLiteral("/mnt/usb/Backup/"), fstab),
              (QStringList{QStringLiteral("/mnt/usb/"), QStringLiteral("/mnt/")}));
    EXPECT_EQ(ExpectedMountsOf(QStringLiteral("/mnt/usb/"), fstab),
              (QStringList{QStringLiteral("/mnt/usb/"), QStringLiteral("/mnt/")}));
    EXPECT_THAT(ExpectedMountsOf(QStringLiteral("/srv/usb/"), fstab), IsEmpty());
    EXPECT_EQ(ExpectedMountsOf(QStringLiteral("/media/ann/stick/Backup/"), {}),
              QStringList{QStringLiteral("/media/ann/")});
    EXPECT_EQ(ExpectedMountsOf(QStringLiteral("/media/usb0/"), {}),
              QStringList{QStringLiteral("/media/usb0/")});
    EXPECT_EQ(ExpectedMountsOf(QStringLiteral("/run/media/ann/stick/Backup/"), {}),
              QStringList{QStringLiteral("/run/media/ann/stick/")});
    EXPECT_THAT(ExpectedMountsOf(QStringLiteral("/mediathek/x/"), {}), IsEmpty());
}

// --- Runs --------------------------------------------------------------------------------------------

// Runs of a task whose roots lie in the private home, with mount tables a test sets, carrying the
// reached roots from one run to the next as the runner does.
class SidePresenceRunTest : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        ASSERT_EQ(FileSystem::CanonicalPath(home.Path(), real), 0);
        real += QLatin1Char('/');
        mounts.Mounts = {Mount(QStringLiteral("/"))};
    }
    static TMountEntry Mount(const QString& point) {
        TMountEntry entry;
        entry.mountPoint = point;
        entry.fsType = QStringLiteral("ext4");
        return entry;
    }
    void Run() {
        NewRun();
        job = MakeJob();
        job->Mounts = &mounts;
        job->ReachedRoots = reached;
        if (Task().TaskAction == TTaskAction::taSynchronize)
            SynchronizeProcedure(*job);
        else
            BackupProcedure(*job);
        if (job->ReachedRootsChanged)
            reached = job->ReachedRoots;
    }
    // What an unplugged medium leaves: its mount point as an empty folder.
    static void Empty(const QString& folder) {
        RemoveTestTree(folder);
        FileSystem::MakePath(folder);
    }
    static bool IsEmptyFolder(const QString& folder) {
        std::vector<FileSystem::TFolderEntry> entries;
        return FileSystem::ListFolder(folder, entries) == 0 && entries.empty();
    }
    std::vector<QString> Errors() const { return Texts(TLogKind::lkError); }

    QString real;  // the home folder, links resolved, with a trailing '/'
    Drives::TMountView mounts;
    TReachedRoots reached;
    std::unique_ptr<TRunJob> job;
};

TEST_F(SidePresenceRunTest, SyncWithAnEmptiedSourceDeletesNothingAndBringsNothingBack) {
    Task().TaskAction = TTaskAction::taSynchronize;
    Task().DeleteKind = TDeleteKind::adkDelete;
    Write(src, QStringLiteral("a.txt"), "from source", 1);
    Write(dst, QStringLiteral("b.txt"), "only ever at the destination", 2);
    Run();
    ASSERT_THAT(Errors(), IsEmpty());

    Empty(src);
    Run();
    EXPECT_EQ(Read(dst + QStringLiteral("a.txt")), "from source");
    EXPECT_EQ(Read(dst + QStringLiteral("b.txt")), "only ever at the destination");
    EXPECT_TRUE(IsEmptyFolder(src));
    EXPECT_TRUE(context.stop);
    EXPECT_THAT(Errors(), ElementsAre(QStringLiteral("The folder \"%1\" is empty, although the Task's index "
                                                     "records 2 files in it (medium not present?). Nothing "
                                                     "was copied or deleted.")
                                          .arg(src)));
}

TEST_F(SidePresenceRunTest, SyncWithAnEmptiedDestinationDeletesNothingAtTheSource) {
    Task().TaskAction = TTaskAction::taSynchronize;
    Task().DeleteKind = TDeleteKind::adkDelete;
    Write(src, QStringLiteral("a.txt"), "from source", 1);
    Run();
    ASSERT_THAT(Errors(), IsEmpty());

    Empty(dst);
    Run();
    EXPECT_EQ(Read(src + QStringLiteral("a.txt")), "from source");
    EXPECT_TRUE(IsEmptyFolder(dst));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(Errors()[0].startsWith(QStringLiteral("The folder \"%1\" is empty").arg(dst)));
}

TEST_F(SidePresenceRunTest, BackupWithDeletionOfAnEmptiedSourceKeepsTheCopies) {
    Task().DeleteKind = TDeleteKind::adkDelete;
    Write(src, QStringLiteral("a.txt"), "a", 1);
    Write(src, QStringLiteral("sub/b.txt"), "b", 2);
    Run();
    ASSERT_TRUE(Exists(dst + QStringLiteral("sub/b.txt")));

    Empty(src);
    Run();
    EXPECT_EQ(Read(dst + QStringLiteral("a.txt")), "a");
    EXPECT_EQ(Read(dst + QStringLiteral("sub/b.txt")), "b");
    EXPECT_TRUE(context.stop);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(Errors()[0].startsWith(QStringLiteral("The folder \"%1\" is empty, although the Task's index "
                                                      "records 2 files in it")
                                           .arg(src)));
    // Nothing after the check: no index save, no totals.
    EXPECT_FALSE(LastSummary().startsWith(QStringLiteral("Log summary")));
}

TEST_F(SidePresenceRunTest, AnEmptySourceWhoseFilesLieInAnotherSourceFolderIsPresent) {
    Task().DeleteKind = TDeleteKind::adkDelete;
    const QString second = home.Path() + QStringLiteral("second/");
    AddSource(second);
    Write(second, QStringLiteral("kept.txt"), "2nd", 1);
    Run();
    ASSERT_THAT(Errors(), IsEmpty());
    // The first folder was empty all along: the index items are the second folder's.
    Run();
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_FALSE(context.stop);
    EXPECT_EQ(Read(dst + QStringLiteral("kept.txt")), "2nd");
}

TEST_F(SidePresenceRunTest, AMissingSyncSourceIsNeitherMadeNorFilled) {
    Task().TaskAction = TTaskAction::taSynchronize;
    Write(src, QStringLiteral("a.txt"), "from source", 1);
    Write(dst, QStringLiteral("b.txt"), "from destination", 2);
    Run();
    ASSERT_THAT(Errors(), IsEmpty());

    ASSERT_EQ(FileSystem::Rename(src, home.Path() + QStringLiteral("unplugged")), 0);
    Run();
    EXPECT_FALSE(Exists(src));
    EXPECT_EQ(Read(dst + QStringLiteral("a.txt")), "from source");
    EXPECT_EQ(Read(dst + QStringLiteral("b.txt")), "from destination");
    EXPECT_THAT(
        Errors(),
        ElementsAre(QStringLiteral("The folder \"%1\" is missing, although the Task has reached it before "
                                   "(medium not present?). Nothing was copied or deleted. To start afresh "
                                   "on a new medium, create the folder.")
                        .arg(src)));
}

TEST_F(SidePresenceRunTest, ASourceFolderThatNeverExistedStopsTheFirstRun) {
    Task().SourceFolders[0].Folder = home.Path() + QStringLiteral("never");
    Run();
    EXPECT_FALSE(Exists(dst));
    EXPECT_THAT(Errors(),
                ElementsAre(QStringLiteral("The source folder \"%1never/\" does not exist. Nothing was "
                                           "copied or deleted.")
                                .arg(home.Path())));
}

TEST_F(SidePresenceRunTest, ADestinationReachedBeforeIsNotMadeAgain) {
    Write(src, QStringLiteral("a.txt"), "a", 1);
    Run();
    ASSERT_TRUE(Exists(dst + QStringLiteral("a.txt")));
    ASSERT_NE(reached.Find(dst), nullptr);

    RemoveTestTree(dst);
    Run();
    EXPECT_FALSE(Exists(dst));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(Errors()[0].startsWith(
        QStringLiteral("The folder \"%1\" is missing, although the Task has reached it").arg(dst)));

    // A task that never reached it makes it, as on its first run.
    reached = {};
    Run();
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(Read(dst + QStringLiteral("a.txt")), "a");
}

TEST_F(SidePresenceRunTest, ADestinationOnAMediumThatIsNotMountedIsNeverMade) {
    const QString usb = real + QStringLiteral("usb/");
    FileSystem::MakePath(usb);
    mounts.Mounts.append(Mount(real + QStringLiteral("usb")));
    Task().DestLocal = usb + QStringLiteral("Backup");
    Write(src, QStringLiteral("a.txt"), "a", 1);
    Run();
    ASSERT_EQ(Read(usb + QStringLiteral("Backup/a.txt")), "a");
    ASSERT_NE(reached.Find(usb + QStringLiteral("Backup/")), nullptr);
    EXPECT_EQ(reached.Find(usb + QStringLiteral("Backup/"))->MountPoint, usb);

    // Unplugged: the mount point is an empty folder of the file system above it.
    mounts.Mounts.removeLast();
    Empty(usb);
    Run();
    EXPECT_TRUE(IsEmptyFolder(usb));
    EXPECT_THAT(Errors(),
                ElementsAre(QStringLiteral("Nothing is mounted on \"%1\", which holds the folder \"%2\" "
                                           "(medium not present?). Nothing was copied or deleted.")
                                .arg(usb, usb + QStringLiteral("Backup/"))));
    // The record still names the medium, so the next run refuses as well.
    EXPECT_EQ(reached.Find(usb + QStringLiteral("Backup/"))->MountPoint, usb);
}

TEST_F(SidePresenceRunTest, ADestinationBelowAnFstabMountPointThatIsNotMountedIsNeverMade) {
    const QString stick = real + QStringLiteral("stick/");
    FileSystem::MakePath(stick);
    mounts.FstabMountPoints = {real + QStringLiteral("stick")};
    Task().DestLocal = stick + QStringLiteral("Backup");
    Write(src, QStringLiteral("a.txt"), "a", 1);
    Run();
    EXPECT_TRUE(IsEmptyFolder(stick));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(Errors()[0].startsWith(QStringLiteral("Nothing is mounted on \"%1\"").arg(stick)));
    EXPECT_TRUE(reached.Empty());

    mounts.Mounts.append(Mount(real + QStringLiteral("stick")));
    Run();
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(Read(stick + QStringLiteral("Backup/a.txt")), "a");
}

TEST_F(SidePresenceRunTest, SyncProcessesObsoleteFilesOnlyWithBothIndexes) {
    Task().TaskAction = TTaskAction::taSynchronize;
    Task().DeleteKind = TDeleteKind::adkDelete;
    Write(src, QStringLiteral("a.txt"), "from source", 1);
    Write(src, QStringLiteral("c.txt"), "stays", 3);
    Run();
    ASSERT_EQ(Read(dst + QStringLiteral("a.txt")), "from source");

    // Without the source's index nothing tells a deleted source file from one never seen there: the
    // copy stays and comes back.
    FileSystem::RemoveFile(src + Task().IndexFileName());
    FileSystem::RemoveFile(src + QStringLiteral("a.txt"));
    Run();
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(Read(dst + QStringLiteral("a.txt")), "from source");
    EXPECT_EQ(Read(src + QStringLiteral("a.txt")), "from source");

    // With both indexes a deletion travels again.
    FileSystem::RemoveFile(src + QStringLiteral("a.txt"));
    Run();
    EXPECT_FALSE(Exists(dst + QStringLiteral("a.txt")));
    EXPECT_EQ(Read(dst + QStringLiteral("c.txt")), "stays");
}

}  // namespace
