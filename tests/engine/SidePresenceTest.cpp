/*
 * Checks how the engine treats a side whose medium seems absent. It tests which mount points a
 * folder is expected under, and how backup and synchronise runs stop instead of copying or
 * deleting when a side is emptied or a destination reached before has gone. The fixture starts
 * each run with only / in the mount view and keeps the reached roots between runs, so each run
 * sees what earlier runs reached.
 */
#include "RunFixture.h"
#include "engine/SidePresence.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(SideAbsence, ExpectedMountsComeFromFstabAndTheMediaFolders) {
    const QStringList fstab = {QStringLiteral("/mnt/usb"), QStringLiteral("/mnt/usb2"),
                               QStringLiteral("/mnt")};
    // /mnt/usb/Backup/ lies under the fstab entries /mnt/usb and /mnt, which come back with a
    // trailing slash; /mnt/usb2 is no prefix of it.
    EXPECT_EQ(ExpectedMountsOf(QStringLiteral("/mnt/usb/Backup/"), fstab),
              (QStringList{QStringLiteral("/mnt/usb/"), QStringLiteral("/mnt/")}));
    EXPECT_THAT(ExpectedMountsOf(QStringLiteral("/srv/usb/"), fstab), IsEmpty());
    // Without fstab entries, a path under /media/ yields the folder one level down, while under
    // /run/media/ it yields the folder two levels down.
    EXPECT_EQ(ExpectedMountsOf(QStringLiteral("/media/ann/stick/B/"), {}), QStringList{"/media/ann/"});
    EXPECT_EQ(ExpectedMountsOf(QStringLiteral("/run/media/ann/stick/B/"), {}),
              QStringList{"/run/media/ann/stick/"});
    // /mediathek/ only shares text with /media, so the match goes by whole folder names.
    EXPECT_THAT(ExpectedMountsOf(QStringLiteral("/mediathek/x/"), {}), IsEmpty());
}

// Runs with only "/" mounted, carrying the reached roots from one run to the next as the runner does.
class SidePresenceRunTest : public RunFixture {
protected:
    void Run() {
        NewRun();
        job = MakeJob();
        mounts.Mounts = {TMountEntry{QStringLiteral("/"), QStringLiteral("ext4"), {}, 0, 0, false}};
        job->Mounts = &mounts;
        job->ReachedRoots = reached;
        if (Task().TaskAction == TTaskAction::taSynchronize)
            SynchronizeProcedure(*job);
        else
            BackupProcedure(*job);
        // Reached roots are copied back only when the job reports a change, as the runner does.
        if (job->ReachedRootsChanged)
            reached = job->ReachedRoots;
    }
    // What an unplugged medium leaves: its mount point as an empty folder.
    static void Empty(const QString& folder) {
        RemoveTestTree(folder);
        FileSystem::MakePath(folder);
    }
    std::vector<QString> Errors() const { return Texts(TLogKind::lkError); }

    Drives::TMountView mounts;
    TReachedRoots reached;
    std::unique_ptr<TRunJob> job;
};

TEST_F(SidePresenceRunTest, SyncWithAnEmptiedSideDeletesNothingAndCopiesNothingIntoIt) {
    Task().TaskAction = TTaskAction::taSynchronize;
    Task().DeleteKind = TDeleteKind::adkDelete;
    Write(src, QStringLiteral("a.txt"), "from source", 1);
    Write(dst, QStringLiteral("b.txt"), "only ever at the destination", 2);
    Run();
    ASSERT_THAT(Errors(), IsEmpty());

    // The index still records a.txt and b.txt here, so the run must halt; a synchronise with
    // deletion would otherwise clear the destination.
    Empty(src);
    Run();
    EXPECT_EQ(Read(dst + QStringLiteral("a.txt")), "from source");
    EXPECT_EQ(Read(dst + QStringLiteral("b.txt")), "only ever at the destination");
    EXPECT_FALSE(Exists(src + QStringLiteral("b.txt")));
    EXPECT_TRUE(context.stop);
    EXPECT_THAT(Errors(), ElementsAre(QStringLiteral("The folder \"%1\" is empty, although the Task's index "
                                                     "records 2 files in it (medium not present?). Nothing "
                                                     "was copied or deleted.")
                                          .arg(src)));

    // The other way round: the source's index records what belongs in the emptied destination.
    Write(src, QStringLiteral("a.txt"), "from source", 1);
    Run();
    ASSERT_THAT(Errors(), IsEmpty());
    // Now the destination is emptied while the source's index knows what belongs there, so the
    // same stop applies in the other direction.
    Empty(dst);
    Run();
    EXPECT_EQ(Read(src + QStringLiteral("a.txt")), "from source");
    EXPECT_FALSE(Exists(dst + QStringLiteral("a.txt")));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(Errors()[0].startsWith(QStringLiteral("The folder \"%1\" is empty").arg(dst)));
}

TEST_F(SidePresenceRunTest, ADestinationReachedBeforeIsNotMadeAgain) {
    Write(src, QStringLiteral("a.txt"), "a", 1);
    Run();
    ASSERT_NE(reached.Find(dst), nullptr);
    // The destination was recorded as reached, so its absence is reported as an error and the
    // folder is not recreated.
    RemoveTestTree(dst);
    Run();
    EXPECT_FALSE(Exists(dst));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(Errors()[0].startsWith(
        QStringLiteral("The folder \"%1\" is missing, although the Task has reached it before").arg(dst)));

    // A task that never reached it makes it, as on its first run.
    reached = {};
    Run();
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(Read(dst + QStringLiteral("a.txt")), "a");
}

TEST_F(SidePresenceRunTest, SyncProcessesObsoleteFilesOnlyWithBothIndexes) {
    Task().TaskAction = TTaskAction::taSynchronize;
    Task().DeleteKind = TDeleteKind::adkDelete;
    Write(src, QStringLiteral("a.txt"), "from source", 1);
    Write(src, QStringLiteral("c.txt"), "stays", 3);
    Run();
    // Without the source's index a deleted source file cannot be told from one never seen there: its
    // copy stays and comes back.
    FileSystem::RemoveFile(src + Task().IndexFileName());
    // Without the source's index, the missing a.txt looks never seen rather than deleted, so the
    // destination copy is kept and synchronised back.
    FileSystem::RemoveFile(src + QStringLiteral("a.txt"));
    Run();
    EXPECT_EQ(Read(dst + QStringLiteral("a.txt")), "from source");
    EXPECT_EQ(Read(src + QStringLiteral("a.txt")), "from source");
    // With both indexes a deletion travels again.
    FileSystem::RemoveFile(src + QStringLiteral("a.txt"));
    // The previous run rewrote both indexes, so this deletion reaches the destination while c.txt
    // stays.
    Run();
    EXPECT_FALSE(Exists(dst + QStringLiteral("a.txt")));
    EXPECT_EQ(Read(dst + QStringLiteral("c.txt")), "stays");
}

}  // namespace
