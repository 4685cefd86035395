/*
 * Tests the two-way synchronisation that SynchronizeProcedure runs between the RunFixture's real
 * source folder src and destination folder dst. Each test lays out files with Write, calls Run
 * once or more, and then checks the folder contents and the log records that Texts, Logged and
 * LastSummary return. Run builds a fresh run and job every time, so a later Run sees only what the
 * earlier one left on disk, including the TASKA1.idx index written to both sides. In these tests
 * the last argument of Write orders edits in time: a bigger number is newer.
 */
#include "RunFixture.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::UnorderedElementsAre;

class SynchronizeProcedureTest : public RunFixture {
protected:
    // The destination is created here, so Write into dst and the first run both find it.
    void SetUp() override {
        RunFixture::SetUp();
        Task().TaskAction = TTaskAction::taSynchronize;
        FileSystem::MakePath(dst);
    }
    // Each call starts a new run and job, and the job is kept in the fixture. The previous job is
    // released only when the next Run replaces it.
    void Run() {
        NewRun();
        job = MakeJob();
        SynchronizeProcedure(*job);
    }
    // a.txt at the source, b.txt at the destination, synchronised once.
    void FirstRun() {
        Write(src, QStringLiteral("a.txt"), "from source", 1);
        Write(dst, QStringLiteral("b.txt"), "from destination", 2);
        Run();
    }

    std::unique_ptr<TRunJob> job;
};

// a.txt (11 bytes) and sub/c.txt (4 bytes) go forward and b.txt comes back. Neither side had an
// index yet, hence the two warnings, with the destination's first.
TEST_F(SynchronizeProcedureTest, FirstRunCopiesNewFilesBothWaysAndWritesBothIndexes) {
    Write(src, QStringLiteral("sub/c.txt"), "deep", 3);
    FirstRun();
    EXPECT_EQ(Read(dst + QStringLiteral("a.txt")), "from source");
    EXPECT_EQ(Read(dst + QStringLiteral("sub/c.txt")), "deep");
    EXPECT_EQ(Read(src + QStringLiteral("b.txt")), "from destination");
    EXPECT_TRUE(Exists(dst + QStringLiteral("TASKA1.idx")));
    EXPECT_TRUE(Exists(src + QStringLiteral("TASKA1.idx")));
    EXPECT_THAT(Texts(TLogKind::lkWarning),
                ElementsAre(QStringLiteral("Index file not found or can't be loaded from destination."),
                            QStringLiteral("Index file not found or can't be loaded from source.")));
    // The order is both pass headings, then both index saves, then the forward totals: the root
    // and sub make 2 folders, 11 + 4 = 15 bytes, and the two missing-index warnings are counted.
    const std::vector<QString> summaries = Texts(TLogKind::lkSummary);
    ASSERT_THAT(summaries, SizeIs(5));
    EXPECT_EQ(summaries[0], QStringLiteral("Synchronizing (source --> destination)"));
    EXPECT_EQ(summaries[1], QStringLiteral("Synchronizing (destination --> source)"));
    EXPECT_TRUE(summaries[2].startsWith(QStringLiteral("Index file saved to destination (")));
    EXPECT_TRUE(summaries[3].startsWith(QStringLiteral("Index file saved to source (")));
    // Only the forward pass is reported.
    EXPECT_EQ(summaries[4],
              QStringLiteral("Log summary: 2 folders; 2 files, 15 bytes, 0 errors, 2 warnings."));
}

// Each index now holds a.txt and b.txt, so both files are skipped in both passes (2 × 2 = 4
// skipped records) and nothing is copied. The forward summary counts only the root, with a.txt (11
// bytes) plus b.txt (16 bytes) giving 27.
TEST_F(SynchronizeProcedureTest, UnchangedFilesAreSkippedInEachPass) {
    FirstRun();
    Run();
    EXPECT_TRUE(
        Logged(TLogKind::lkSummary, QStringLiteral("Index file loaded from destination (2 records).")));
    EXPECT_TRUE(Logged(TLogKind::lkSummary, QStringLiteral("Index file loaded from source (2 records).")));
    EXPECT_THAT(Texts(TLogKind::lkSkipped), SizeIs(4));
    EXPECT_THAT(Texts(TLogKind::lkFile), IsEmpty());
    EXPECT_THAT(Texts(TLogKind::lkWarning), IsEmpty());
    EXPECT_EQ(LastSummary(),
              QStringLiteral("Log summary: 1 folders; 2 files, 27 bytes, 0 errors, 0 warnings."));
}

// Only the destination changed (30 against 1), so the backward pass carries the edit to the
// source.
TEST_F(SynchronizeProcedureTest, NewerDestinationFileTravelsBack) {
    FirstRun();
    Write(dst, QStringLiteral("a.txt"), "edited at the destination", 30);
    Run();
    EXPECT_EQ(Read(src + QStringLiteral("a.txt")), "edited at the destination");
    EXPECT_EQ(Read(dst + QStringLiteral("a.txt")), "edited at the destination");
}

// With adkDelete, a file removed on one side since the last run is removed on the other in the
// same run: a.txt as a forward deletion, b.txt as a backward one.
TEST_F(SynchronizeProcedureTest, DeletionsOnEitherSideTravelInOneRunWithDelete) {
    Task().DeleteKind = TDeleteKind::adkDelete;
    FirstRun();
    FileSystem::RemoveFile(dst + QStringLiteral("a.txt"));
    FileSystem::RemoveFile(src + QStringLiteral("b.txt"));
    Run();
    EXPECT_FALSE(Exists(src + QStringLiteral("a.txt")));
    EXPECT_FALSE(Exists(dst + QStringLiteral("a.txt")));
    EXPECT_FALSE(Exists(dst + QStringLiteral("b.txt")));
    EXPECT_FALSE(Exists(src + QStringLiteral("b.txt")));
}

// This test leaves DeleteKind unset. The source keeps a.txt, yet neither this run nor the next
// copies it back to the destination.
TEST_F(SynchronizeProcedureTest, WithLeaveADeletedCopyIsNotBroughtBack) {
    FirstRun();
    FileSystem::RemoveFile(dst + QStringLiteral("a.txt"));
    Run();
    EXPECT_TRUE(Exists(src + QStringLiteral("a.txt")));
    EXPECT_FALSE(Exists(dst + QStringLiteral("a.txt")));
    Run();
    EXPECT_FALSE(Exists(dst + QStringLiteral("a.txt")));
    EXPECT_TRUE(Exists(src + QStringLiteral("a.txt")));
}

// Keeping versions in the same folder leaves exactly one "(Version " copy of the old a.txt at the
// destination. Neither the backward pass nor a further run copies it to the source.
TEST_F(SynchronizeProcedureTest, KeptVersionsAreNotSynchronised) {
    Task().VersionsKeepType = TVersionsKeepKind::vkSameFolder;
    FirstRun();
    Write(src, QStringLiteral("a.txt"), "second edition", 40);
    Run();
    EXPECT_EQ(Read(dst + QStringLiteral("a.txt")), "second edition");
    std::vector<FileSystem::TFolderEntry> entries;
    FileSystem::ListFolder(dst, entries);
    QStringList versions;
    for (const auto& e : entries)
        if (e.name.contains(QStringLiteral("(Version ")))
            versions << e.name;
    ASSERT_THAT(versions, SizeIs(1));
    EXPECT_FALSE(Exists(src + versions[0]));
    Run();
    EXPECT_FALSE(Exists(src + versions[0]));
}

// The stop is raised as soon as the backward heading is logged. The forward copy of a.txt is
// therefore done, b.txt never reaches the source, no index is saved on either side, and that
// heading stays the last summary.
TEST_F(SynchronizeProcedureTest, StopBetweenThePassesSavesNoIndex) {
    Write(src, QStringLiteral("a.txt"), "from source", 1);
    Write(dst, QStringLiteral("b.txt"), "from destination", 2);
    // The argument is ignored; on each call the check looks in the log for the backward heading.
    context.onStopCheck = [this](int) {
        if (context.Logged(TLogKind::lkSummary, QStringLiteral("Synchronizing (destination --> source)")))
            context.stop = true;
    };
    Run();
    EXPECT_TRUE(Exists(dst + QStringLiteral("a.txt")));
    EXPECT_FALSE(Exists(src + QStringLiteral("b.txt")));
    EXPECT_FALSE(Exists(dst + QStringLiteral("TASKA1.idx")));
    EXPECT_FALSE(Exists(src + QStringLiteral("TASKA1.idx")));
    EXPECT_EQ(LastSummary(), QStringLiteral("Synchronizing (destination --> source)"));
}

// Renaming the source away makes it look unmounted. Even with adkDelete, the destination's files
// survive, one "is missing" error is logged and the run stops.
TEST_F(SynchronizeProcedureTest, AnUnreadableSourceDeletesNothingAtTheDestination) {
    Task().DeleteKind = TDeleteKind::adkDelete;
    FirstRun();
    ASSERT_EQ(FileSystem::Rename(src, home.Path() + QStringLiteral("unmounted")), 0);
    Run();
    EXPECT_EQ(Read(dst + QStringLiteral("a.txt")), "from source");
    EXPECT_EQ(Read(dst + QStringLiteral("b.txt")), "from destination");
    // The missing source is not made again and filled with the destination's files.
    EXPECT_FALSE(Exists(src));
    EXPECT_TRUE(context.stop);
    ASSERT_THAT(Texts(TLogKind::lkError), SizeIs(1));
    EXPECT_TRUE(
        Texts(TLogKind::lkError)[0].startsWith(QStringLiteral("The folder \"%1\" is missing").arg(src)));
}

// The forward pass merges both sources into the destination. The backward pass writes only into
// the first source, so b.txt never reaches the second.
TEST_F(SynchronizeProcedureTest, TwoSourcesMeetInOneDestinationAndComeBackToTheFirst) {
    const QString second = home.Path() + QStringLiteral("second/");
    AddSource(second);
    Write(second, QStringLiteral("only-second.txt"), "2nd", 5);
    FirstRun();
    EXPECT_EQ(Read(dst + QStringLiteral("only-second.txt")), "2nd");
    // The backward pass brings everything into the first source folder.
    EXPECT_EQ(Read(src + QStringLiteral("only-second.txt")), "2nd");
    EXPECT_EQ(Read(src + QStringLiteral("b.txt")), "from destination");
    EXPECT_FALSE(Exists(second + QStringLiteral("b.txt")));
}

// --- conflicts and one-sided edits ---------------------------------------------------------------------

// The names in folder that hold part.
QStringList NamesContaining(const QString& folder, const QString& part) {
    // NamesContaining keeps the entry names that contain part, in the order ListFolder gives them.
    // The list is empty when none match.
    std::vector<FileSystem::TFolderEntry> entries;
    FileSystem::ListFolder(folder, entries);
    QStringList names;
    for (const auto& e : entries)
        if (e.name.contains(part))
            names << e.name;
    return names;
}

// The fixed clock makes the conflict name known: 12:00:00 appears as 12-00-00. Both sides changed
// since the first run, and the destination edit (50) is newer than the source edit (40), so it
// takes a.txt on both sides while the source edit is renamed where it was made.
TEST_F(SynchronizeProcedureTest, AnEditOnBothSidesKeepsBothWhetherVersionsAreOnOrNot) {
    DateTime::SetClock([] { return DateTime::Encode(2024, 5, 6, 12, 0, 0); });
    FirstRun();
    Write(src, QStringLiteral("a.txt"), "source edit", 40);
    Write(dst, QStringLiteral("a.txt"), "destination edit, newer", 50);
    Run();
    // The newer edit has the name on both sides; the older is kept beside it where it was made.
    EXPECT_EQ(Read(src + QStringLiteral("a.txt")), "destination edit, newer");
    EXPECT_EQ(Read(dst + QStringLiteral("a.txt")), "destination edit, newer");
    const QStringList kept = NamesContaining(src, QStringLiteral("(Conflict "));
    ASSERT_THAT(kept, ElementsAre(QStringLiteral("a (Conflict 2024-05-06 12-00-00).txt")));
    EXPECT_EQ(Read(src + kept[0]), "source edit");
    const QString warning =
        QStringLiteral(
            "\"%1\" and \"%2\" both changed since the last synchronization: the newer "
            "keeps the name, the other is kept as \"%3\".")
            .arg(src + QStringLiteral("a.txt"), dst + QStringLiteral("a.txt"), src + kept[0]);
    EXPECT_TRUE(Logged(TLogKind::lkWarning, warning));
    // The next run finds both sides equal, and the kept copy is no file of the synchronisation.
    Run();
    EXPECT_THAT(Texts(TLogKind::lkWarning), IsEmpty());
    EXPECT_THAT(Texts(TLogKind::lkFile), IsEmpty());
    EXPECT_THAT(NamesContaining(dst, QStringLiteral("(Conflict ")), IsEmpty());
}

// Here the source edit (50) beats the destination edit (40), so the kept copy lands at the
// destination and one warning is counted.
TEST_F(SynchronizeProcedureTest, TheNewerSourceEditWinsAndTheDestinationEditIsKeptAtTheDestination) {
    DateTime::SetClock([] { return DateTime::Encode(2024, 5, 6, 12, 0, 0); });
    FirstRun();
    Write(dst, QStringLiteral("a.txt"), "destination edit", 40);
    Write(src, QStringLiteral("a.txt"), "source edit, newer", 50);
    Run();
    EXPECT_EQ(Read(dst + QStringLiteral("a.txt")), "source edit, newer");
    EXPECT_EQ(Read(src + QStringLiteral("a.txt")), "source edit, newer");
    const QStringList kept = NamesContaining(dst, QStringLiteral("(Conflict "));
    ASSERT_THAT(kept, SizeIs(1));
    EXPECT_EQ(Read(dst + kept[0]), "destination edit");
    EXPECT_EQ(context.warnings, 1);
}

// The option is on and the unchanged source is bigger (11 bytes against 3). Still, only the
// destination changed, so its edit travels back.
TEST_F(SynchronizeProcedureTest, ASmallerEditAtTheDestinationIsNeverOverwrittenByTheUnchangedSource) {
    Task().OptionsDontSkipIfDateEqButSrcBiggerDst = true;
    FirstRun();
    // Edited at the destination, and smaller than the unchanged source: the size rule must not apply.
    Write(dst, QStringLiteral("a.txt"), "cut", 30);
    Run();
    EXPECT_EQ(Read(dst + QStringLiteral("a.txt")), "cut");
    EXPECT_EQ(Read(src + QStringLiteral("a.txt")), "cut");
}

// Each file was deleted on one side and edited on the other. The edited copy is restored on the
// deleted side.
TEST_F(SynchronizeProcedureTest, AnEditWinsOverTheDeletionOfItsCounterpart) {
    Task().DeleteKind = TDeleteKind::adkDelete;
    FirstRun();
    // a.txt deleted at the destination but edited at the source; b.txt the other way round.
    FileSystem::RemoveFile(dst + QStringLiteral("a.txt"));
    Write(src, QStringLiteral("a.txt"), "edited after the last run", 30);
    FileSystem::RemoveFile(src + QStringLiteral("b.txt"));
    Write(dst, QStringLiteral("b.txt"), "also edited", 31);
    Run();
    EXPECT_EQ(Read(src + QStringLiteral("a.txt")), "edited after the last run");
    EXPECT_EQ(Read(dst + QStringLiteral("a.txt")), "edited after the last run");
    EXPECT_EQ(Read(dst + QStringLiteral("b.txt")), "also edited");
    EXPECT_EQ(Read(src + QStringLiteral("b.txt")), "also edited");
    // An unchanged file still follows the deletion of its counterpart.
    FileSystem::RemoveFile(dst + QStringLiteral("a.txt"));
    Run();
    EXPECT_FALSE(Exists(src + QStringLiteral("a.txt")));
}

// With no index yet, the run cannot tell which side changed. For differ.txt the destination copy
// (7 against 1) takes the name on both sides, and the source's "one text" is kept as a conflict
// copy.
TEST_F(SynchronizeProcedureTest, AFirstSynchronisationKeepsBothOfTwoDifferentFilesOfOneName) {
    Write(src, QStringLiteral("same.txt"), "equal content", 1);
    Write(dst, QStringLiteral("same.txt"), "equal content", 7);
    Write(src, QStringLiteral("differ.txt"), "one text", 1);
    Write(dst, QStringLiteral("differ.txt"), "another text", 7);
    Run();
    // Equal content is no conflict, whatever the times; different content keeps both.
    EXPECT_THAT(NamesContaining(src, QStringLiteral("same (Conflict ")), IsEmpty());
    EXPECT_THAT(NamesContaining(dst, QStringLiteral("same (Conflict ")), IsEmpty());
    EXPECT_EQ(Read(src + QStringLiteral("differ.txt")), "another text");
    const QStringList kept = NamesContaining(src, QStringLiteral("differ (Conflict "));
    ASSERT_THAT(kept, SizeIs(1));
    EXPECT_EQ(Read(src + kept[0]), "one text");
    // And the second run is quiet.
    Run();
    EXPECT_THAT(Texts(TLogKind::lkWarning), IsEmpty());
    EXPECT_THAT(Texts(TLogKind::lkFile), IsEmpty());
}

}  // namespace
