/*
 * Runs BackupProcedure and its dial-up step end to end on real folders through RunFixture, then
 * checks the destination files, the log records and the run context. Each test sets up the task
 * through Task(), writes source files and calls Run. Run starts a new run and builds a fresh job
 * before the procedure runs. Several tests call Run more than once, so later runs find the index
 * and destination left by earlier ones. SingleArchiveTest adds packing of the whole list into one
 * archive, and DialUpStepTest plugs a fake dial-up service into the job.
 */
#include "RunFixture.h"
#include "model/TaskPaths.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

// Builds the final summary text that LastSummary is compared with. For example, Totals(3, 3, 8, 0,
// 0) means three folders and three files of 3 + 4 + 1 bytes, with no errors or warnings.
QString Totals(int folders, int files, qint64 bytes, int errors, int warnings) {
    return QStringLiteral("Log summary: %1 folders; %2 files, %3 bytes, %4 errors, %5 warnings.")
        .arg(folders)
        .arg(files)
        .arg(bytes)
        .arg(errors)
        .arg(warnings);
}

class BackupProcedureTest : public RunFixture {
protected:
    // One run of the procedure on a fresh job (prepare may adjust the job first).
    void Run(const std::function<void(TRunJob&)>& prepare = {}) {
        // NewRun starts each run with a fresh log: CopyRecords is 3 after the first run and 0
        // after the second, so the log texts only ever hold the last run.
        NewRun();
        // A new job each time, so the fakes start with no recorded calls; for example,
        // Compressor(*job).single is empty on the second, unchanged run.
        job = MakeJob();
        if (prepare)
            prepare(*job);
        BackupProcedure(*job);
    }
    // Three files on three folder levels (root, sub, sub/deep) holding 3 + 4 + 1 = 8 bytes, which
    // is where Totals(3, 3, 8, 0, 0) comes from.
    void ThreeFiles() {
        Write(src, QStringLiteral("a.txt"), "aaa");
        Write(src, QStringLiteral("sub/b.txt"), "bbbb");
        Write(src, QStringLiteral("sub/deep/c.txt"), "c");
    }
    // The index is kept in the destination root as TASKA1.idx, the same name
    // TheTasksIndexFileNameIsNeverCopiedFromTheSource plants in the source.
    QString IndexFile() const { return dst + QStringLiteral("TASKA1.idx"); }
    // Counts the file records that start with Copying, that is, the files actually copied; skipped
    // files go to lkSkipped instead.
    int CopyRecords() const {
        const std::vector<QString> files = Texts(TLogKind::lkFile);
        return static_cast<int>(std::count_if(files.begin(), files.end(), [](const QString& t) {
            return t.startsWith(QStringLiteral("Copying \""));
        }));
    }

    // Kept after Run so tests can inspect the fakes of the last job through Compressor(*job) and
    // Encryptor(*job).
    std::unique_ptr<TRunJob> job;
};

TEST_F(BackupProcedureTest, CopiesTheTreeAndSkipsUnchangedFilesOnTheNextRun) {
    ThreeFiles();
    Run();
    EXPECT_EQ(Read(dst + QStringLiteral("a.txt")), "aaa");
    EXPECT_EQ(Read(dst + QStringLiteral("sub/b.txt")), "bbbb");
    EXPECT_EQ(Read(dst + QStringLiteral("sub/deep/c.txt")), "c");
    // First run: there is no index yet, so every file is copied and the index is saved with one
    // record per file.
    EXPECT_TRUE(Logged(TLogKind::lkSummary, QStringLiteral("Index file not found or can't be loaded.")));
    EXPECT_TRUE(Logged(TLogKind::lkSummary, QStringLiteral("Index file saved (3 records).")));
    EXPECT_EQ(CopyRecords(), 3);
    EXPECT_EQ(LastSummary(), Totals(3, 3, 8, 0, 0));
    EXPECT_TRUE(Exists(IndexFile()));
    EXPECT_FALSE(context.stop);
    ASSERT_FALSE(context.progress.empty());
    EXPECT_EQ(context.progress.front().status, QStringLiteral("Copying"));

    Run();
    EXPECT_TRUE(Logged(TLogKind::lkSummary, QStringLiteral("Index file loaded (3 records).")));
    EXPECT_THAT(
        Texts(TLogKind::lkSkipped),
        testing::UnorderedElementsAre(QStringLiteral("Skipping unchanged \"%1a.txt\".").arg(src),
                                      QStringLiteral("Skipping unchanged \"%1sub/b.txt\".").arg(src),
                                      QStringLiteral("Skipping unchanged \"%1sub/deep/c.txt\".").arg(src)));
    EXPECT_EQ(CopyRecords(), 0);
    // Skipped files are counted like copied ones.
    EXPECT_EQ(LastSummary(), Totals(3, 3, 8, 0, 0));

    // After a.txt changes, only it is copied again, and the other two files stay skipped, hence
    // two lkSkipped records.
    Write(src, QStringLiteral("a.txt"), "changed", 10);
    Run();
    EXPECT_EQ(Read(dst + QStringLiteral("a.txt")), "changed");
    EXPECT_THAT(Texts(TLogKind::lkSkipped), SizeIs(2));
}

TEST_F(BackupProcedureTest, MoveMovesTheFilesAndKeepsNoIndex) {
    // A move deletes the source files it stored but leaves their folders, and it neither loads nor
    // saves an index, so no summary record starts with Index file.
    Task().TaskAction = TTaskAction::taMove;
    ThreeFiles();
    Run();
    EXPECT_EQ(Read(dst + QStringLiteral("sub/deep/c.txt")), "c");
    EXPECT_EQ(Read(dst + QStringLiteral("a.txt")), "aaa");
    EXPECT_FALSE(Exists(src + QStringLiteral("a.txt")));
    EXPECT_FALSE(Exists(src + QStringLiteral("sub/deep/c.txt")));
    // Folders stay.
    EXPECT_TRUE(Exists(src + QStringLiteral("sub/deep")));
    EXPECT_FALSE(Exists(IndexFile()));
    for (const QString& text : Texts(TLogKind::lkSummary))
        EXPECT_FALSE(text.startsWith(QStringLiteral("Index file"))) << text.toStdString();
    EXPECT_EQ(LastSummary(), Totals(3, 3, 8, 0, 0));
}

TEST_F(BackupProcedureTest, NothingToDoIsAWarningAndTheRunStillEndsProperly) {
    // With no filters no file is selected. That gives exactly one warning, the index is still
    // saved with 0 records, and the totals count the warning.
    Task().Filters.clear();
    Write(src, QStringLiteral("a.txt"), "a");
    Run();
    EXPECT_THAT(
        Texts(TLogKind::lkWarning),
        ElementsAre(QStringLiteral("Source files list is empty (check \"Task Properties -> File Filters\" "
                                   "settings). Nothing to do!")));
    EXPECT_TRUE(Logged(TLogKind::lkSummary, QStringLiteral("Index file saved (0 records).")));
    EXPECT_EQ(LastSummary(), Totals(0, 0, 0, 0, 1));
    EXPECT_FALSE(Exists(dst + QStringLiteral("a.txt")));
}

TEST_F(BackupProcedureTest, StopDuringTheScanSkipsIndexSaveObsoleteFilesAndTotals) {
    Task().DeleteKind = TDeleteKind::adkDelete;
    ThreeFiles();
    Run();
    ASSERT_TRUE(Exists(dst + QStringLiteral("sub/deep/c.txt")));
    // Removing c.txt from the source makes its copy obsolete, which adkDelete would remove in a
    // full run.
    FileSystem::RemoveFile(src + QStringLiteral("sub/deep/c.txt"));
    // The index as the previous run left it, kept to show that the stopped run does not overwrite
    // it.
    const QByteArray indexBefore = Read(IndexFile());
    Write(src, QStringLiteral("a.txt"), "changed", 10);

    // The stop comes once the first file (a.txt, the only file of the root) has been handled.
    const qint64 bytesBefore = context.progressBytes;
    // Sets stop on the first stop check after a.txt's bytes are counted, so the run ends after one
    // file; the int argument is ignored.
    context.onStopCheck = [this, bytesBefore](int) {
        if (context.progressBytes > bytesBefore)
            context.stop = true;
    };
    Run();
    context.onStopCheck = nullptr;
    EXPECT_TRUE(context.stop);
    EXPECT_EQ(Read(dst + QStringLiteral("a.txt")), "changed");
    // No obsolete processing: the copy of the removed file stays; the index file is the previous one.
    EXPECT_TRUE(Exists(dst + QStringLiteral("sub/deep/c.txt")));
    EXPECT_EQ(Read(IndexFile()), indexBefore);
    for (const QString& text : Texts(TLogKind::lkSummary)) {
        EXPECT_FALSE(text.startsWith(QStringLiteral("Index file saved"))) << text.toStdString();
        EXPECT_FALSE(text.startsWith(QStringLiteral("Log summary"))) << text.toStdString();
    }
}

TEST_F(BackupProcedureTest, MalformedFilterMaskEndsTheRunAsAbortedWithAnErrorRecord) {
    TTaskFilterItem bad = MakeIncludeAllFilter();
    // The second mask of the semicolon list has an unclosed bracket. The only error record quotes
    // it, and the run ends stopped, with no index and no totals.
    bad.fnWildcard = QStringLiteral("*.txt;[abc");
    Task().Filters = {bad};
    Write(src, QStringLiteral("a.txt"), "a");
    Run();
    ASSERT_THAT(Texts(TLogKind::lkError), SizeIs(1));
    EXPECT_TRUE(Texts(TLogKind::lkError)[0].contains(QStringLiteral("[abc")))
        << Texts(TLogKind::lkError)[0].toStdString();
    EXPECT_TRUE(context.stop);
    EXPECT_FALSE(Exists(IndexFile()));
    EXPECT_FALSE(LastSummary().startsWith(QStringLiteral("Log summary")));
}

TEST_F(BackupProcedureTest, MissingSourceFolderIsReportedAndNeverEmptiesTheBackup) {
    Task().DeleteKind = TDeleteKind::adkDelete;
    ThreeFiles();
    Run();
    // Control: a file removed from a readable source is an obsolete copy and goes.
    FileSystem::RemoveFile(src + QStringLiteral("sub/b.txt"));
    Run();
    EXPECT_FALSE(Exists(dst + QStringLiteral("sub/b.txt")));
    ASSERT_TRUE(Exists(dst + QStringLiteral("a.txt")));

    // The source volume is gone: nothing at the destination may be taken for deleted, and the run
    // stops before it touches anything.
    ASSERT_EQ(FileSystem::Rename(src, home.Path() + QStringLiteral("unmounted")), 0);
    Run();
    EXPECT_TRUE(Exists(dst + QStringLiteral("a.txt")));
    EXPECT_TRUE(Exists(dst + QStringLiteral("sub/deep/c.txt")));
    EXPECT_TRUE(context.stop);
    EXPECT_THAT(Texts(TLogKind::lkWarning), IsEmpty());
    ASSERT_THAT(Texts(TLogKind::lkError), SizeIs(1));
    EXPECT_TRUE(
        Texts(TLogKind::lkError)[0].startsWith(QStringLiteral("The folder \"%1\" is missing").arg(src)));
    EXPECT_FALSE(LastSummary().startsWith(QStringLiteral("Log summary")));
}

TEST_F(BackupProcedureTest, TheTasksIndexFileNameIsNeverCopiedFromTheSource) {
    Write(src, QStringLiteral("TASKA1.idx"), "not an index");
    Write(src, QStringLiteral("sub/TASKA1.idx"), "not an index either");
    Write(src, QStringLiteral("sub/x.txt"), "x");
    Run();
    // The destination index is a real index, starting with IndexFileStart, not the source file of
    // the same name. The copy in sub is left out too, so the totals count only x.txt, one byte.
    EXPECT_TRUE(Read(IndexFile()).startsWith("IndexFileStart"));
    EXPECT_FALSE(Exists(dst + QStringLiteral("sub/TASKA1.idx")));
    EXPECT_EQ(LastSummary(), Totals(1, 1, 1, 0, 0));
}

TEST_F(BackupProcedureTest, AFileBelongsToTheSourceFolderItLiesIn) {
    const QString a = home.Path() + QStringLiteral("A/");
    const QString ab = home.Path() + QStringLiteral("AB/");
    Task().SourceFolders.clear();
    AddSource(a);
    AddSource(ab);
    Task().KeepStructureFromRoot = true;
    Write(a, QStringLiteral("y.txt"), "from A");
    Write(ab, QStringLiteral("x.txt"), "from AB");
    Run();
    // Each source keeps its own place below the destination root.
    EXPECT_EQ(Read(dst + StripRoot(ab) + QStringLiteral("x.txt")), "from AB");
    EXPECT_EQ(Read(dst + StripRoot(a) + QStringLiteral("y.txt")), "from A");
    // A and AB share a prefix. x.txt of AB must not be placed as B/x.txt under A's place, which is
    // what matching AB as lying inside A would produce.
    EXPECT_FALSE(Exists(dst + StripRoot(a) + QStringLiteral("B/x.txt")));
    // Two folders and two files of 6 + 7 = 13 bytes.
    EXPECT_EQ(LastSummary(), Totals(2, 2, 13, 0, 0));
}

// --- one archive for the run ---------------------------------------------------------------------

class SingleArchiveTest : public BackupProcedureTest {
protected:
    void SetUp() override {
        BackupProcedureTest::SetUp();
        Task().CompressUse = true;
        Task().CompressSeparate = false;
        Task().CompressFilename = QStringLiteral("backup.zip");
        Write(src, QStringLiteral("a.txt"), "aa");
        Write(src, QStringLiteral("sub/b.txt"), "bbb");
    }
    // The names left in the temporary folder, where the archive is built; tests expect it to be
    // empty after a run.
    QStringList TempFiles() const {
        std::vector<FileSystem::TFolderEntry> entries;
        FileSystem::ListFolder(tmp, entries);
        QStringList names;
        for (const auto& e : entries)
            names << e.name;
        return names;
    }
};

TEST_F(SingleArchiveTest, PacksTheListIntoOneArchiveAndMakesOnlyTheRoot) {
    Run();
    ASSERT_THAT(Compressor(*job).lists, SizeIs(1));
    EXPECT_THAT(Compressor(*job).lists[0], testing::UnorderedElementsAre(src + QStringLiteral("a.txt"),
                                                                         src + QStringLiteral("sub/b.txt")));
    EXPECT_EQ(Compressor(*job).archives[0], tmp + QStringLiteral("backup.zip"));
    // The stored archive begins with the fake compressor's ZIPLIST: output. Only the destination
    // root is created, with no sub folder and no loose copies.
    EXPECT_TRUE(Read(dst + QStringLiteral("backup.zip")).startsWith("ZIPLIST:"));
    EXPECT_TRUE(FileSystem::IsFolder(dst));
    EXPECT_FALSE(Exists(dst + QStringLiteral("sub")));
    EXPECT_FALSE(Exists(dst + QStringLiteral("a.txt")));
    EXPECT_TRUE(Logged(TLogKind::lkSummary, QStringLiteral("Preparing file list...")));
    EXPECT_TRUE(Logged(TLogKind::lkSummary, QStringLiteral("File list done (2 files, 2 folders, 5 bytes)!")));
    EXPECT_THAT(TempFiles(), IsEmpty());
    EXPECT_EQ(LastSummary(), Totals(2, 2, 5, 0, 0));
}

TEST_F(SingleArchiveTest, EncryptedMoveStoresTheEncryptedArchiveAndDeletesTheSources) {
    Task().TaskAction = TTaskAction::taMove;
    Task().CryptUse = true;
    Run();
    ASSERT_THAT(Encryptor(*job).calls, SizeIs(1));
    EXPECT_EQ(Encryptor(*job).calls[0].source, tmp + QStringLiteral("backup.zip"));
    EXPECT_EQ(Encryptor(*job).calls[0].target, tmp + QStringLiteral("backup.zip.enc"));
    // The stored name drops the .zip part and becomes backup.enc, even though the temporary
    // encrypted file is backup.zip.enc.
    EXPECT_EQ(Read(dst + QStringLiteral("backup.enc")), "ENC");
    EXPECT_FALSE(Exists(dst + QStringLiteral("backup.zip")));
    EXPECT_FALSE(Exists(src + QStringLiteral("a.txt")));
    EXPECT_FALSE(Exists(src + QStringLiteral("sub/b.txt")));
    EXPECT_TRUE(Exists(src + QStringLiteral("sub")));
    EXPECT_TRUE(Logged(TLogKind::lkSummary, QStringLiteral("Deleting Source files...")));
    EXPECT_TRUE(Logged(TLogKind::lkFile, QStringLiteral("Source file deleted: %1a.txt.").arg(src)));
    EXPECT_TRUE(Logged(TLogKind::lkSummary, QStringLiteral("...deletion done!")));
    // Both temporary files are gone.
    EXPECT_THAT(TempFiles(), IsEmpty());
}

TEST_F(SingleArchiveTest, MoveWithFolderEntriesLeavesTheFoldersInPlaceWithoutAnError) {
    Task().TaskAction = TTaskAction::taMove;
    TTaskFilterItem empty = MakeIncludeAllFilter();
    // A folder-name filter with frkEmpty puts folder entries such as sub/ into the archive list.
    // Deleting the sources after the move must leave those folders in place without an error or
    // warning.
    empty.FilterKind = TFilterKind::fikFolderName;
    empty.frKind = TFolderKind::frkEmpty;
    Task().Filters.push_back(empty);
    Run();
    ASSERT_THAT(Compressor(*job).lists, SizeIs(1));
    EXPECT_THAT(Compressor(*job).lists[0], Contains(src + QStringLiteral("sub/")));
    EXPECT_THAT(Texts(TLogKind::lkError), IsEmpty());
    EXPECT_THAT(Texts(TLogKind::lkWarning), IsEmpty());
    EXPECT_TRUE(FileSystem::IsFolder(src + QStringLiteral("sub")));
    EXPECT_FALSE(Exists(src + QStringLiteral("sub/b.txt")));
    EXPECT_FALSE(Exists(src + QStringLiteral("a.txt")));
}

TEST_F(SingleArchiveTest, MoveKeepsASourceThatChangedAfterItWasPacked) {
    Task().TaskAction = TTaskAction::taMove;
    const QString a = src + QStringLiteral("a.txt");
    Run([&](TRunJob& j) {
        // Between the archive and the deletion: the file holds what the archive does not.
        static_cast<TFakeCompressor&>(*j.Compressor).afterPack = [&] { Write(src, "a.txt", "new a", 30); };
    });
    EXPECT_EQ(Read(a), "new a");
    EXPECT_FALSE(Exists(src + QStringLiteral("sub/b.txt")));
    EXPECT_THAT(Texts(TLogKind::lkWarning),
                ElementsAre(QStringLiteral("Source file kept: %1 (changed since it was packed).").arg(a)));
    EXPECT_THAT(Texts(TLogKind::lkError), IsEmpty());
}

TEST_F(SingleArchiveTest, FailedCompressionStoresNothingAndKeepsTheSources) {
    Task().TaskAction = TTaskAction::taMove;
    // With the compressor failing, nothing is stored and the sources stay despite the move; the
    // totals still count both listed files plus one error.
    Run([](TRunJob& j) { static_cast<TFakeCompressor&>(*j.Compressor).fail = true; });
    EXPECT_TRUE(Logged(TLogKind::lkError, QStringLiteral("Error compressing files!")));
    EXPECT_FALSE(Exists(dst + QStringLiteral("backup.zip")));
    EXPECT_TRUE(Exists(src + QStringLiteral("a.txt")));
    EXPECT_EQ(LastSummary(), Totals(2, 2, 5, 1, 0));
}

TEST_F(BackupProcedureTest, PackedFilesAreStoredWithTheirExtensionAndSkippedWhenUnchanged) {
    Task().CompressUse = true;
    Task().CompressSeparate = true;
    Write(src, QStringLiteral("sub/doc.txt"), "text");
    Run();
    // A separately packed file is stored under its own name plus .zip. The index records it, so
    // the next unchanged run packs nothing and logs a skip.
    EXPECT_EQ(Read(dst + QStringLiteral("sub/doc.txt.zip")), "ZIP:text");
    EXPECT_TRUE(Logged(TLogKind::lkSummary, QStringLiteral("Index file saved (1 records).")));

    Run();
    EXPECT_THAT(Compressor(*job).single, IsEmpty());
    EXPECT_TRUE(
        Logged(TLogKind::lkSkipped, QStringLiteral("Skipping unchanged \"%1sub/doc.txt\".").arg(src)));

    Write(src, QStringLiteral("sub/doc.txt"), "new text", 20);
    Run();
    EXPECT_EQ(Read(dst + QStringLiteral("sub/doc.txt.zip")), "ZIP:new text");
}

TEST_F(BackupProcedureTest, MissingPartsOfTheRunEndItAsAbortedWithAnErrorRecord) {
    Write(src, QStringLiteral("a.txt"), "a");
    const QString marker = home.Path() + QStringLiteral("ran");
    const QString script = home.WriteFile(QStringLiteral("mark.sh"), "#!/bin/sh\ntouch \"$1\"\n");
    ASSERT_EQ(::chmod(EncodeFileName(script).constData(), 0755), 0);
    Task().Before = true;
    Task().BeforeProgramName = script + QLatin1Char(' ') + marker;
    // Without a storage in the job, the run ends at once with one error and a stop. The before
    // program, a script that creates the marker, must not have run.
    Run([](TRunJob& j) { j.Storage.reset(); });
    EXPECT_THAT(Texts(TLogKind::lkError), SizeIs(1));
    EXPECT_TRUE(context.stop);
    // Nothing of the run happens, not even the run-before program.
    EXPECT_FALSE(Exists(marker));

    Task().CompressUse = true;
    // Compression is on but the job has no compressor: the one error contains BUILTIN, and nothing
    // is copied.
    Run([](TRunJob& j) { j.Compressor.reset(); });
    ASSERT_THAT(Texts(TLogKind::lkError), SizeIs(1));
    EXPECT_TRUE(Texts(TLogKind::lkError)[0].contains(QStringLiteral("BUILTIN")));
    EXPECT_TRUE(context.stop);
    EXPECT_FALSE(Exists(dst + QStringLiteral("a.txt")));
}

TEST_F(BackupProcedureTest, BeforeAndAfterProgramsFrameTheRun) {
    const QString marker = home.Path() + QStringLiteral("order");
    const QString script = home.WriteFile(QStringLiteral("step.sh"), "#!/bin/sh\necho \"$1\" >> \"$2\"\n");
    ASSERT_EQ(::chmod(EncodeFileName(script).constData(), 0755), 0);
    Task().Before = true;
    Task().BeforeProgramName = script + QStringLiteral(" before ") + marker;
    Task().After = true;
    Task().AfterProgramName = script + QStringLiteral(" after ") + marker;
    Write(src, QStringLiteral("a.txt"), "a");
    Run();
    EXPECT_EQ(Read(marker), "before\nafter\n");

    // A stopped run does not get to the after-steps.
    FileSystem::RemoveFile(marker);
    // Fires once any file has been skipped (a.txt is unchanged since the first run). The before
    // program has already run by then, but the after program never does.
    context.onStopCheck = [this](int) {
        if (!context.Texts(TLogKind::lkSkipped).empty())
            context.stop = true;
    };
    Run();
    context.onStopCheck = nullptr;
    EXPECT_EQ(Read(marker), "before\n");
}

}  // namespace

// --- dial-up before the run ----------------------------------------------------------------------

namespace {

// Records every Dial call in dialled. A successful dial makes the entry active, connects = false
// makes each dial fail, and the callback argument is ignored.
class TFakeDialUp : public TDialUpService {
public:
    QStringList Entries() override { return entries; }
    bool IsActive(const QString& entry) override { return active.contains(entry); }
    bool Dial(const QString& entry, const std::function<bool()>&) override {
        dialled << entry;
        if (!connects)
            return false;
        active << entry;
        return true;
    }
    QStringList entries{QStringLiteral("Office"), QStringLiteral("Phone")};
    QStringList active;
    QStringList dialled;
    bool connects = true;
};

class DialUpStepTest : public BackupProcedureTest {
protected:
    void RunWithEntry(const QString& entry) {
        Task().DialEntry = entry;
        // Run's prepare hook plugs the fake into the job as a plain pointer. dial is a fixture
        // member, so it outlives the run, and its dialled list accumulates across runs.
        Run([this](TRunJob& j) { j.DialUp = &dial; });
    }
    TFakeDialUp dial;
};

TEST_F(DialUpStepTest, NoEntryOrABracketedChoiceDialsNothing) {
    // An empty entry or a bracketed choice dials nothing. With no source files, each run gives
    // only the empty-list warning.
    for (const QString& entry : {QString(), QStringLiteral("[none]"), QStringLiteral("[Ask]")}) {
        RunWithEntry(entry);
        EXPECT_THAT(dial.dialled, IsEmpty());
        EXPECT_THAT(Texts(TLogKind::lkError), IsEmpty());
        EXPECT_THAT(Texts(TLogKind::lkWarning), SizeIs(1));  // only "Source files list is empty"
    }
}

TEST_F(DialUpStepTest, DialsAnInactiveEntryAndSaysSo) {
    RunWithEntry(QStringLiteral("Phone"));
    EXPECT_THAT(dial.dialled, ElementsAre(QStringLiteral("Phone")));
    const std::vector<QString> summaries = Texts(TLogKind::lkSummary);
    ASSERT_THAT(summaries, SizeIs(testing::Ge(2u)));
    EXPECT_EQ(summaries[0], QStringLiteral("Connecting to Phone."));
    EXPECT_EQ(summaries[1], QStringLiteral("Connection established (Phone)."));
    ASSERT_FALSE(context.progress.empty());
    EXPECT_EQ(context.progress.front().status, QStringLiteral("Connecting to Phone."));
    // The first progress report belongs to the dial step, with a total of 100.
    EXPECT_EQ(context.progress.front().total, 100);
}

TEST_F(DialUpStepTest, AnActiveConnectionIsLeftAlone) {
    dial.active << QStringLiteral("Office");
    RunWithEntry(QStringLiteral("Office"));
    EXPECT_THAT(dial.dialled, IsEmpty());
    EXPECT_TRUE(Logged(TLogKind::lkWarning, QStringLiteral("Already connected to RAS (Office). Skipping.")));
}

TEST_F(DialUpStepTest, AFailedOrUnknownEntryIsAnErrorAndTheRunGoesOn) {
    Write(src, QStringLiteral("a.txt"), "a");
    dial.connects = false;
    RunWithEntry(QStringLiteral("Phone"));
    EXPECT_THAT(Texts(TLogKind::lkError), ElementsAre(QStringLiteral("Can't connect to Phone.")));
    EXPECT_TRUE(Exists(dst + QStringLiteral("a.txt")));

    // An entry that does not exist cannot be selected, so it is not dialled at all.
    RunWithEntry(QStringLiteral("Elsewhere"));
    EXPECT_THAT(dial.dialled, ElementsAre(QStringLiteral("Phone")));
    EXPECT_THAT(Texts(TLogKind::lkError), ElementsAre(QStringLiteral("Can't connect to Elsewhere.")));
    EXPECT_TRUE(Logged(TLogKind::lkSummary, QStringLiteral("Connecting to Elsewhere.")));
}

}  // namespace
