/*
 * Runs the companion crypt program as a separate process against a 300000-byte file in a temporary
 * home and checks what it does from outside. Each encrypt and decrypt switch pair must round-trip,
 * and the output must start with the TNXCRYPT marker and differ from run to run. Wrong passwords
 * and damaged files must fail without leaving output or temporary files behind. Usage errors exit
 * with 2 and refused work exits with 1. SetUp writes the source file; tests then call Crypt, which
 * goes through RunTool, or CryptWithInput, which supplies standard input so the password can
 * arrive on a descriptor.
 */
#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <ostream>

#include "PackingSupport.h"
#include "fixtures/TempHome.h"

namespace {

using ::testing::HasSubstr;

// Pairs an encrypt switch with the decrypt switch for the same format;
// DecryptingWithAnotherModeNamesTheRightOne shows that a mismatched decrypt switch is refused.
struct TCryptMode {
    const char* encrypt;
    const char* decrypt;
};

// The companion encryptor, run as the default encryptor definitions run it.
class CryptTest : public TarnovexTest {
protected:
    // The bytes repeat with period 251 but are never constant, so any 64-byte slice is distinctive
    // enough that finding it in the cipher text would show leaked plain text; e.g. byte 2 is 262 %
    // 251 = 11.
    void SetUp() override {
        plain = home.Path() + QStringLiteral("doc.txt");
        QByteArray data;
        for (int i = 0; i < 300000; ++i)
            data += static_cast<char>((i * 131) % 251);
        ASSERT_TRUE(WriteWhole(plain, data));
    }
    // Starts crypt from the folder CryptFolder() gives, so no PATH lookup is involved; RunTool
    // collects its output and exit code.
    static TToolResult Crypt(const QStringList& arguments) {
        return RunTool(CryptFolder() + "crypt", arguments);
    }
    QString File(const QString& name) const { return home.Path() + name; }

    QString plain;
};

// The same two paths are reused for every mode, so after each pass the folder should hold only
// doc.txt and doc.txt.crypt; the entry count of 2 proves that the failed decrypt left no partial
// or temporary file.
TEST_F(CryptTest, EveryModeRoundTripsAndRejectsAWrongPasswordWithoutOutput) {
    const TCryptMode modes[] = {{"-c", "-e"}, {"-c3", "-e3"}, {"-cd", "-ed"}, {"-ca", "-ea"}};
    // Starts empty, so the first mode is compared against nothing; each later mode must produce
    // different bytes from the one before it.
    QByteArray previous;
    for (const TCryptMode& mode : modes) {
        SCOPED_TRACE(mode.encrypt);
        const QString encrypted = File(QStringLiteral("doc.txt.crypt"));
        const QString decrypted = File(QStringLiteral("back.txt"));
        TToolResult r = Crypt({mode.encrypt, plain, encrypted, QStringLiteral("pass word")});
        ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
        const QByteArray cipher = ReadWhole(encrypted);
        EXPECT_TRUE(cipher.startsWith("TNXCRYPT"));
        // The 64 bytes at offset 1000 must not appear verbatim in the output, which rules out a
        // mode that stores the plain text.
        EXPECT_FALSE(cipher.contains(ReadWhole(plain).mid(1000, 64)));
        EXPECT_NE(cipher, previous);
        previous = cipher;

        r = Crypt({mode.decrypt, encrypted, decrypted, QStringLiteral("pass word")});
        ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
        EXPECT_EQ(ReadWhole(decrypted), ReadWhole(plain));
        // Removed so that the failed decrypt below must not bring the file back.
        QFile::remove(decrypted);

        // Only the case of the last letter differs, so the password comparison must be exact.
        r = Crypt({mode.decrypt, encrypted, decrypted, QStringLiteral("pass worD")});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_THAT(r.output.toStdString(), HasSubstr("wrong password"));
        EXPECT_FALSE(QFile::exists(decrypted));
        EXPECT_EQ(QDir(home.Path()).entryList(QDir::Files).size(), 2);  // no temporary file left behind
    }
}

TEST_F(CryptTest, SameFileAndPasswordEncryptDifferentlyEachTime) {
    ASSERT_EQ(Crypt({"-ca", plain, File("one"), "pw"}).exitCode, 0);
    ASSERT_EQ(Crypt({"-ca", plain, File("two"), "pw"}).exitCode, 0);
    EXPECT_NE(ReadWhole(File("one")), ReadWhole(File("two")));
    EXPECT_EQ(ReadWhole(File("one")).size(), ReadWhole(File("two")).size());
}

// For three mode pairs, each damaged variant is written over the same encrypted path. Decrypting
// it must exit non-zero, print something and create no output file.
TEST_F(CryptTest, AlteredOrCutFilesAreDetectedAndNothingIsWritten) {
    for (const TCryptMode& mode :
         {TCryptMode{"-c3", "-e3"}, TCryptMode{"-ca", "-ea"}, TCryptMode{"-c", "-e"}}) {
        SCOPED_TRACE(mode.encrypt);
        const QString encrypted = File(QStringLiteral("x.crypt"));
        ASSERT_EQ(Crypt({mode.encrypt, plain, encrypted, "pw"}).exitCode, 0);
        const QByteArray good = ReadWhole(encrypted);
        const auto expectRejected = [&](const QByteArray& bad, const char* what) {
            SCOPED_TRACE(what);
            ASSERT_TRUE(WriteWhole(encrypted, bad));
            const TToolResult r = Crypt({mode.decrypt, encrypted, File("out"), "pw"});
            EXPECT_NE(r.exitCode, 0);
            EXPECT_FALSE(r.output.isEmpty());
            EXPECT_FALSE(QFile::exists(File("out")));
        };
        QByteArray flipped = good;
        // For a 300000-byte source the middle byte lies well inside the encrypted body; only its
        // lowest bit changes.
        flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x01);
        expectRejected(flipped, "a bit in the middle");
        QByteArray lastByte = good;
        // The label calls the last byte the check value; a change to its top bit must be caught
        // like any other change.
        lastByte[good.size() - 1] = static_cast<char>(lastByte[good.size() - 1] ^ 0x80);
        expectRejected(lastByte, "the check value");
        // What remains still begins with an intact header, so the loss of the last 40 bytes has to
        // be noticed later in the file.
        expectRejected(good.left(good.size() - 40), "cut short");
        // The label says the header is longer than 20 bytes, so the reader reaches end of file
        // inside it.
        expectRejected(good.left(20), "only a piece of the header");
        QByteArray iterations = good;
        iterations[15] = static_cast<char>(iterations[15] ^ 0x02);  // iteration count in the header
        expectRejected(iterations, "the header");
        // Text without the marker at its start must be refused as well.
        expectRejected(QByteArray("plain text, never encrypted"), "not a crypt file");
        // Removed so the next mode starts from a fresh encryption rather than from the last
        // damaged variant.
        QFile::remove(encrypted);
    }
}

// Decrypting a -ca file with -e3 must fail with exit 1, and the message must name -ea, so crypt
// has to recognise from the file itself which mode made it.
TEST_F(CryptTest, DecryptingWithAnotherModeNamesTheRightOne) {
    ASSERT_EQ(Crypt({"-ca", plain, File("a.crypt"), "pw"}).exitCode, 0);
    const TToolResult r = Crypt({"-e3", File("a.crypt"), File("out"), "pw"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.output.toStdString(), HasSubstr("-ea"));
    EXPECT_FALSE(QFile::exists(File("out")));
}

// Encrypting into a folder appends .crypt to the source name, and decrypting into one strips it.
// The restore folder is given once with a trailing slash and once without, and both forms must
// count as a folder.
TEST_F(CryptTest, AFolderAsDestinationTakesTheSourcesName) {
    const QString folder = File(QStringLiteral("target"));
    QDir().mkpath(folder);
    ASSERT_EQ(Crypt({"-ca", plain, folder, "pw"}).exitCode, 0);
    const QString encrypted = folder + QStringLiteral("/doc.txt.crypt");
    ASSERT_TRUE(QFile::exists(encrypted));
    QDir().mkpath(File(QStringLiteral("restore")));
    ASSERT_EQ(Crypt({"-ea", encrypted, File(QStringLiteral("restore/")), "pw"}).exitCode, 0);
    EXPECT_EQ(ReadWhole(File(QStringLiteral("restore/doc.txt"))), ReadWhole(plain));
    // The upper-case extension of an encrypted file is removed as well.
    QFile::rename(encrypted, folder + QStringLiteral("/Other.CRYPT"));
    ASSERT_EQ(Crypt({"-ea", folder + "/Other.CRYPT", File(QStringLiteral("restore")), "pw"}).exitCode, 0);
    EXPECT_TRUE(QFile::exists(File(QStringLiteral("restore/Other"))));
}

// A failed decrypt must leave an existing target untouched, while a successful one replaces it.
// Naming the source as its own target must exit 1 and leave the source bytes unchanged.
TEST_F(CryptTest, ExistingTargetIsReplacedOnlyOnSuccessAndNeverTheSourceItself) {
    const QString target = File(QStringLiteral("keep.txt"));
    ASSERT_TRUE(WriteWhole(target, "previous"));
    ASSERT_EQ(Crypt({"-ca", plain, File("e.crypt"), "pw"}).exitCode, 0);
    EXPECT_NE(Crypt({"-ea", File("e.crypt"), target, "bad"}).exitCode, 0);
    EXPECT_EQ(ReadWhole(target), "previous");
    ASSERT_EQ(Crypt({"-ea", File("e.crypt"), target, "pw"}).exitCode, 0);
    EXPECT_EQ(ReadWhole(target), ReadWhole(plain));

    const QByteArray before = ReadWhole(plain);
    EXPECT_EQ(Crypt({"-ca", plain, plain, "pw"}).exitCode, 1);
    EXPECT_EQ(ReadWhole(plain), before);
}

// crypt with standard input as given, the way a shell script feeds it.
TToolResult CryptWithInput(const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(CryptFolder() + "crypt", arguments);
    TToolResult result;
    // If the process does not start within 30 seconds, the result goes back default-constructed.
    if (!process.waitForStarted(30000))
        return result;
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    result.output = process.readAll();
    // A crash or a kill is reported as -1, which never matches the expected codes 0, 1 or 2.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

TEST_F(CryptTest, PasswordFromADescriptorOrStillFromTheCommandLineWithAWarning) {
    const QString encrypted = File(QStringLiteral("d.crypt"));
    // One line feed at the end, as echo gives it, is not part of the password.
    TToolResult r = CryptWithInput({"-ca", plain, encrypted, "--password-fd", "0"}, "pass word\n");
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    // The descriptor route must print nothing at all, not even a warning.
    EXPECT_TRUE(r.output.isEmpty()) << r.output.toStdString();
    // The same password given on the command line must decrypt the file, which proves the trailing
    // line feed was dropped on the way in; this older form must warn and point to --password-fd.
    r = Crypt({"-ea", encrypted, File("back.txt"), "pass word"});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_EQ(ReadWhole(File("back.txt")), ReadWhole(plain));
    // The old form works, and says that others can read such a password.
    EXPECT_THAT(r.output.toStdString(), HasSubstr("warning"));
    EXPECT_THAT(r.output.toStdString(), HasSubstr("--password-fd"));

    // "=N" works too, and without a line feed the whole input is the password.
    QFile::remove(File("back.txt"));
    r = CryptWithInput({"-ea", encrypted, File("back.txt"), "--password-fd=0"}, "pass word");
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_EQ(ReadWhole(File("back.txt")), ReadWhole(plain));
    QFile::remove(File("back.txt"));
    // Only one line feed is removed, so the password becomes "pass word\n" and fails as a wrong
    // password rather than as bad usage.
    r = CryptWithInput({"-ea", encrypted, File("back.txt"), "--password-fd=0"}, "pass word\n\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.output.toStdString(), HasSubstr("wrong password"));

    // Wrong uses: an empty descriptor, a closed one, a password twice.
    EXPECT_EQ(CryptWithInput({"-ea", encrypted, File("x"), "--password-fd", "0"}, "").exitCode, 2);
    // Descriptor 57 is expected not to be open in the child, so crypt must stop with usage code 2
    // and name the descriptor.
    r = Crypt({"-ea", encrypted, File("x"), "--password-fd", "57"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.output.toStdString(), HasSubstr("descriptor 57"));
    // A password given both as an argument and on a descriptor is a usage error.
    EXPECT_EQ(CryptWithInput({"-ea", encrypted, File("x"), "pw", "--password-fd=0"}, "pw").exitCode, 2);
    EXPECT_FALSE(QFile::exists(File("x")));
}

TEST_F(CryptTest, UsageErrorsAndHelp) {
    TToolResult r = Crypt({"-ca", plain, File("x")});  // the template drops an empty password
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.output.toStdString(), HasSubstr("password"));
    // An unknown switch is a usage error, exit 2.
    EXPECT_EQ(Crypt({"-x", plain, File("x"), "pw"}).exitCode, 2);
    // A missing source is refused work, exit 1, and no output file may appear.
    EXPECT_EQ(Crypt({"-ca", File("missing"), File("x"), "pw"}).exitCode, 1);
    EXPECT_FALSE(QFile::exists(File("x")));
    r = Crypt({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    // The help text must list the switch pairs and describe the file format.
    EXPECT_THAT(r.output.toStdString(), HasSubstr("-ca  / -ea"));
    EXPECT_THAT(r.output.toStdString(), HasSubstr("File format"));
}

}  // namespace
