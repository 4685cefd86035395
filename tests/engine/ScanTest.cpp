/*
 * Tests of the folder walk that lists, filters, counts and hands on each file of a root, checked
 * through a storage that only records calls. ScanTest's SetUp gives the job a TRecordingStorage;
 * ScanSource then adds fake packers when the task needs them, builds a fresh TScanner and walks
 * the first source folder into the job's SourceFiles and SourceTotals. Tests read back the
 * recorded call strings, whose prefixes tell folder from file and destination side from source
 * side, along with logs, progress and the in-memory indexes. PackedScanTest adds one source file
 * so that per-file compression, encryption and the index checks can be followed.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "RunFixture.h"
#include "engine/Scan.h"
#include "model/FileMask.h"
#include "storage/FileUtils.h"
#include "storage/Transfer.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

// A storage that only records what the scan asks of it. The packed stores move the temporary file to
// "<name>.stored" beside it, so that a test sees what was stored; their results can be set.
class TRecordingStorage : public TCustomStorage {
public:
    using TCustomStorage::TCustomStorage;

    // Each of these records a prefix plus the path and reports success. "dir>" and "put>" are the
    // destination side of the forward walk, "dir<" and "put<" the source side of the backward
    // walk.
    bool Connect() override { return Call(QStringLiteral("connect")); }
    bool Disconnect() override { return Call(QStringLiteral("disconnect")); }
    bool ForceDestinationFolder(const QString& p) override { return Call(QStringLiteral("dir>") + p); }
    bool ForceSourceFolder(const QString& p) override { return Call(QStringLiteral("dir<") + p); }
    bool PutFileToDestination(const QString& p) override { return Call(QStringLiteral("put>") + p); }
    bool PutFileToSource(const QString& p) override { return Call(QStringLiteral("put<") + p); }
    // The source path before '|' lets a test check which original file a temporary packed file
    // came from.
    bool StoreEncryptedFile(const QString& s, const QString& t) override {
        return Store(QStringLiteral("storeEnc ") + s + QLatin1Char('|') + t, t);
    }
    // Index stores are only recorded; no file is read or moved for them.
    bool StoreIndexFile(const QString& t, TStorageSide) override {
        return Call(QStringLiteral("storeIndex ") + t);
    }
    bool StoreArchive(const QString& t) override { return Store(QStringLiteral("storeArchive ") + t, t); }
    bool StoreCompressedFile(const QString& s, const QString& t) override {
        return Store(QStringLiteral("storeZip ") + s + QLatin1Char('|') + t, t);
    }
    bool StoreEncryptedArchive(const QString& t) override {
        return Store(QStringLiteral("storeEncArchive ") + t, t);
    }
    // Fetch and locate find nothing, so a scan only sees an index that a test fills in memory and
    // marks Loaded.
    bool FetchIndexFile(const QString&, QString&, TStorageSide) override { return false; }
    bool LocateIndexFile(const QString&, QString&, TStorageSide) override { return false; }
    bool DeleteIndexFile(TStorageSide) override { return true; }
    void SaveFileVersion(const QString& p) override { Call(QStringLiteral("version ") + p); }
    void ProcessObsoleteFiles(TStorageSide) override { Call(QStringLiteral("obsolete")); }
    // Every transfer is allowed, so the storage never holds a file back.
    bool MayTransfer(const QString&, TStorageSide) override { return true; }

    // Always succeeds, so the walk never stops because of a recorded step.
    bool Call(const QString& what) {
        calls << what;
        return true;
    }
    // The call is recorded even when storeResult is false, so a test sees the attempt. On success
    // the bytes are taken before the rename, because the temporary name is gone afterwards: a
    // compressed doc.txt adds "ZIP:content" to stored and leaves tmp/doc.txt.zip.stored behind.
    bool Store(const QString& what, const QString& temp) {
        calls << what;
        if (!storeResult)
            return false;
        stored << Read(temp);
        return FileSystem::Rename(temp, temp + QStringLiteral(".stored")) == 0;
    }
    // Unlike the fixture's Read, a file that cannot be opened gives an empty array, not a marker
    // text.
    static QByteArray Read(const QString& path) {
        QByteArray data;
        int fd = -1;
        if (FileSystem::OpenForReading(path, fd) != 0)
            return {};
        char buffer[256];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            data.append(buffer, n);
        ::close(fd);
        return data;
    }
    // Returns, in call order, the rest of every call that starts with prefix: "put>" turns
    // "put>/h/src/a.txt" into "/h/src/a.txt".
    QStringList Matching(const QString& prefix) const {
        QStringList out;
        for (const QString& c : calls)
            if (c.startsWith(prefix))
                out << c.mid(prefix.size());
        return out;
    }

    // Every call in order; stored holds the bytes of each stored temporary file; storeResult is
    // what the packed stores return.
    QStringList calls;
    QList<QByteArray> stored;
    bool storeResult = true;
};

class ScanTest : public RunFixture {
protected:
    // The raw pointer is kept because ownership of the storage moves into the job; it stays valid
    // while job lives.
    void SetUp() override {
        RunFixture::SetUp();
        job = std::make_unique<TRunJob>(context);
        auto owned = std::make_unique<TRecordingStorage>(context);
        storage = owned.get();
        job->Storage = std::move(owned);
    }
    // Scans the first source folder as the forward pass does.
    void ScanSource() {
        // Path caches are cleared so that task changes made since the last scan take effect.
        // Packers are made only when missing, so one a test installed with fail or a hook stays in
        // place.
        Task().ClearPathCaches();
        if (Task().CompressionActive() && !job->Compressor)
            job->Compressor = std::make_unique<TFakeCompressor>();
        if (Task().EncryptionActive() && !job->Encryptor)
            job->Encryptor = std::make_unique<TFakeEncryptor>();
        // A new scanner each time, so Incomplete reflects this scan only; the job's file list and
        // totals are not reset here.
        scanner = std::make_unique<TScanner>(*job);
        scanner->ScanRoot(Task().SourceFolderPath(0), job->SourceFiles, TStorageSide::Source,
                          QStringLiteral("Reading"), job->SourceTotals, Task().IncludeSubfolders(0));
    }
    // QStringList::indexOf gives -1 for a call that was never made, which the ASSERT_GE checks
    // catch.
    int Position(const QString& call) const { return static_cast<int>(storage->calls.indexOf(call)); }
    QStringList Puts() const { return storage->Matching(QStringLiteral("put>")); }

    std::unique_ptr<TRunJob> job;
    std::unique_ptr<TScanner> scanner;
    TRecordingStorage* storage = nullptr;
};

// FileAdd returns the index of the path, the existing one for a duplicate; after Clear indices
// start again at 0.
TEST(FilesList, AddsEachPathOnceInOrderAndComparesExactly) {
    TFilesList list;
    EXPECT_EQ(list.FileAdd(QStringLiteral("/s/b.txt")), 0);
    EXPECT_EQ(list.FileAdd(QStringLiteral("/s/a.txt")), 1);
    EXPECT_EQ(list.FileAdd(QStringLiteral("/s/b.txt")), 0);
    // File names are case-sensitive here: both files exist and both must be packed.
    EXPECT_EQ(list.FileAdd(QStringLiteral("/s/A.txt")), 2);
    EXPECT_THAT(list.Items(), ElementsAre(QStringLiteral("/s/b.txt"), QStringLiteral("/s/a.txt"),
                                          QStringLiteral("/s/A.txt")));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[2], QStringLiteral("/s/A.txt"));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.FileAdd(QStringLiteral("/s/a.txt")), 0);
}

// Nine calls in all: the root folder, its two files, four for "one" and its "deep" subfolder, two
// for "two". The order of siblings is not fixed, so both file orders and both subfolder orders are
// accepted.
TEST_F(ScanTest, FilesOfAFolderComeFirstThenEachSubfolderDepthFirst) {
    Write(src, QStringLiteral("a.txt"), "a");
    Write(src, QStringLiteral("b.txt"), "b");
    Write(src, QStringLiteral("one/c.txt"), "c");
    Write(src, QStringLiteral("one/deep/d.txt"), "d");
    Write(src, QStringLiteral("two/e.txt"), "e");
    ScanSource();

    const QStringList& calls = storage->calls;
    ASSERT_EQ(calls.size(), 9) << calls.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(calls.first(), QStringLiteral("dir>") + src);
    EXPECT_THAT(calls.mid(1, 2),
                UnorderedElementsAre(QStringLiteral("put>") + src + QStringLiteral("a.txt"),
                                     QStringLiteral("put>") + src + QStringLiteral("b.txt")));
    // Each subfolder is made, then its files handled, then its own subfolders, before the next one.
    const int one = Position(QStringLiteral("dir>") + src + QStringLiteral("one/"));
    const int two = Position(QStringLiteral("dir>") + src + QStringLiteral("two/"));
    ASSERT_GE(one, 3);
    ASSERT_GE(two, 3);
    const QStringList oneSubtree{QStringLiteral("dir>") + src + QStringLiteral("one/"),
                                 QStringLiteral("put>") + src + QStringLiteral("one/c.txt"),
                                 QStringLiteral("dir>") + src + QStringLiteral("one/deep/"),
                                 QStringLiteral("put>") + src + QStringLiteral("one/deep/d.txt")};
    const QStringList twoSubtree{QStringLiteral("dir>") + src + QStringLiteral("two/"),
                                 QStringLiteral("put>") + src + QStringLiteral("two/e.txt")};
    // With "one" first its four calls take positions 3 to 6 and "two" 7 to 8; otherwise "two"
    // takes 3 to 4 and "one" 5 to 8.
    if (one < two) {
        EXPECT_EQ(calls.mid(3, 4), oneSubtree);
        EXPECT_EQ(calls.mid(7, 2), twoSubtree);
    } else {
        EXPECT_EQ(calls.mid(3, 2), twoSubtree);
        EXPECT_EQ(calls.mid(5, 4), oneSubtree);
    }
    EXPECT_EQ(job->SourceFiles.Count(), 5);
    EXPECT_TRUE(job->SourceFiles.Items().contains(src + QStringLiteral("one/deep/d.txt")));
}

// The exclusion is put ahead of the include-all filter. Passing files are x.txt and mixed/y.txt,
// so Files is 2 and Bytes 5 + 7 = 12.
TEST_F(ScanTest, TotalsCountPassingFilesTheirBytesAndFoldersHoldingOne) {
    TTaskFilterItem excludeTmp = MakeIncludeAllFilter();
    excludeTmp.FilterType = TFilterType::fitExclude;
    excludeTmp.fnWildcard = QStringLiteral("*.tmp");
    Task().Filters.insert(Task().Filters.begin(), excludeTmp);
    Write(src, QStringLiteral("x.txt"), "12345");
    Write(src, QStringLiteral("only/junk.tmp"), "zzzzzzzzz");
    Write(src, QStringLiteral("mixed/y.txt"), "1234567");
    Write(src, QStringLiteral("mixed/z.tmp"), "zz");
    FileSystem::MakePath(src + QStringLiteral("empty"));
    ScanSource();

    EXPECT_EQ(job->SourceTotals.Files, 2);
    EXPECT_EQ(job->SourceTotals.Bytes, 12u);
    // The root and "mixed"; "only" holds nothing that passed, "empty" nothing at all.
    EXPECT_EQ(job->SourceTotals.Folders, 2);
    EXPECT_THAT(Puts(),
                UnorderedElementsAre(src + QStringLiteral("x.txt"), src + QStringLiteral("mixed/y.txt")));
    // Folders that pass the folder filters are made even without a passing file.
    EXPECT_THAT(storage->calls, Contains(QStringLiteral("dir>") + src + QStringLiteral("only/")));
    EXPECT_THAT(storage->calls, Contains(QStringLiteral("dir>") + src + QStringLiteral("empty/")));
}

// The root is made at the destination even when empty, yet with no passing file it is not counted
// as a folder.
TEST_F(ScanTest, EmptyRootCountsNoFolder) {
    ScanSource();
    EXPECT_EQ(job->SourceTotals.Folders, 0);
    EXPECT_EQ(job->SourceTotals.Files, 0);
    EXPECT_THAT(storage->calls, ElementsAre(QStringLiteral("dir>") + src));
    EXPECT_FALSE(scanner->Incomplete());
}

// The index file, named from the task ID, is never put at any depth. Three phases follow: no kept
// copies, versions kept in the same folder, then obsolete copies moved to the same folder.
TEST_F(ScanTest, IndexFileIsNeverTakenAndVersionCopiesOnlyWhenArchiveCopiesAreExcluded) {
    Write(src, QStringLiteral("TASKA1.idx"), "index");
    Write(src, QStringLiteral("sub/TASKA1.idx"), "index");
    Write(src, QStringLiteral("report (Version 2008-01-02 10-11-12).doc"), "v");
    Write(src, QStringLiteral("README (Version 2008-01-02 10-11-12)"), "r");
    Write(src, QStringLiteral("report.doc"), "d");
    ScanSource();
    // Without versions or obsolete copies kept beside the files, such names are ordinary files.
    EXPECT_THAT(Puts(), UnorderedElementsAre(src + QStringLiteral("report (Version 2008-01-02 10-11-12).doc"),
                                             src + QStringLiteral("README (Version 2008-01-02 10-11-12)"),
                                             src + QStringLiteral("report.doc")));

    // Calls are cleared between phases so Puts shows only the latest scan.
    storage->calls.clear();
    Task().VersionsKeepType = TVersionsKeepKind::vkSameFolder;
    ScanSource();
    // The name without an extension does not have the form of a kept copy.
    EXPECT_THAT(Puts(), UnorderedElementsAre(src + QStringLiteral("README (Version 2008-01-02 10-11-12)"),
                                             src + QStringLiteral("report.doc")));

    storage->calls.clear();
    Task().VersionsKeepType = TVersionsKeepKind::vkNone;
    // With obsolete copies kept beside the files, both the obsolete-named and the version-named
    // file are left out, although versions are no longer kept.
    Task().DeleteKind = TDeleteKind::adkMoveSameFolder;
    Write(src, QStringLiteral("gone (Obsolete 2009-01-02 10-11-12).txt"), "o");
    ScanSource();
    EXPECT_THAT(Puts(), Not(Contains(src + QStringLiteral("gone (Obsolete 2009-01-02 10-11-12).txt"))));
    EXPECT_THAT(Puts(), Not(Contains(src + QStringLiteral("report (Version 2008-01-02 10-11-12).doc"))));
}

// The link "loop" points at the source root; it is put as a file and never entered as a folder.
// The FIFO is logged as skipped, and neither transfer leftover is put or counted, so Files is 2:
// the link and real/f.txt.
TEST_F(ScanTest, LinksAreFilesSpecialFilesAndCopyLeftoversAreSkipped) {
    Write(src, QStringLiteral("real/f.txt"), "f");
    // A link to the source itself would loop forever if it were followed.
    ASSERT_EQ(FileSystem::MakeSymLink(src, src + QStringLiteral("loop")), 0);
    // mkfifo takes the encoded bytes of the path, as the rest of the file-system calls do.
    ASSERT_EQ(::mkfifo(EncodeFileName(src + QStringLiteral("pipe")).constData(), 0600), 0);
    const QString leftover = TransferTempName(src, Task().ID);
    ASSERT_TRUE(TFakeCompressor::Write(leftover, "half a copy"));
    // One of an earlier version, whose names carried no task.
    ASSERT_TRUE(TFakeCompressor::Write(src + QStringLiteral(".tarnovex-0123456789abcdef.part"), "old half"));
    ScanSource();

    EXPECT_THAT(Puts(),
                UnorderedElementsAre(src + QStringLiteral("loop"), src + QStringLiteral("real/f.txt")));
    EXPECT_THAT(storage->calls, Not(Contains(QStringLiteral("dir>") + src + QStringLiteral("loop/"))));
    EXPECT_THAT(
        Texts(TLogKind::lkSkipped),
        ElementsAre(QStringLiteral("Skipping special file \"%1pipe\" (FIFO, socket or device).").arg(src)));
    EXPECT_EQ(job->SourceTotals.Files, 2);
    EXPECT_FALSE(job->SourceFiles.Items().contains(leftover));
}

// Each progress entry made during the walk has total 0. A root file shows as "/a.txt", a subfolder
// as "/sub" and a file inside it as "sub/b.txt".
TEST_F(ScanTest, StatusShowsCaptionFolderAndEntry) {
    Write(src, QStringLiteral("a.txt"), "a");
    Write(src, QStringLiteral("sub/b.txt"), "b");
    ScanSource();
    std::vector<QString> texts;
    for (const auto& p : context.progress) {
        EXPECT_EQ(p.total, 0);
        texts.push_back(p.status);
    }
    // The root ends with '/', so its last component is empty.
    EXPECT_THAT(texts, Contains(QStringLiteral("Reading: /a.txt")));
    EXPECT_THAT(texts, Contains(QStringLiteral("Reading: /sub")));
    EXPECT_THAT(texts, Contains(QStringLiteral("Reading: sub/b.txt")));
}

// Both the version folder and the deleted-files folder lie inside the source; neither is made nor
// walked, and plain.txt inside Versions is left out although its name has no version form.
TEST_F(ScanTest, ArchiveFoldersInsideTheSourceAreNotWalked) {
    Task().VersionsKeepType = TVersionsKeepKind::vkArcFolder;
    Task().VersionsKeepArcFolder = src + QStringLiteral("Versions");
    Task().DeleteKind = TDeleteKind::adkMoveArcFolder;
    Task().ArchiveFolder = src + QStringLiteral("Deleted");
    Write(src, QStringLiteral("Versions/a (Version 2008-01-02 10-11-12).txt"), "v");
    Write(src, QStringLiteral("Versions/plain.txt"), "v");
    Write(src, QStringLiteral("Deleted/b.txt"), "d");
    Write(src, QStringLiteral("Versions2/c.txt"), "c");
    Write(src, QStringLiteral("keep/d.txt"), "d");
    ScanSource();
    // The comparison is with the archive folder and a trailing '/': "Versions2" is an ordinary folder.
    EXPECT_THAT(Puts(), UnorderedElementsAre(src + QStringLiteral("Versions2/c.txt"),
                                             src + QStringLiteral("keep/d.txt")));
    EXPECT_THAT(storage->calls, Not(Contains(QStringLiteral("dir>") + src + QStringLiteral("Versions/"))));
    EXPECT_THAT(storage->calls, Not(Contains(QStringLiteral("dir>") + src + QStringLiteral("Deleted/"))));
}

// With IncludeSubfolders off, "sub" is neither made nor entered.
TEST_F(ScanTest, WithoutSubfoldersOnlyTheRootIsWalked) {
    Task().SourceFolders[0].IncludeSubfolders = false;
    Write(src, QStringLiteral("a.txt"), "a");
    Write(src, QStringLiteral("sub/b.txt"), "b");
    ScanSource();
    EXPECT_THAT(storage->calls, ElementsAre(QStringLiteral("dir>") + src,
                                            QStringLiteral("put>") + src + QStringLiteral("a.txt")));
}

// Two filters go ahead of include-all: one excludes folders whose path contains "/SKIPPED/", one
// includes empty folders. The lower-case folder "skipped" is excluded, so that contains test
// ignores case here.
TEST_F(ScanTest, FolderFiltersDecideWhatIsWalkedAndEmptyFolderItemsListFolders) {
    TTaskFilterItem skip = MakeIncludeAllFilter();
    skip.FilterType = TFilterType::fitExclude;
    skip.FilterKind = TFilterKind::fikFolderName;
    skip.frKind = TFolderKind::frkContains;
    skip.frContains = QStringLiteral("/SKIPPED/");
    TTaskFilterItem empty = skip;
    empty.FilterType = TFilterType::fitInclude;
    empty.frKind = TFolderKind::frkEmpty;
    Task().Filters.insert(Task().Filters.begin(), {skip, empty});
    Write(src, QStringLiteral("skipped/x.txt"), "x");
    Write(src, QStringLiteral("kept/y.txt"), "y");
    FileSystem::MakePath(src + QStringLiteral("hollow"));
    ScanSource();

    EXPECT_THAT(Puts(), ElementsAre(src + QStringLiteral("kept/y.txt")));
    EXPECT_THAT(storage->calls, Not(Contains(QStringLiteral("dir>") + src + QStringLiteral("skipped/"))));
    // Folders are listed (for a single archive) when the folder filters let them pass: an excluded
    // folder must not appear in the archive as an empty one.
    EXPECT_THAT(job->SourceFiles.Items(),
                UnorderedElementsAre(src + QStringLiteral("kept/"), src + QStringLiteral("kept/y.txt"),
                                     src + QStringLiteral("hollow/")));
}

// For one archive of everything, only the root is made, nothing is put and nothing is compressed
// per file. The file log names the subfolder with a trailing '/', while SourceFiles holds only the
// two files.
TEST_F(ScanTest, SingleArchiveMakesOnlyTheRootAndListsEverything) {
    Task().CompressUse = true;
    Task().CompressSeparate = false;
    Write(src, QStringLiteral("a.txt"), "a");
    Write(src, QStringLiteral("sub/b.txt"), "b");
    ScanSource();
    EXPECT_THAT(storage->calls, ElementsAre(QStringLiteral("dir>") + src));
    EXPECT_THAT(Texts(TLogKind::lkFile),
                ElementsAre(src + QStringLiteral("a.txt"), src + QStringLiteral("sub/"),
                            src + QStringLiteral("sub/b.txt")));
    EXPECT_THAT(job->SourceFiles.Items(),
                ElementsAre(src + QStringLiteral("a.txt"), src + QStringLiteral("sub/b.txt")));
    EXPECT_THAT(Compressor(*job).single, IsEmpty());
}

// A missing root gives one warning naming the folder with a trailing '/', marks the scan
// incomplete and leaves the totals at zero.
TEST_F(ScanTest, UnreadableRootIsReportedAndMarksTheScanIncomplete) {
    Task().SourceFolders[0].Folder = home.Path() + QStringLiteral("not-there");
    ScanSource();
    EXPECT_TRUE(scanner->Incomplete());
    ASSERT_EQ(Texts(TLogKind::lkWarning).size(), 1u);
    EXPECT_TRUE(Texts(TLogKind::lkWarning)[0].startsWith(
        QStringLiteral("Can't read folder \"%1not-there/\".").arg(home.Path())));
    EXPECT_EQ(job->SourceTotals.Files, 0);
    EXPECT_EQ(job->SourceTotals.Folders, 0);
}

// The backward walk runs over the destination root and records only source-side calls.
TEST_F(ScanTest, TheBackwardWalkNeverMakesTheSourceFolder) {
    FileSystem::MakePath(dst);
    Write(dst, QStringLiteral("sub/b.txt"), "b");
    Task().ClearPathCaches();
    scanner = std::make_unique<TScanner>(*job);
    scanner->ScanRoot(Task().DestinationFolder(-1), job->DestinationFiles, TStorageSide::Destination,
                      QStringLiteral("Reading"), job->DestinationTotals, true);
    // Subfolders are made at the source as they are found; the first source folder itself never.
    EXPECT_EQ(storage->Matching(QStringLiteral("dir<")), QStringList{dst + QStringLiteral("sub/")});
    EXPECT_EQ(storage->Matching(QStringLiteral("put<")), QStringList{dst + QStringLiteral("sub/b.txt")});
}

// The stop flag is raised at the first check after any put has been recorded. Only the root folder
// and a.txt are handled: no subfolder is made afterwards and Files is 1.
TEST_F(ScanTest, StopAbandonsTheWholeWalk) {
    Write(src, QStringLiteral("a.txt"), "a");
    Write(src, QStringLiteral("one/b.txt"), "b");
    Write(src, QStringLiteral("one/deep/c.txt"), "c");
    Write(src, QStringLiteral("two/d.txt"), "d");
    // The stop comes while the first file is handled.
    storage->calls.clear();
    context.onStopCheck = [this](int) {
        if (!Puts().isEmpty())
            context.stop = true;
    };
    ScanSource();
    EXPECT_THAT(Puts(), ElementsAre(src + QStringLiteral("a.txt")));
    EXPECT_EQ(job->SourceTotals.Files, 1);
    EXPECT_EQ(storage->calls.size(), 2);
}

// The name is not valid UTF-8; it is decoded into a path, and encoding the put path back must give
// the very same bytes. Bytes is 5, the length of "bytes".
TEST_F(ScanTest, NamesThatAreNotUtf8SurviveByteForByte) {
    const QByteArray rawName("caf\xe9-\xff.txt");
    const QByteArray rawPath = EncodeFileName(src) + rawName;
    ASSERT_TRUE(TFakeCompressor::Write(DecodeFileName(rawPath), "bytes"));
    ScanSource();
    ASSERT_EQ(Puts().size(), 1);
    EXPECT_EQ(EncodeFileName(Puts()[0]), rawPath);
    EXPECT_EQ(job->SourceTotals.Bytes, 5u);
}

// --- packed files -------------------------------------------------------------------------------

class PackedScanTest : public ScanTest {
protected:
    // The one packed file has the content "content" and a time five minutes after the fixture's
    // base time.
    void SetUp() override {
        ScanTest::SetUp();
        file = Write(src, QStringLiteral("doc.txt"), "content", 5);
    }
    QString file;
};

// Per-file compression names the archive after the source plus ".zip" in the temporary folder. The
// recording storage renamed that archive, so it no longer exists, and nothing is put. The index
// item has the destination path without ".zip".
TEST_F(PackedScanTest, OneArchivePerFileIsMadeInTheTempFolderStoredAndCleanedUp) {
    Task().CompressUse = true;
    Task().CompressSeparate = true;
    ScanSource();
    const QString zip = tmp + QStringLiteral("doc.txt.zip");
    ASSERT_EQ(Compressor(*job).single.size(), 1u);
    EXPECT_EQ(Compressor(*job).single[0].source, file);
    EXPECT_EQ(Compressor(*job).single[0].target, zip);
    EXPECT_THAT(storage->calls, Contains(QStringLiteral("storeZip ") + file + QLatin1Char('|') + zip));
    EXPECT_THAT(storage->stored, ElementsAre(QByteArray("ZIP:content")));
    EXPECT_FALSE(Exists(zip));
    EXPECT_THAT(Puts(), IsEmpty());
    // A backup keeps its source; the new time is in the destination index.
    EXPECT_TRUE(Exists(file));
    const TIndexFileItem* item =
        storage->FindIndexItem(dst + QStringLiteral("doc.txt"), TStorageSide::Destination);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(DateTime::SameTime(item->Time, FileModificationTime(file)));
}

// For a move the encryptor takes the temporary zip as input and writes doc.txt.enc; the store call
// still names the original source. The zip is gone and the deletion of the source is logged.
TEST_F(PackedScanTest, CompressedThenEncryptedAndTheMovedSourceDeleted) {
    Task().TaskAction = TTaskAction::taMove;
    Task().CompressUse = true;
    Task().CompressSeparate = true;
    Task().CryptUse = true;
    ScanSource();
    const QString zip = tmp + QStringLiteral("doc.txt.zip");
    const QString enc = tmp + QStringLiteral("doc.txt.enc");
    ASSERT_EQ(Encryptor(*job).calls.size(), 1u);
    EXPECT_EQ(Encryptor(*job).calls[0].source, zip);
    EXPECT_EQ(Encryptor(*job).calls[0].target, enc);
    EXPECT_THAT(storage->calls, Contains(QStringLiteral("storeEnc ") + file + QLatin1Char('|') + enc));
    EXPECT_FALSE(Exists(zip));
    EXPECT_FALSE(Exists(file));
    EXPECT_TRUE(Logged(TLogKind::lkFile, QStringLiteral("Source file deleted: %1.").arg(file)));
    // A move keeps no index.
    EXPECT_EQ(storage->DestinationIndex.Count(), 0);
}

// Encryption alone reads the source directly. The store fails before the rename, yet the .enc file
// is gone, so the scan removes it itself; the moved source stays and nothing is logged as a file.
TEST_F(PackedScanTest, EncryptedOnlyAndAFailedStoreKeepsTheMovedSource) {
    Task().TaskAction = TTaskAction::taMove;
    Task().CryptUse = true;
    storage->storeResult = false;
    ScanSource();
    const QString enc = tmp + QStringLiteral("doc.txt.enc");
    ASSERT_EQ(Encryptor(*job).calls.size(), 1u);
    EXPECT_EQ(Encryptor(*job).calls[0].source, file);
    EXPECT_THAT(storage->calls, Contains(QStringLiteral("storeEnc ") + file + QLatin1Char('|') + enc));
    EXPECT_TRUE(Exists(file));
    EXPECT_FALSE(Exists(enc));
    EXPECT_THAT(Texts(TLogKind::lkFile), IsEmpty());
}

// The hook rewrites the source after packing, keeping the same time, so the stored archive still
// holds the old content. The source is kept with a warning.
TEST_F(PackedScanTest, MovedSourceThatChangesWhileItIsPackedIsKept) {
    Task().TaskAction = TTaskAction::taMove;
    Task().CompressUse = true;
    Task().CompressSeparate = true;
    job->Compressor = std::make_unique<TFakeCompressor>();
    Compressor(*job).afterPack = [&] { Write(src, QStringLiteral("doc.txt"), "content, longer now", 5); };
    ScanSource();
    ASSERT_EQ(storage->stored.size(), 1);
    EXPECT_EQ(storage->stored[0], "ZIP:content");
    EXPECT_EQ(Read(file), "content, longer now");
    EXPECT_THAT(Texts(TLogKind::lkWarning),
                ElementsAre(QStringLiteral("Source file kept: %1 (changed since it was packed).").arg(file)));

    // Encrypted alone: a file replaced by another of the same size and time is not the one stored.
    Task().CompressUse = false;
    // Logs and the file list are cleared so the same file is handled afresh. The new encryptor is
    // installed before ScanSource so it is not replaced; its hook swaps in a different file with
    // the current size and time.
    Task().CryptUse = true;
    context.logs.clear();
    job->SourceFiles.Clear();
    job->Encryptor = std::make_unique<TFakeEncryptor>();
    Encryptor(*job).afterEncrypt = [&] {
        const QString other = src + QStringLiteral("other");
        Write(src, QStringLiteral("other"), "content, longer now", 5);
        FileSystem::Rename(other, file);
    };
    ScanSource();
    EXPECT_TRUE(Exists(file));
    EXPECT_THAT(Texts(TLogKind::lkWarning),
                ElementsAre(QStringLiteral("Source file kept: %1 (changed since it was packed).").arg(file)));
}

// A failing compressor leads to no store call of any kind, and the moved source stays.
TEST_F(PackedScanTest, FailedCompressionStoresNothing) {
    Task().TaskAction = TTaskAction::taMove;
    Task().CompressUse = true;
    Task().CompressSeparate = true;
    job->Compressor = std::make_unique<TFakeCompressor>();
    Compressor(*job).fail = true;
    ScanSource();
    EXPECT_THAT(storage->Matching(QStringLiteral("store")), IsEmpty());
    EXPECT_TRUE(Exists(file));
}

// The index holds the source's own time and the packed copy exists at the destination, so the file
// is skipped, its index item marked Seen and the file still counted.
TEST_F(PackedScanTest, UnchangedPackedFileIsSkippedByTheIndex) {
    Task().CompressUse = true;
    Task().CompressSeparate = true;
    const QString d = dst + QStringLiteral("doc.txt");
    storage->DestinationIndex.Append(d, FileModificationTime(file));
    storage->DestinationIndex.Loaded = true;
    Write(dst, QStringLiteral("doc.txt.zip"), "old");
    ScanSource();
    EXPECT_THAT(Compressor(*job).single, IsEmpty());
    EXPECT_THAT(Texts(TLogKind::lkSkipped),
                ElementsAre(QStringLiteral("Skipping unchanged \"%1\".").arg(file)));
    EXPECT_TRUE(storage->FindIndexItem(d, TStorageSide::Destination)->Seen);
    // Skipped files still count.
    EXPECT_EQ(job->SourceTotals.Files, 1);
}

// An older time in the index makes the file packed again and updates the stored time. After the
// packed copy is removed it is packed once more, so the compressor, which persists across scans,
// has two calls. Logs are not cleared, so neither scan logged a skip.
TEST_F(PackedScanTest, PackedAgainWhenTheSourceChangedOrThePackedCopyIsGone) {
    Task().CompressUse = true;
    Task().CompressSeparate = true;
    const QString d = dst + QStringLiteral("doc.txt");
    const TDateTime oldTime = DateTime::Encode(2019, 1, 1, 8, 0, 0);
    storage->DestinationIndex.Append(d, oldTime);
    storage->DestinationIndex.Loaded = true;
    Write(dst, QStringLiteral("doc.txt.zip"), "old");
    ScanSource();
    EXPECT_EQ(Compressor(*job).single.size(), 1u);
    EXPECT_TRUE(DateTime::SameTime(storage->FindIndexItem(d, TStorageSide::Destination)->Time,
                                   FileModificationTime(file)));

    // Same time now, but the packed copy has disappeared from the destination.
    FileSystem::RemoveFile(dst + QStringLiteral("doc.txt.zip"));
    ScanSource();
    EXPECT_EQ(Compressor(*job).single.size(), 2u);
    EXPECT_THAT(Texts(TLogKind::lkSkipped), IsEmpty());
}

// A wildcard with an unclosed bracket throws EFilterMaskError, and ScanSource lets it through to
// the test.
TEST_F(PackedScanTest, MalformedFilterMaskReachesTheCaller) {
    TTaskFilterItem bad = MakeIncludeAllFilter();
    bad.fnWildcard = QStringLiteral("[abc");
    Task().Filters.insert(Task().Filters.begin(), bad);
    EXPECT_THROW(ScanSource(), EFilterMaskError);
}

}  // namespace
