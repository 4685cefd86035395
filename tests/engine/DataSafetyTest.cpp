#include "RunFixture.h"
#include "platform/Confinement.h"
#include "storage/FileUtils.h"

namespace {

using ::testing::IsEmpty;
using ::testing::SizeIs;

// Runs of tasks whose destination (or synchronised source) someone else can write to, and runs that
// meet failures; after each, nothing outside the task's folders may have changed and nothing stored may
// be lost.
class DataSafetyTest : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        outside = home.Path() + QStringLiteral("outside/");
        ASSERT_EQ(FileSystem::MakePath(outside), 0);
        Write(outside, QStringLiteral("victim.txt"), "precious", 1);
        FileSystem::MakePath(dst);
    }
    void Run() {
        NewRun();
        job = MakeJob();
        if (Task().TaskAction == TTaskAction::taSynchronize)
            SynchronizeProcedure(*job);
        else
            BackupProcedure(*job);
    }
    // The names in the outside folder, which no run may touch.
    QStringList Outside() const {
        std::vector<FileSystem::TFolderEntry> entries;
        FileSystem::ListFolder(outside, entries);
        QStringList names;
        for (const auto& e : entries)
            names << e.name;
        names.sort();
        return names;
    }
    void ExpectOutsideUntouched() {
        EXPECT_EQ(Outside(), QStringList{QStringLiteral("victim.txt")});
        EXPECT_EQ(Read(outside + QStringLiteral("victim.txt")), "precious");
    }
    bool WarnedAboutLink(const QString& link) const {
        return Logged(TLogKind::lkWarning,
                      QStringLiteral("\"%1\" is a symbolic link where a folder is expected; it "
                                     "is left alone and nothing is stored through it.")
                          .arg(link));
    }

    QString outside;
    std::unique_ptr<TRunJob> job;
};

TEST_F(DataSafetyTest, ALinkPlantedInTheDestinationCarriesNoCopyOutside) {
    // The source has sub/victim.txt; someone made the destination's sub a link to another folder.
    Write(src, QStringLiteral("sub/victim.txt"), "attacker's content", 5);
    Write(src, QStringLiteral("sub/deep/new.txt"), "new", 5);
    Write(src, QStringLiteral("top.txt"), "top", 5);
    ASSERT_EQ(FileSystem::MakeSymLink(outside, dst + QStringLiteral("sub")), 0);
    Task().VersionsKeepType = TVersionsKeepKind::vkSameFolder;
    Run();
    ExpectOutsideUntouched();
    EXPECT_EQ(Read(dst + QStringLiteral("top.txt")), "top");
    EXPECT_TRUE(WarnedAboutLink(dst + QStringLiteral("sub")));
    // Said once, however many files lie below the link.
    EXPECT_THAT(Texts(TLogKind::lkWarning), SizeIs(1));
    EXPECT_THAT(Texts(TLogKind::lkError), IsEmpty());
    FileSystem::TFileStatus st;
    ASSERT_EQ(FileSystem::Status(dst + QStringLiteral("sub"), st), 0);
    EXPECT_TRUE(st.IsSymLink());
}

TEST_F(DataSafetyTest, ACraftedIndexAndALinkDeleteNothingOutside) {
    // An index that names a file through a planted link: obsolete processing must leave it alone.
    Task().DeleteKind = TDeleteKind::adkDelete;
    Task().DeleteEmptyFolders = true;
    Write(src, QStringLiteral("kept.txt"), "kept", 1);
    Run();
    ASSERT_EQ(FileSystem::MakeSymLink(outside, dst + QStringLiteral("sub")), 0);
    {
        TLocalStorage storage(context);
        ASSERT_TRUE(storage.LoadIndex(tmp, TStorageSide::Destination));
        storage.SetIndexTime(dst + QStringLiteral("sub/victim.txt"), TStorageSide::Destination,
                             DateTime::Encode(2020, 1, 1));
        ASSERT_TRUE(storage.SaveIndex(tmp, TStorageSide::Destination));
    }
    Run();
    ExpectOutsideUntouched();
    EXPECT_EQ(Read(dst + QStringLiteral("kept.txt")), "kept");
}

TEST_F(DataSafetyTest, ObsoleteCopiesAreNotMovedIntoALinkedArchiveFolder) {
    Task().DeleteKind = TDeleteKind::adkMoveArcFolder;
    Task().ArchiveFolder = dst + QStringLiteral("_obsolete");
    Write(src, QStringLiteral("gone.txt"), "soon gone", 1);
    Run();
    FileSystem::RemoveFile(src + QStringLiteral("gone.txt"));
    // The archive folder lies in the destination, and someone replaced it by a link.
    ASSERT_EQ(FileSystem::MakeSymLink(outside, dst + QStringLiteral("_obsolete")), 0);
    Run();
    ExpectOutsideUntouched();
    EXPECT_EQ(Read(dst + QStringLiteral("gone.txt")), "soon gone");
}

TEST_F(DataSafetyTest, VersionsAndTheirQuotaStayOutOfALinkedVersionsFolder) {
    Task().VersionsKeepType = TVersionsKeepKind::vkArcFolder;
    Task().VersionsKeepArcFolder = dst + QStringLiteral("_versions");
    Task().VersionsKeepFilesNum = 1;
    Write(src, QStringLiteral("victim.txt"), "first", 1);
    Run();
    // A copy name the quota would delete, planted outside, reached through the link.
    Write(outside, QStringLiteral("victim (Version 2001-01-01 00-00-00).txt"), "not a version", 1);
    ASSERT_EQ(FileSystem::MakeSymLink(outside, dst + QStringLiteral("_versions")), 0);
    Write(src, QStringLiteral("victim.txt"), "second", 9);
    Run();
    EXPECT_EQ(Read(outside + QStringLiteral("victim.txt")), "precious");
    EXPECT_EQ(Read(outside + QStringLiteral("victim (Version 2001-01-01 00-00-00).txt")), "not a version");
    EXPECT_THAT(Outside(), SizeIs(2));
    // The copy that was there is still there: nothing was replaced without its version.
    EXPECT_EQ(Read(dst + QStringLiteral("victim.txt")), "first");
}

TEST_F(DataSafetyTest, ALinkPlantedInASynchronisedSourceCarriesNoCopyOutside) {
    Task().TaskAction = TTaskAction::taSynchronize;
    Write(dst, QStringLiteral("sub/victim.txt"), "from the destination", 5);
    ASSERT_EQ(FileSystem::MakeSymLink(outside, src + QStringLiteral("sub")), 0);
    Run();
    ExpectOutsideUntouched();
    EXPECT_TRUE(WarnedAboutLink(src + QStringLiteral("sub")));
    // The link and the folder of the same name each stay as they are.
    EXPECT_TRUE(
        Logged(TLogKind::lkWarning,
               QStringLiteral("\"%1\" is a file and \"%2\" a folder: neither is synchronized over the other.")
                   .arg(src + QStringLiteral("sub"), dst + QStringLiteral("sub"))));
    EXPECT_EQ(Read(dst + QStringLiteral("sub/victim.txt")), "from the destination");
    EXPECT_THAT(Texts(TLogKind::lkError), IsEmpty());
}

// --- failures in the middle of a copy ---------------------------------------------------------------

TEST_F(DataSafetyTest, ASourceRewrittenWhileItIsCopiedIsNotKeptAndIsCopiedAgainNextRun) {
    const QString source = Write(src, QStringLiteral("growing.log"), QByteArray(64 * 1024, 'a'), 1);
    Run();
    Write(src, QStringLiteral("growing.log"), QByteArray(64 * 1024, 'b'), 5);
    // Another program appends to the file while the run copies it.
    TConfinement plan;
    bool appended = false;
    plan.SetFaultHook([&](TConfinement::TOperation operation, const QString& path) {
        if (operation == TConfinement::TOperation::Write && path.endsWith(QLatin1String("growing.log")) &&
            !appended) {
            appended = true;
            int fd = -1;
            if (FileSystem::Open(source, O_WRONLY | O_APPEND, 0, fd) == 0) {
                (void)!::write(fd, "tail", 4);
                ::close(fd);
            }
        }
        return 0;
    });
    {
        const TConfinementScope scope(plan);
        Run();
    }
    ASSERT_TRUE(appended);
    // The previous copy stays, whole; the run says why.
    EXPECT_EQ(Read(dst + QStringLiteral("growing.log")), QByteArray(64 * 1024, 'a'));
    EXPECT_TRUE(Logged(TLogKind::lkWarning,
                       QStringLiteral("\"%1\" changed while it was copied; the copy was discarded and the "
                                      "previous one kept. It will be copied again at the next run.")
                           .arg(source)));
    // The next run copies the file as it is now.
    Run();
    EXPECT_EQ(Read(dst + QStringLiteral("growing.log")), QByteArray(64 * 1024, 'b') + "tail");
}

TEST_F(DataSafetyTest, AFullDiskInTheMiddleOfACopyKeepsThePreviousCopyAndIsRetriedNextRun) {
    Write(src, QStringLiteral("big.bin"), QByteArray(600 * 1024, 'o'), 1);
    Run();
    Write(src, QStringLiteral("big.bin"), QByteArray(600 * 1024, 'n'), 5);
    TConfinement plan;
    int writes = 0;
    plan.SetFaultHook([&](TConfinement::TOperation operation, const QString& path) {
        if (operation != TConfinement::TOperation::Write || !path.startsWith(dst))
            return 0;
        ++writes;
        return writes == 2 ? ENOSPC : writes == 1 ? -1 : 0;  // a short write, then no room
    });
    {
        const TConfinementScope scope(plan);
        Run();
    }
    EXPECT_EQ(Read(dst + QStringLiteral("big.bin")), QByteArray(600 * 1024, 'o'));
    EXPECT_THAT(Texts(TLogKind::lkError), SizeIs(1));
    std::vector<FileSystem::TFolderEntry> entries;
    FileSystem::ListFolder(dst, entries);
    for (const auto& e : entries)
        EXPECT_FALSE(IsTransferTempName(e.name)) << e.name.toStdString();
    Run();
    EXPECT_EQ(Read(dst + QStringLiteral("big.bin")), QByteArray(600 * 1024, 'n'));
}

TEST_F(DataSafetyTest, AFailedPackedStoreIsPackedAgainNextRun) {
    Task().CryptUse = true;
    Write(src, QStringLiteral("secret.txt"), "v1", 1);
    Run();
    ASSERT_THAT(Encryptor(*job).calls, SizeIs(1));
    Write(src, QStringLiteral("secret.txt"), "v2", 9);
    // The encryptor fails this time: the changed file is not stored.
    NewRun();
    job = MakeJob();
    Encryptor(*job).fail = true;
    BackupProcedure(*job);
    // So the next run packs it again instead of skipping it as unchanged.
    Run();
    EXPECT_THAT(Encryptor(*job).calls, SizeIs(1));
    EXPECT_FALSE(
        Logged(TLogKind::lkSkipped,
               QStringLiteral("Skipping unchanged \"%1\".").arg(src + QStringLiteral("secret.txt"))));
}

// --- moves ---------------------------------------------------------------------------------------------

TEST_F(DataSafetyTest, AMoveInterruptedBetweenCopyAndDeleteIsCompletedByTheNextRun) {
    Task().TaskAction = TTaskAction::taMove;
    const QString source = Write(src, QStringLiteral("moved.txt"), "content", 3);
    // What a killed move leaves: the whole copy at the destination, the source still there.
    Write(dst, QStringLiteral("moved.txt"), "content", 3);
    // And a file of the same time and size but other content, which must stay at the source.
    const QString other = Write(src, QStringLiteral("other.txt"), "aaaa", 3);
    Write(dst, QStringLiteral("other.txt"), "bbbb", 3);
    Run();
    EXPECT_FALSE(Exists(source));
    EXPECT_EQ(Read(dst + QStringLiteral("moved.txt")), "content");
    EXPECT_TRUE(Logged(TLogKind::lkFile, QStringLiteral("Source file deleted: %1.").arg(source)));
    EXPECT_EQ(Read(other), "aaaa");
    EXPECT_EQ(Read(dst + QStringLiteral("other.txt")), "bbbb");
    EXPECT_TRUE(Logged(TLogKind::lkWarning,
                       QStringLiteral("\"%1\" is kept: \"%2\" has its time and size but not its content.")
                           .arg(other, dst + QStringLiteral("other.txt"))));
}

}  // namespace
