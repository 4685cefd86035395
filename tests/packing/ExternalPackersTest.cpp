/*
 * Tests TExternalCompressor and TExternalEncryptor against small shell-script archivers placed in
 * a private bin folder, with TRecordingRun capturing everything that is logged. SetUp puts bin and
 * the crypt folder at the front of PATH and selects the TestArc compressor. Each test registers
 * its own templates with Define under PackerSettingsMutex, and TearDown deletes the test
 * definitions and restores PATH so later tests see the shipped tables. The arc script appends
 * every argument it receives to args.txt in the run's temporary folder and copies any @ list file.
 * Arguments and the list-copy checks read these back to show exactly what the archiver was given.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <QDir>
#include <atomic>
#include <cerrno>
#include <ostream>
#include <thread>

#include "PackingSupport.h"
#include "RecordingRun.h"
#include "fixtures/TempHome.h"
#include "model/Task.h"
#include "packing/ExternalPackers.h"
#include "packing/PackerSettings.h"
#include "platform/FileSystem.h"

// Makes gtest print QString values in failure messages as quoted UTF-8 text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// Outside archivers are shell scripts in a private bin/ folder that PATH leads to; definitions are put
// into the program's table under test names and removed again afterwards.
class ExternalPackersTest : public TarnovexTest {
protected:
    void SetUp() override {
        bin = home.Path() + QStringLiteral("bin/");
        run.Temp = home.Path() + QStringLiteral("run/");
        QDir().mkpath(bin);
        QDir().mkpath(run.Temp);
        previousPath = qgetenv("PATH");
        // bin comes first, so a test script hides any installed program of the same name; the
        // crypt folder lets the default encryptor definitions find crypt by its bare name.
        qputenv("PATH", bin.toUtf8() + ':' + CryptFolder().toUtf8() + ':' + previousPath);
        // Every argument on a line of its own, into args.txt beside the archive; the list file too.
        Script(QStringLiteral("arc"),
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> args.txt\n"
               "for a in \"$@\"; do case \"$a\" in @*) cat \"${a#@}\" > list-copy.txt;; esac; done\n"
               "echo packed\nexit ${ARC_EXIT:-0}");
        // The arc script exits with ARC_EXIT when that is set and with 0 otherwise. Level 9
        // selects the LevelMax switch that Define sets.
        task.CompressUse = true;
        task.CompressType = QStringLiteral("TestArc");
        task.CompressLevel = 9;
    }
    // The definition tables are shared by the whole program, so the test names are deleted under
    // the settings mutex before the base teardown. ARC_EXIT is cleared so one test's exit code
    // cannot reach the next.
    void TearDown() override {
        qputenv("PATH", previousPath);
        qunsetenv("ARC_EXIT");
        {
            std::lock_guard lock(PackerSettingsMutex());
            ExternalCompressors().DeleteCompressor(QStringLiteral("TestArc"));
            ExternalEncryptors().DeleteEncryptor(QStringLiteral("TestCrypt"));
        }
        TarnovexTest::TearDown();
    }

    // Writes a /bin/sh script into bin; mode 0755 makes it runnable by bare name through PATH.
    void Script(const QString& name, const QByteArray& body) {
        const QString path = bin + name;
        ASSERT_TRUE(WriteWhole(path, "#!/bin/sh\n" + body + "\n"));
        ::chmod(path.toUtf8().constData(), 0755);
    }
    // Registers TestArc with the two given templates; an empty QString leaves that template unset.
    // The blanks around -best must be trimmed, as the first test checks through LevelSwitch.
    void Define(const QString& addFiles, const QString& addFilesAndFolders) {
        TExternalCompressorCommands c;
        c.Name = QStringLiteral("TestArc");
        c.AddFiles = addFiles;
        c.AddFilesAndFolders = addFilesAndFolders;
        c.ArchiveExtension = QStringLiteral("ta");
        c.LevelMax = QStringLiteral(" -best ");
        std::lock_guard lock(PackerSettingsMutex());
        ExternalCompressors().Add(c);
    }
    // Returns every argument the arc script received across all its runs, in order. Empty lines
    // are skipped, so an empty argument would not show up.
    QStringList Arguments() const {
        return QString::fromUtf8(ReadWhole(run.Temp + QStringLiteral("args.txt")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Creates a file under src/, making subfolders as needed, with "data of " plus the name as
    // content, and returns its full path.
    QString Source(const QString& name) {
        const QString path = home.Path() + QStringLiteral("src/") + name;
        QDir().mkpath(FileSystem::ParentFolder(path));
        EXPECT_TRUE(WriteWhole(path, "data of " + name.toUtf8()));
        return path;
    }

    TTask task;
    // Constructed from task, which works only because task is declared above it.
    TRecordingRun run{task};
    QString bin;
    QByteArray previousPath;
};

// The password and the level switch each reach the program as one whole argument. The archive is
// given by name alone because the command runs inside run.Temp. When the command is done, the list
// file is deleted and ListFilePath is cleared.
TEST_F(ExternalPackersTest, SingleFileCommandRunsInTheTemporaryFolderWithThePasswordHiddenInTheLog) {
    Define(QStringLiteral("arc a {-p%%P} {%%S} %%A @%%LN"), {});
    task.CompressPassword = QStringLiteral("pw 1");
    TExternalCompressor compressor(task, &run);
    EXPECT_EQ(compressor.Extension(), "ta");
    EXPECT_EQ(compressor.LevelSwitch, "-best");
    const QString file = Source(QStringLiteral("a.txt"));
    ASSERT_TRUE(compressor.CompressFile(file, run.Temp + QStringLiteral("a.txt.ta")));
    // The program gets the password itself; the log shows twelve asterisks in its place.
    EXPECT_THAT(Arguments(),
                ElementsAre("a", "-ppw 1", "-best", "a.txt.ta", "@" + run.Temp + "filelist.lst"));
    // The list file holds each source by its full path, ended with CR LF.
    EXPECT_EQ(ReadWhole(run.Temp + QStringLiteral("list-copy.txt")), file.toUtf8() + "\r\n");
    EXPECT_EQ(run.Texts(TLogKind::lkSummary),
              std::vector<QString>{"Command executed (arc a -p************ -best \"a.txt.ta\" @" + run.Temp +
                                   "filelist.lst)!"});
    EXPECT_THAT(run.Texts(TLogKind::lkConsole), ElementsAre("arc: packed"));
    EXPECT_FALSE(FileSystem::Exists(run.Temp + QStringLiteral("filelist.lst")));
    EXPECT_TRUE(compressor.ListFilePath.isEmpty());
}

// The name contains command substitution, backticks, quotes, ; and &. Because the command runs
// without a shell, the archiver must receive the full path as one argument, and no pwned file may
// appear in either folder.
TEST_F(ExternalPackersTest, HostileFileNamesReachTheArchiverAsOneLiteralArgument) {
    Define(QStringLiteral("arc a %%A %%Fq"), {});
    const QString hostile = Source(QStringLiteral("x $(touch pwned); `id` \"q\" 'y' & z.txt"));
    TExternalCompressor compressor(task, &run);
    ASSERT_TRUE(compressor.CompressFile(hostile, run.Temp + QStringLiteral("x $(a);b.ta")));
    EXPECT_THAT(Arguments(), ElementsAre("a", "x $(a);b.ta", hostile));
    EXPECT_FALSE(FileSystem::Exists(run.Temp + QStringLiteral("pwned")));
    EXPECT_FALSE(FileSystem::Exists(home.Path() + QStringLiteral("pwned")));
}

TEST_F(ExternalPackersTest, ListTemplateRunsOnceAndFileTemplateOncePerEntry) {
    Define({}, QStringLiteral("arc a %%A @%%LNM"));
    const QStringList files{Source(QStringLiteral("1.txt")), home.Path() + QStringLiteral("src/sub/")};
    {
        TExternalCompressor compressor(task, &run);
        ASSERT_TRUE(compressor.CompressFiles(files, run.Temp + QStringLiteral("all.ta")));
    }
    EXPECT_EQ(ReadWhole(run.Temp + QStringLiteral("list-copy.txt")),
              (files[0] + "\r\n" + home.Path() + "src/sub\r\n" + home.Path() + "src/sub/*.*\r\n").toUtf8());
    EXPECT_EQ(run.Texts(TLogKind::lkSummary).size(), 1u);
    // Removed so that Arguments below shows only the runs of the second definition.
    QFile::remove(run.Temp + QStringLiteral("args.txt"));

    {
        std::lock_guard lock(PackerSettingsMutex());
        ExternalCompressors().DeleteCompressor(QStringLiteral("TestArc"));
    }
    // This template has a file placeholder and no list, so the command runs once per list line.
    Define({}, QStringLiteral("arc r %%A %%FNM"));
    TExternalCompressor compressor(task, &run);
    ASSERT_TRUE(compressor.CompressFiles(files, run.Temp + QStringLiteral("all.ta")));
    EXPECT_FALSE(compressor.NoFilePlaceholder);
    // One command for the file, two for the folder (its second name in a second command).
    EXPECT_THAT(Arguments(), ElementsAre("r", "all.ta", files[0], "r", "all.ta", home.Path() + "src/sub", "r",
                                         "all.ta", home.Path() + "src/sub/*.*"));
}

// --- confirmation for a move -------------------------------------------------------------------

TEST_F(ExternalPackersTest, ArchiveOfAnotherKindConfirmsTheNamedFilesTheArchiverLeftAsTheyWere) {
    // A tar archiver reading the list file; it appends to the file CHANGE_ME names after packing.
    Script(QStringLiteral("tarc"),
           "tr -d '\\r' < \"$2\" | tar --force-local -cf \"$1\" --verbatim-files-from -T - || exit 2\n"
           "if [ -n \"${CHANGE_ME:-}\" ]; then printf ' more' >> \"$CHANGE_ME\"; fi");
    // tarc receives the archive path and the list file path; tr strips the CR of each line so tar
    // reads plain names.
    Define({}, QStringLiteral("tarc %%A %%L"));
    const QString ok = Source(QStringLiteral("ok.txt"));
    const QString newline = Source(QStringLiteral("new\nline.txt"));
    const QString changing = Source(QStringLiteral("changing.txt"));
    const QString folder = home.Path() + QStringLiteral("src/");
    // Makes the script append to changing.txt after tar has read it, so the file differs at
    // confirmation from what was packed.
    qputenv("CHANGE_ME", changing.toUtf8());
    TExternalCompressor compressor(task, &run);
    const QString archive = run.Temp + QStringLiteral("all.tar");
    TPackReport report;
    // The folder gets no report entry at all, while each of the three files gets a verdict: ok is
    // confirmed, the name with a line break is left out with a warning, and the changed file is
    // refused.
    ASSERT_TRUE(compressor.CompressFiles({ok, newline, changing, folder}, archive, &report));
    qunsetenv("CHANGE_ME");
    EXPECT_THAT(report.Confirmed.keys(), UnorderedElementsAre(ok));
    EXPECT_EQ(report.WhyNotConfirmed(newline), "its name could not be given to the archiver");
    EXPECT_EQ(report.WhyNotConfirmed(changing), "changed while it was packed");
    EXPECT_EQ(report.Find(folder), nullptr);
    EXPECT_THAT(run.Texts(TLogKind::lkWarning),
                ElementsAre("\"" + newline +
                            "\" holds a line break in its name and cannot be written to the list file; it is "
                            "left out."));
    const TToolResult listing = RunTool(QStringLiteral("tar"), {QStringLiteral("-tf"), archive});
    // ok.mid(1) drops the leading slash, because tar stores absolute names without it.
    EXPECT_THAT(listing.output.toStdString(), HasSubstr(ok.mid(1).toStdString()));
}

TEST_F(ExternalPackersTest, ZipOfAnOutsideArchiverIsReadBackAndWhatItLeftOutIsNotConfirmed) {
    // A Zip archiver that silently leaves out every name holding "skip" and still exits with 0.
    Script(QStringLiteral("zipc"), "tr -d '\\r' < \"$2\" | grep -v skip | zip -q \"$1\" -@");
    // zipc leaves out skipped.txt yet exits 0. The compressor has to read the Zip back and confirm
    // only kept, which sits in a subfolder.
    Define({}, QStringLiteral("zipc %%A %%L"));
    const QString kept = Source(QStringLiteral("Sub/kept.txt"));
    const QString skipped = Source(QStringLiteral("skipped.txt"));
    TExternalCompressor compressor(task, &run);
    TPackReport report;
    ASSERT_TRUE(compressor.CompressFiles({kept, skipped}, run.Temp + QStringLiteral("all.zip"), &report));
    EXPECT_THAT(report.Confirmed.keys(), UnorderedElementsAre(kept));
    EXPECT_EQ(report.WhyNotConfirmed(skipped), "not stored in the archive");
}

TEST_F(ExternalPackersTest, ExitCodesAreJudgedAgainstTheLimitOfTheTemplate) {
    // %%E2 in the file template raises the success limit to 2 for CompressFile, so exit 2 passes
    // and exit 3 fails with a warning. The list template has no %%E, so CompressFiles resets the
    // limit to 0.
    Define(QStringLiteral("arc a %%A %%E2"), QStringLiteral("arc a %%A @%%L"));
    const QString file = Source(QStringLiteral("e.txt"));
    qputenv("ARC_EXIT", "2");
    TExternalCompressor compressor(task, &run);
    EXPECT_TRUE(compressor.CompressFile(file, run.Temp + QStringLiteral("e.ta")));
    EXPECT_EQ(compressor.MaxSuccessExitCode, 2);
    qputenv("ARC_EXIT", "3");
    EXPECT_FALSE(compressor.CompressFile(file, run.Temp + QStringLiteral("e.ta")));
    EXPECT_THAT(run.Texts(TLogKind::lkWarning),
                ElementsAre("Command executed, but abnormal exit code returned: 3."));
    // The limit of one template does not carry over to another without "%%E".
    qputenv("ARC_EXIT", "1");
    EXPECT_FALSE(compressor.CompressFiles({file}, run.Temp + QStringLiteral("all.ta")));
    EXPECT_EQ(compressor.MaxSuccessExitCode, 0);
    EXPECT_EQ(run.Texts(TLogKind::lkWarning).back(), "Command executed, but abnormal exit code returned: 1.");
    // The list file is gone after the failed operation as well.
    EXPECT_FALSE(FileSystem::Exists(run.Temp + QStringLiteral("filelist.lst")));
}

// The archiver cannot be found through PATH. The start failure is logged as an error with ENOENT's
// system text and code 2, naming the file for single-file work and no file for a list. The list
// file is removed as well.
TEST_F(ExternalPackersTest, MissingArchiverGivesTheCompressErrorWithTheSystemsText) {
    Define(QStringLiteral("no-such-archiver a %%A"), QStringLiteral("no-such-archiver a %%A @%%L"));
    const QString file = Source(QStringLiteral("m.txt"));
    TExternalCompressor compressor(task, &run);
    EXPECT_FALSE(compressor.CompressFile(file, run.Temp + QStringLiteral("m.ta")));
    const QString description = FileSystem::ErrorText(ENOENT);
    EXPECT_THAT(run.Texts(TLogKind::lkError),
                ElementsAre("Error compressing file \"" + file + "\"! (Description: " + description +
                            "; System error code: 2)."));
    EXPECT_FALSE(compressor.CompressFiles({file}, run.Temp + QStringLiteral("all.ta")));
    EXPECT_EQ(run.Texts(TLogKind::lkError).back(),
              "Error compressing files! (Description: " + description + "; System error code: 2).");
    EXPECT_FALSE(FileSystem::Exists(run.Temp + QStringLiteral("filelist.lst")));
}

// An unknown CompressType selects the entry at index 12 of DefaultCompressors, whose switch for
// level 9 is -exx.
TEST_F(ExternalPackersTest, UnknownCompressorNameFallsBackToTheShippedZipDefinition) {
    task.CompressType = QStringLiteral("nothing of that name");
    TExternalCompressor compressor(task, &run);
    EXPECT_EQ(compressor.Commands, DefaultCompressors()[12]);
    EXPECT_EQ(compressor.LevelSwitch, "-exx");
}

TEST_F(ExternalPackersTest, DefaultEncryptorsRoundTripThroughCrypt) {
    task.CryptUse = true;
    task.CryptPassword = QStringLiteral("s3cret pass");
    const QString file = Source(QStringLiteral("doc.txt"));
    for (const TExternalEncryptorCommands& definition : DefaultEncryptors()) {
        SCOPED_TRACE(definition.Name.toStdString());
        task.CryptType = definition.Name;
        // Cleared for each definition, so summary 0 is this definition's encrypt command.
        run.Records.clear();
        TExternalEncryptor encryptor(task, &run);
        const QString encrypted = run.Temp + QStringLiteral("doc.txt.crypt");
        ASSERT_TRUE(encryptor.EncryptFile(file, encrypted));
        EXPECT_NE(ReadWhole(encrypted), ReadWhole(file));
        // The password goes to crypt on a descriptor: the logged command has nothing to mask.
        EXPECT_THAT(run.Texts(TLogKind::lkSummary)[0].toStdString(), HasSubstr("\" --password-fd=3)!"));
        // Decrypting into a folder names the result after the source without ".crypt".
        const QString out = home.Path() + QStringLiteral("out/");
        QDir().mkpath(out);
        ASSERT_TRUE(encryptor.DecryptFile(encrypted, out));
        EXPECT_EQ(ReadWhole(out + QStringLiteral("doc.txt")), ReadWhole(file));
        QFile::remove(out + QStringLiteral("doc.txt"));
        QFile::remove(encrypted);
    }
}

// The command lines of the processes this test program started (children of any of its threads).
std::vector<QByteArray> ChildCommandLines() {
    std::vector<QByteArray> lines;
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& thread : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(thread + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& pid : children.readAll().split(' ')) {
            if (pid.trimmed().isEmpty())
                continue;
            QFile cmdline(QStringLiteral("/proc/") + QString::fromLatin1(pid.trimmed()) +
                          QStringLiteral("/cmdline"));
            if (cmdline.open(QIODevice::ReadOnly))
                lines.push_back(cmdline.readAll());
        }
    }
    return lines;
}

// Skips when the kernel has no per-thread children file. A 96 MiB source keeps crypt busy on a
// worker thread while the main thread polls the command lines of every child. The test fails if
// the password appears in any of them, and it requires at least one sighting of crypt to show that
// the polling saw the process.
TEST_F(ExternalPackersTest, OtherUsersCannotReadThePasswordInCryptsCommandLine) {
    if (!QFile::exists(QStringLiteral("/proc/self/task/%1/children").arg(::gettid())))
        GTEST_SKIP() << "this kernel does not list the children of a thread";
    task.CryptUse = true;
    task.CryptType = QStringLiteral("AES (256 Bit)");
    const QByteArray password = "Pw-9f3kQ-zz";
    task.CryptPassword = QString::fromLatin1(password);
    // Big enough that crypt runs for a while and its command line is read many times.
    const QString file = home.Path() + QStringLiteral("src/big.bin");
    QDir().mkpath(home.Path() + QStringLiteral("src"));
    {
        QFile big(file);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 20, 'b');
        for (int i = 0; i < 96; ++i)
            ASSERT_EQ(big.write(block), block.size());
    }
    for (const bool encrypt : {true, false}) {
        SCOPED_TRACE(encrypt ? "encrypt" : "decrypt");
        const QString encrypted = run.Temp + QStringLiteral("big.bin.crypt");
        const QString out = home.Path() + QStringLiteral("out.bin");
        std::atomic<bool> done{false};
        bool ok = false;
        // ok is written on the worker thread and read only after join; done is atomic because the
        // main thread polls it meanwhile.
        std::thread worker([&] {
            // Without a run, as the decrypt wizard does it.
            TExternalEncryptor encryptor(task, encrypt ? &run : nullptr);
            ok = encrypt ? encryptor.EncryptFile(file, encrypted) : encryptor.DecryptFile(encrypted, out);
            done = true;
        });
        int seen = 0;
        bool exposed = false;
        while (!done) {
            for (const QByteArray& line : ChildCommandLines()) {
                if (line.contains(password))
                    exposed = true;
                if (line.contains("crypt"))
                    ++seen;
            }
        }
        worker.join();
        ASSERT_TRUE(ok);
        EXPECT_FALSE(exposed);
        EXPECT_GT(seen, 0) << "crypt's command line was never seen";
    }
    // The decrypt pass wrote out.bin, so this checks the full 96 MiB round trip.
    EXPECT_EQ(ReadWhole(home.Path() + QStringLiteral("out.bin")), ReadWhole(file));
}

// TestCrypt's encrypt template names a missing program, which gives an error carrying ENOENT. Its
// decrypt template runs the real crypt on a file crypt never made, so crypt exits 1 and, under the
// %%E0 limit, this becomes a warning.
TEST_F(ExternalPackersTest, EncryptorFailuresAreReportedOnlyWithARun) {
    TExternalEncryptorCommands missing;
    missing.Name = QStringLiteral("TestCrypt");
    missing.Crypt = QStringLiteral("no-such-crypt %%S %%D %%P");
    missing.Decrypt = QStringLiteral("crypt -ea %%S %%D %%P %%E0");
    {
        std::lock_guard lock(PackerSettingsMutex());
        ExternalEncryptors().Add(missing);
    }
    task.CryptType = QStringLiteral("TestCrypt");
    task.CryptPassword = QStringLiteral("pw");
    const QString file = Source(QStringLiteral("c.txt"));
    TExternalEncryptor encryptor(task, &run);
    EXPECT_FALSE(encryptor.EncryptFile(file, run.Temp + QStringLiteral("c.txt.crypt")));
    EXPECT_THAT(run.Texts(TLogKind::lkError),
                ElementsAre("Encryption error! (Description: " + FileSystem::ErrorText(ENOENT) +
                            "; System error code: 2)."));
    // crypt refuses a file it did not make: the abnormal exit is a warning.
    EXPECT_FALSE(encryptor.DecryptFile(file, run.Temp + QStringLiteral("c.out")));
    EXPECT_THAT(run.Texts(TLogKind::lkWarning),
                ElementsAre("Command executed, but abnormal exit code returned: 1."));
    EXPECT_FALSE(FileSystem::Exists(run.Temp + QStringLiteral("c.out")));

    // Without a run (the decrypt wizard) nothing is logged and the work folder is the program's.
    TExternalEncryptor alone(task, nullptr);
    // Fails as well, but adds no records to run.
    EXPECT_FALSE(alone.EncryptFile(file, run.Temp + QStringLiteral("c2.crypt")));
    EXPECT_EQ(run.Records.size(), 4u);  // the two commands and the two failures above
}

}  // namespace
