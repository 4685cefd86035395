/*
 * Runs whole backups and two-way synchronisations of the engine against a local test FTP server
 * whose root is dst, so each test can read the server's files straight from disk. SetUp starts the
 * server, points the task at its folder "/backups/office set" and clears the local destination.
 * Run and Sync then start a fresh run, get a storage from the factory and call the engine's backup
 * or synchronise procedure. Sent counts commands in the FTP log of a run. Stored and OnServer map
 * a path under the server folder to its file in dst, and Restart serves the same tree again with
 * other options.
 */
#include "engine/RunFixture.h"
#include "storage/FtpStorage.h"
#include "storage/FtpTestServer.h"

// Whole backup runs of the engine to an FTP server on 127.0.0.1 that serves dst.

namespace {

class FtpBackupRunTest : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        // dst is made before the server starts, so the root it serves exists; a failed start stops
        // SetUp with the server's own error text.
        FileSystem::MakePath(dst);
        // The FTP storage is registered here, before any Run or Sync asks the factory for a
        // storage.
        RegisterFtpStorage();
        QString error;
        ASSERT_TRUE(server.Start(dst, TFtpTestServer::TOptions(), error)) << error.toStdString();
        server.PointTask(Task(), QStringLiteral("/backups/office set"));
        // PointTask runs first, and the local destination is cleared after it, so the task has no
        // local destination folder set.
        Task().DestLocal.clear();
    }
    void TearDown() override {
        server.Stop();
        RunFixture::TearDown();
    }
    void Run() {
        NewRun();
        Task().ClearPathCaches();
        auto job = std::make_unique<TRunJob>(context);
        // The storage comes from the factory, as for every run of the program.
        job->Storage = CreateStorage(Task(), context);
        // A fatal assertion inside a helper returns only from Run, not from the test. A wrong
        // storage type therefore leaves the backup unrun, and the test's later expectations fail
        // as well.
        ASSERT_NE(dynamic_cast<TFtpStorage*>(job->Storage.get()), nullptr);
        BackupProcedure(*job);
    }
    // Counts FTP log lines that start with the sent-command mark "» " followed by command. The
    // tests read the count per run: 4 STOR after the first backup, then 1 after the unchanged
    // second one.
    int Sent(const QString& command) const {
        int n = 0;
        for (const QString& line : Texts(TLogKind::lkFtp))
            if (line.startsWith(QStringLiteral("» ") + command))
                ++n;
        return n;
    }
    // The server folder "/backups/office set" is dst + "backups/office set/" on disk, so
    // "doc/plan.txt" gives the stored copy to read directly.
    QString Stored(const QString& relative) const {
        return dst + QStringLiteral("backups/office set/") + relative;
    }

    // Lives from SetUp to TearDown; Restart in the sync fixture stops it and starts it again with
    // new options.
    TFtpTestServer server;
};

}  // namespace

TEST_F(FtpBackupRunTest, FirstRunStoresTheTreeAndAnUnchangedSecondRunSendsNothing) {
    Write(src, "letter.txt", "dear ann", 1);
    Write(src, "photos/2020 summer/beach 1.jpg", "JPEG", 2);
    // The three names cover a space, nested folders, a leading '-' and non-ASCII letters, and each
    // must come through the FTP paths intact.
    Write(src, "-notes/ä ö.md", "# notes", 3);
    Run();
    EXPECT_FALSE(context.stop);
    EXPECT_EQ(context.Count(TLogKind::lkError), 0);
    EXPECT_EQ(Read(Stored("letter.txt")), QByteArray("dear ann"));
    EXPECT_EQ(Read(Stored("photos/2020 summer/beach 1.jpg")), QByteArray("JPEG"));
    EXPECT_EQ(Read(Stored("-notes/ä ö.md")), QByteArray("# notes"));
    EXPECT_TRUE(Exists(Stored(Task().IndexFileName())));
    EXPECT_TRUE(Logged(TLogKind::lkSummary, QStringLiteral("Index file saved (3 records).")));
    EXPECT_EQ(Sent(QStringLiteral("STOR")), 4);  // three files and the index
    // A single USER shows that the whole run logged in once.
    EXPECT_EQ(Sent(QStringLiteral("USER")), 1);

    Run();
    EXPECT_TRUE(Logged(TLogKind::lkSummary, QStringLiteral("Index file loaded (3 records).")));
    // All three files are found in the loaded index and skipped, so no file is logged as copied.
    EXPECT_EQ(context.Count(TLogKind::lkSkipped), 3);
    EXPECT_EQ(context.Count(TLogKind::lkFile), 0);
    // Only the index goes up again.
    EXPECT_EQ(Sent(QStringLiteral("STOR")), 1);
    EXPECT_EQ(context.Count(TLogKind::lkError) + context.Count(TLogKind::lkWarning), 0);
}

TEST_F(FtpBackupRunTest, ChangedFilesLeaveVersionsAndVanishedFilesLeaveObsoleteCopiesOnTheServer) {
    // Versions and obsolete copies stay in the file's own server folder, named like "plan (Version
    // ..." and "old (Obsolete ...", which the listing below counts.
    Task().VersionsKeepType = TVersionsKeepKind::vkSameFolder;
    Task().DeleteKind = TDeleteKind::adkMoveSameFolder;
    const QString changed = Write(src, "doc/plan.txt", "plan A", 1);
    const QString vanished = Write(src, "doc/old.txt", "old", 1);
    Write(src, "doc/same.txt", "same", 1);
    Run();
    ASSERT_EQ(context.Count(TLogKind::lkError), 0);

    // Minute 9 against minute 1 makes plan.txt differ from its indexed copy, so the second run
    // replaces it and keeps "plan A" as one version.
    Write(src, "doc/plan.txt", "plan B", 9);
    FileSystem::RemoveFile(vanished);
    Run();
    EXPECT_EQ(context.Count(TLogKind::lkError), 0);
    EXPECT_EQ(Read(Stored("doc/plan.txt")), QByteArray("plan B"));
    EXPECT_EQ(Read(Stored("doc/same.txt")), QByteArray("same"));
    EXPECT_FALSE(Exists(Stored("doc/old.txt")));
    std::vector<FileSystem::TFolderEntry> entries;
    ASSERT_EQ(FileSystem::ListFolder(Stored("doc"), entries), 0);
    int versions = 0;
    int obsolete = 0;
    for (const FileSystem::TFolderEntry& entry : entries) {
        if (entry.name.startsWith(QStringLiteral("plan (Version "))) {
            ++versions;
            EXPECT_EQ(Read(Stored("doc/") + entry.name), QByteArray("plan A"));
        }
        if (entry.name.startsWith(QStringLiteral("old (Obsolete "))) {
            ++obsolete;
            EXPECT_EQ(Read(Stored("doc/") + entry.name), QByteArray("old"));
        }
    }
    EXPECT_EQ(versions, 1);
    EXPECT_EQ(obsolete, 1);
    // Two records remain, plan.txt and same.txt; old.txt leaves the index once its copy is moved
    // aside.
    EXPECT_TRUE(Logged(TLogKind::lkSummary, QStringLiteral("Index file saved (2 records).")));
    (void)changed;
}

TEST_F(FtpBackupRunTest, UnreachableServerEndsTheRunWithoutTouchingAnything) {
    Write(src, "a.txt", "a", 1);
    // Stopping the server before the run leaves nothing listening on its port.
    server.Stop();
    Task().DestFTP_ReconnectRetries = 2;
    Run();
    EXPECT_TRUE(context.stop);
    EXPECT_TRUE(
        Logged(TLogKind::lkError, QStringLiteral("Can't connect to 127.0.0.1. Retry attempts remained: 0.")));
    EXPECT_FALSE(Exists(Stored("a.txt")));
}

// --- Synchronisation with a server ---------------------------------------------------------------------

namespace {

// Two-way runs between src and the folder "/backups/office set" of the server (dst/backups/office set).
class FtpSyncRunTest : public FtpBackupRunTest {
protected:
    void SetUp() override {
        FtpBackupRunTest::SetUp();
        Task().TaskAction = TTaskAction::taSynchronize;
        // The deletion tests start from adkDelete; the archive test switches to adkMoveArcFolder.
        Task().DeleteKind = TDeleteKind::adkDelete;
    }
    // Same steps as Run, but it calls SynchronizeProcedure and does not check the storage's type.
    void Sync() {
        NewRun();
        Task().ClearPathCaches();
        auto job = std::make_unique<TRunJob>(context);
        job->Storage = CreateStorage(Task(), context);
        SynchronizeProcedure(*job);
    }
    // Serves dst again with other options (a new port).
    void Restart(const TFtpTestServer::TOptions& options) {
        server.Stop();
        QString error;
        ASSERT_TRUE(server.Start(dst, options, error)) << error.toStdString();
        // The task is pointed again after Start so that its settings match the restarted server.
        server.PointTask(Task(), QStringLiteral("/backups/office set"));
    }
    QString OnServer(const QString& relative, const QByteArray& content, int minute) {
        // Writes straight into the server's tree on disk, taking the same minute argument as Write
        // at the source, so times on the two sides can be compared.
        return Write(Stored(QString()), relative, content, minute);
    }
    static qint64 Seconds(const QString& path) {
        FileSystem::TFileStatus status;
        // Gives the modification time in whole seconds, or -1 when the status call fails.
        return FileSystem::Status(path, status) == 0 ? status.modificationTime.tv_sec : -1;
    }
    // The names in a local folder that hold text.
    static QStringList NamesWith(const QString& folder, const QString& text) {
        std::vector<FileSystem::TFolderEntry> entries;
        FileSystem::ListFolder(folder, entries);
        QStringList names;
        for (const FileSystem::TFolderEntry& entry : entries)
            if (entry.name.contains(text))
                names.push_back(entry.name);
        return names;
    }
    // The paths the source index file of the last run holds.
    QStringList SourceIndexPaths() const {
        // The index holds full source paths, so tests compare its entries with src + name.
        TIndexList list;
        LoadIndexFile(src + context.task.IndexFileName(), list);
        QStringList paths;
        for (const TIndexFileItem& item : list)
            paths.push_back(item.Path);
        return paths;
    }
    int Errors() const { return context.Count(TLogKind::lkError); }
};

}  // namespace

TEST_F(FtpSyncRunTest, ServerFilesComeToTheSourceAndAnUnchangedSecondRunMovesNothing) {
    Write(src, "letter.txt", "dear ann", 1);
    const QString remote = OnServer("on the server.txt", "remote", 2);
    const QString deep = OnServer("deep/er/note.md", "# deep", 3);
    // Not files of the task: an upload that was cut off, a kept version, the index file's name.
    OnServer(".~letter.txt.tnx-part", "torn", 4);
    OnServer("deep/note (Version 2020-01-01 10-00-00).md", "old", 4);
    Sync();
    EXPECT_FALSE(context.stop);
    EXPECT_EQ(Errors(), 0);
    EXPECT_EQ(Read(Stored("letter.txt")), QByteArray("dear ann"));
    EXPECT_EQ(Read(src + "on the server.txt"), QByteArray("remote"));
    EXPECT_EQ(Read(src + "deep/er/note.md"), QByteArray("# deep"));
    // The copies have the server's times.
    EXPECT_EQ(Seconds(src + "on the server.txt"), Seconds(remote));
    EXPECT_EQ(Seconds(src + "deep/er/note.md"), Seconds(deep));
    EXPECT_FALSE(Exists(src + ".~letter.txt.tnx-part"));
    EXPECT_FALSE(Exists(src + "deep/note (Version 2020-01-01 10-00-00).md"));
    // The source index records the local file and both downloaded files, and none of the names the
    // run passed over.
    EXPECT_THAT(SourceIndexPaths(),
                ::testing::UnorderedElementsAre(src + "letter.txt", src + "on the server.txt",
                                                src + "deep/er/note.md"));
    // The warning of a one-way run must be absent, which shows that the backward pass ran.
    EXPECT_FALSE(Logged(TLogKind::lkWarning,
                        QStringLiteral("Only source --> server was synchronized: files on the server are not "
                                       "brought back to the source, and no source file is treated as "
                                       "obsolete.")));

    Sync();
    EXPECT_EQ(Errors() + context.Count(TLogKind::lkWarning), 0);
    // No lkFile records means nothing was copied either way; with three files the skips come to 3
    // × 2 = 6.
    EXPECT_EQ(context.Count(TLogKind::lkFile), 0);
    // One skip record per file and pass; only the server's index goes up, only it comes down.
    EXPECT_EQ(context.Count(TLogKind::lkSkipped), 6);
    EXPECT_EQ(Sent(QStringLiteral("STOR")), 1);
    EXPECT_EQ(Sent(QStringLiteral("RETR")), 1);
}

TEST_F(FtpSyncRunTest, AChangeOnOneSideTravelsAndChangesOnBothSidesKeepBoth) {
    Write(src, "plan.txt", "plan A", 1);
    Write(src, "both/server wins.txt", "first", 1);
    Write(src, "both/source wins.txt", "first", 1);
    Sync();
    ASSERT_EQ(Errors(), 0);

    // plan.txt changed only on the server (minute 5 against the synced minute 1), so it travels to
    // the source.
    OnServer("plan.txt", "plan B from the server", 5);
    // Both sides now differ from the index: "server wins" is newer on the server (20 against 10),
    // and "source wins" is newer at the source (20 against 10).
    Write(src, "both/server wins.txt", "source edit", 10);
    OnServer("both/server wins.txt", "server edit", 20);
    Write(src, "both/source wins.txt", "source edit", 20);
    OnServer("both/source wins.txt", "server edit", 10);
    Sync();
    EXPECT_EQ(Errors(), 0);
    EXPECT_EQ(Read(src + "plan.txt"), QByteArray("plan B from the server"));
    EXPECT_EQ(Read(Stored("plan.txt")), QByteArray("plan B from the server"));
    // The newer edit keeps the name on both sides; the other is kept beside it where it was made.
    EXPECT_EQ(Read(src + "both/server wins.txt"), QByteArray("server edit"));
    EXPECT_EQ(Read(Stored("both/server wins.txt")), QByteArray("server edit"));
    const QStringList keptHere = NamesWith(src + "both", QStringLiteral("server wins (Conflict "));
    ASSERT_EQ(keptHere.size(), 1);
    EXPECT_EQ(Read(src + "both/" + keptHere[0]), QByteArray("source edit"));
    EXPECT_EQ(Read(src + "both/source wins.txt"), QByteArray("source edit"));
    EXPECT_EQ(Read(Stored("both/source wins.txt")), QByteArray("source edit"));
    const QStringList keptThere = NamesWith(Stored("both"), QStringLiteral("source wins (Conflict "));
    ASSERT_EQ(keptThere.size(), 1);
    EXPECT_EQ(Read(Stored("both/") + keptThere[0]), QByteArray("server edit"));
    // One warning for each of the two conflicts.
    EXPECT_EQ(context.Count(TLogKind::lkWarning), 2);

    // Settled: the next run moves nothing, and the conflict copies stay where they are.
    Sync();
    EXPECT_EQ(Errors() + context.Count(TLogKind::lkWarning) + context.Count(TLogKind::lkFile), 0);
    EXPECT_TRUE(NamesWith(Stored("both"), QStringLiteral("server wins (Conflict ")).isEmpty());
    EXPECT_TRUE(NamesWith(src + "both", QStringLiteral("source wins (Conflict ")).isEmpty());
}

TEST_F(FtpSyncRunTest, DeletionsTravelBothWaysButAnEditWinsOverADeletion) {
    for (const char* name : {"gone here.txt", "gone there.txt", "edited there.txt", "edited here.txt"})
        Write(src, QString::fromUtf8(name), "first", 1);
    Sync();
    ASSERT_EQ(Errors(), 0);

    // Against one synced state, each side deletes one file, and twice one side deletes what the
    // other side rewrites at minute 9.
    FileSystem::RemoveFile(src + "gone here.txt");
    FileSystem::RemoveFile(Stored("gone there.txt"));
    FileSystem::RemoveFile(src + "edited there.txt");
    OnServer("edited there.txt", "edited on the server", 9);
    FileSystem::RemoveFile(Stored("edited here.txt"));
    Write(src, "edited here.txt", "edited at the source", 9);
    Sync();
    EXPECT_EQ(Errors(), 0);
    EXPECT_FALSE(Exists(Stored("gone here.txt")));
    EXPECT_FALSE(Exists(src + "gone there.txt"));
    EXPECT_EQ(Read(src + "edited there.txt"), QByteArray("edited on the server"));
    EXPECT_EQ(Read(Stored("edited here.txt")), QByteArray("edited at the source"));
    // The warning names the server path, because the edit that keeps the file was made on the
    // server.
    EXPECT_TRUE(
        Logged(TLogKind::lkWarning,
               QStringLiteral("\"/backups/office set/edited there.txt\" was deleted on the other side "
                              "but changed here since the last synchronization: it is kept.")));
    // Only the two edited files stay recorded; the two plain deletions leave the index.
    EXPECT_THAT(SourceIndexPaths(),
                ::testing::UnorderedElementsAre(src + "edited there.txt", src + "edited here.txt"));
}

// The archive folder of a server's task is a folder on the server: obsolete copies of source files stay
// beside them, never in a local folder of that name.
TEST_F(FtpSyncRunTest, ObsoleteCopiesGoToTheServersArchiveFolderOrBesideTheSourceFile) {
    const QString archive = home.Path() + QStringLiteral("archive");
    Task().DeleteKind = TDeleteKind::adkMoveArcFolder;
    Task().ArchiveFolder = archive;
    Write(src, "doc/gone here.txt", "here", 1);
    Write(src, "doc/gone there.txt", "there", 1);
    Sync();
    ASSERT_EQ(Errors(), 0);
    FileSystem::RemoveFile(src + "doc/gone here.txt");
    FileSystem::RemoveFile(Stored("doc/gone there.txt"));
    Sync();
    EXPECT_EQ(Errors(), 0);
    // No local folder is made at the archive path.
    EXPECT_FALSE(Exists(archive));
    EXPECT_FALSE(Exists(src + "doc/gone there.txt"));
    // The file deleted on the server has its source copy moved aside in its own source folder as
    // "gone there (Obsolete ...".
    const QStringList beside = NamesWith(src + "doc", QStringLiteral("gone there (Obsolete "));
    ASSERT_EQ(beside.size(), 1);
    EXPECT_EQ(Read(src + "doc/" + beside[0]), QByteArray("there"));
    EXPECT_FALSE(Exists(Stored("doc/gone here.txt")));
    // dst ends with '/', so archive.mid(1) drops the path's leading '/' to find the server's
    // archive folder on disk.
    const QStringList archived = NamesWith(dst + archive.mid(1), QStringLiteral("gone here (Obsolete "));
    ASSERT_EQ(archived.size(), 1);
    EXPECT_EQ(Read(dst + archive.mid(1) + QLatin1Char('/') + archived[0]), QByteArray("here"));
}

TEST_F(FtpSyncRunTest, ADownloadCutInTheMiddleLeavesNothingUnderTheNameAndRecordsNothing) {
    const QByteArray big(300000, 'x');
    Write(src, "kept.txt", "local", 1);
    Sync();
    ASSERT_EQ(Errors(), 0);
    OnServer("new.bin", big, 2);
    OnServer("kept.txt", big, 3);  // changed on the server only
    TFtpTestServer::TOptions cutting;
    // The server drops a download after 100000 of the 300000 bytes, so both transfers from the
    // server fail part-way.
    cutting.DropSendAfter = 100000;
    Restart(cutting);
    Sync();
    EXPECT_GT(Errors(), 0);
    EXPECT_FALSE(Exists(src + "new.bin"));
    // kept.txt keeps its local content, not a cut copy, and no name holding ".part" is left in
    // src.
    EXPECT_EQ(Read(src + "kept.txt"), QByteArray("local"));
    EXPECT_TRUE(NamesWith(src, QStringLiteral(".part")).isEmpty());
    EXPECT_FALSE(SourceIndexPaths().contains(src + "new.bin"));

    // Nothing was recorded, so the next run fetches both.
    Restart(TFtpTestServer::TOptions());
    Sync();
    EXPECT_EQ(Errors(), 0);
    EXPECT_EQ(Read(src + "new.bin"), big);
    EXPECT_EQ(Read(src + "kept.txt"), big);
}

TEST_F(FtpSyncRunTest, WithoutTimesFromTheServerTheIndexTellsWhatChanged) {
    TFtpTestServer::TOptions timeless;
    // With no machine listing and no time command, the client gets no modification times for the
    // server's files.
    timeless.NoMachineListing = true;
    timeless.NoTimeCommand = true;
    Restart(timeless);
    Write(src, "mine.txt", "mine", 1);
    OnServer("theirs.txt", "theirs", 2);
    Sync();
    EXPECT_EQ(Errors(), 0);
    EXPECT_EQ(Read(src + "theirs.txt"), QByteArray("theirs"));
    EXPECT_EQ(Read(Stored("mine.txt")), QByteArray("mine"));
    // The warning goes on with a file name, so only its start is matched.
    bool said = false;
    for (const QString& text : Texts(TLogKind::lkWarning))
        said = said || text.startsWith(QStringLiteral("The server gives no modification time for "));
    EXPECT_TRUE(said);

    // The server's files count as the index recorded them: nothing travels again.
    Sync();
    EXPECT_EQ(Errors(), 0);
    EXPECT_EQ(context.Count(TLogKind::lkFile), 0);
    EXPECT_EQ(Sent(QStringLiteral("STOR")), 1);  // the index
    // A change at the source still goes up.
    Write(src, "mine.txt", "mine, edited", 9);
    Sync();
    EXPECT_EQ(Read(Stored("mine.txt")), QByteArray("mine, edited"));
}

TEST_F(FtpSyncRunTest, WithoutMachineListingsTheTimesComeFromMdtm) {
    TFtpTestServer::TOptions longListing;
    // Only the machine listing is turned off, so times must be asked for each file; a nonzero MDTM
    // count shows that this happened.
    longListing.NoMachineListing = true;
    Restart(longListing);
    Write(src, "doc.txt", "first", 1);
    Sync();
    ASSERT_EQ(Errors(), 0);
    OnServer("doc.txt", "changed on the server", 7);
    Sync();
    // No warnings are expected, unlike the timeless test, since each file still has a time.
    EXPECT_EQ(Errors() + context.Count(TLogKind::lkWarning), 0);
    EXPECT_EQ(Read(src + "doc.txt"), QByteArray("changed on the server"));
    EXPECT_GT(Sent(QStringLiteral("MDTM")), 0);
}

// The backward pass of a server's task lists the server; it never walks a local folder in the server's
// place (the local destination folder of such a task is none of its folders; empty, it was "/").
TEST_F(FtpSyncRunTest, TheBackwardPassListsTheServerNeverALocalFolder) {
    const QString decoy = home.Path() + QStringLiteral("decoy/");
    Write(decoy, "not the server's.txt", "local", 1);
    // decoy is a local folder with a file in it; setting it as DestLocal checks that the backward
    // pass ignores it.
    Task().DestLocal = decoy;
    Write(src, "letter.txt", "dear ann", 1);
    OnServer("on the server.txt", "remote", 2);
    // A link planted at the source where a server folder comes back leads nowhere.
    const QString outside = home.Path() + QStringLiteral("outside/");
    FileSystem::MakePath(outside);
    // src/linked is a symbolic link to outside, and the server has a folder of the same name
    // holding payload.txt.
    ASSERT_EQ(FileSystem::MakeSymLink(outside, src + "linked"), 0);
    OnServer("linked/payload.txt", "payload", 3);
    Sync();
    EXPECT_FALSE(context.stop);
    EXPECT_EQ(Errors(), 0);
    EXPECT_EQ(Read(Stored("letter.txt")), QByteArray("dear ann"));
    EXPECT_EQ(Read(src + "on the server.txt"), QByteArray("remote"));
    EXPECT_FALSE(Exists(src + "not the server's.txt"));
    EXPECT_FALSE(Exists(decoy + "letter.txt"));
    // payload.txt neither appears in outside through the link nor leaves the server.
    EXPECT_FALSE(Exists(outside + "payload.txt"));
    EXPECT_EQ(Read(Stored("linked/payload.txt")), QByteArray("payload"));
}
