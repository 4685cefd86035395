/*
 * Tests how packer and encryptor command templates are expanded: ExpandArchiverTemplate and
 * ExpandEncryptorTemplate replace %%-placeholders with quoted values. Besides the command, an
 * expansion returns a log text with the password masked, an optional exit-code limit and an
 * optional second command for folder entries. Archiver expansions also return the entries named in
 * a list file, which %%L words write. Values builds the inputs under the fixture's home folder,
 * and List gives the list file path that tests read back with ReadWhole. SplitCommandLine shows
 * the separate arguments a program would receive, and DefaultCompressors and DefaultEncryptors
 * supply the shipped templates.
 */
#include <gmock/gmock.h>

#include <ostream>

#include "PackingSupport.h"
#include "fixtures/TempHome.h"
#include "packing/CommandLine.h"
#include "packing/CommandTemplate.h"
#include "packing/ExternalPackers.h"
#include "packing/PackerSettings.h"

// Lets gtest print QString values as quoted text in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using ::testing::ElementsAre;

class CommandTemplateTest : public TarnovexTest {
protected:
    // Although ArchivePath is a full path, the tests expect %%A to give only the quoted file name
    // "arc.rar", whereas %%W gives the whole temporary folder.
    TArchiverTemplateValues Values() {
        TArchiverTemplateValues v;
        v.ArchivePath = home.Path() + QStringLiteral("run/arc.rar");
        v.TempFolder = home.Path() + QStringLiteral("run/");
        v.ListFilePath = home.Path() + QStringLiteral("filelist.lst");
        v.Files = {QStringLiteral("/data/a.txt")};
        return v;
    }
    QString List() const { return home.Path() + QStringLiteral("filelist.lst"); }
};

TEST_F(CommandTemplateTest, DefaultRarTemplateWithoutPasswordAtMediumLevel) {
    TArchiverTemplateValues v = Values();
    // Entry 9 is the rar definition, and level 5 maps to "-m3"; the template has no %%F word, so
    // NoFilePlaceholder is true and the list file holds the single entry ending in CRLF.
    const TExternalCompressorCommands rar = DefaultCompressors()[9];
    v.LevelSwitch = LevelSwitchFor(rar, 5);
    const TArchiverExpansion e = ExpandArchiverTemplate(rar.AddFiles, v);
    ASSERT_TRUE(e.Ok);
    // The removed words leave their blanks behind.
    EXPECT_EQ(e.Command.Command, "rar a -y   -w" + v.TempFolder + " -m3 -- \"arc.rar\" @" + List());
    EXPECT_FALSE(e.SecondCommand.has_value());
    EXPECT_TRUE(e.NoFilePlaceholder);
    EXPECT_FALSE(e.MaxSuccessExitCode.has_value());
    EXPECT_EQ(ReadWhole(List()), "/data/a.txt\r\n");
}

// Levels map to ranges: 0–1 give "-m1", 2–7 give "-m3", 8–9 give "-m5", and anything outside 0–9
// gives no switch.
TEST_F(CommandTemplateTest, LevelSwitchesFollowTheCompressionLevel) {
    const TExternalCompressorCommands rar = DefaultCompressors()[9];
    EXPECT_EQ(LevelSwitchFor(rar, 0), "-m1");
    EXPECT_EQ(LevelSwitchFor(rar, 1), "-m1");
    EXPECT_EQ(LevelSwitchFor(rar, 2), "-m3");
    EXPECT_EQ(LevelSwitchFor(rar, 7), "-m3");
    EXPECT_EQ(LevelSwitchFor(rar, 8), "-m5");
    EXPECT_EQ(LevelSwitchFor(rar, 9), "-m5");
    EXPECT_EQ(LevelSwitchFor(rar, 10), "");
    EXPECT_EQ(LevelSwitchFor(rar, -1), "");
    // A definition without switches: the {%%S} word disappears.
    TArchiverTemplateValues v = Values();
    // Entry 0 has no switches, so the level switch is empty and the whole braced word vanishes.
    v.LevelSwitch = LevelSwitchFor(DefaultCompressors()[0], 9);
    const TArchiverExpansion e = ExpandArchiverTemplate(QStringLiteral("ace32 a {%%S} %%A"), v);
    EXPECT_EQ(e.Command.Command, "ace32 a  \"arc.rar\"");
}

TEST_F(CommandTemplateTest, OnlyTheFirstOccurrenceIsExpandedAndLowerCaseFormsStay) {
    const TArchiverExpansion e =
        ExpandArchiverTemplate(QStringLiteral("x %%A %%A %%fq %COMSPEC% -t%%W"), Values());
    EXPECT_EQ(e.Command.Command, "x \"arc.rar\" %%A %%fq %COMSPEC% -t" + Values().TempFolder);
}

TEST_F(CommandTemplateTest, SwitchPrefixAndPasswordAreJoinedAndTheLogHidesThePassword) {
    TArchiverTemplateValues v = Values();
    v.Password = QStringLiteral("a");  // also a letter of the command itself
    // A braced word is removed when its value is empty, as {-ap%%R} is here; the password "a" is
    // joined to its "-p" prefix.
    const TArchiverExpansion e = ExpandArchiverTemplate(QStringLiteral("rar a {-p%%P} {-ap%%R} %%A"), v);
    EXPECT_EQ(e.Command.Command, "rar a -pa  \"arc.rar\"");
    // Masked where the password was inserted, not at the first "a" of the command.
    EXPECT_EQ(e.Command.LogText, "rar a -p************  \"arc.rar\"");
}

TEST_F(CommandTemplateTest, InsertedValuesReachTheProgramAsSingleLiteralArguments) {
    TArchiverTemplateValues v = Values();
    // Quotes, shell substitutions, semicolons and backticks in a value must reach the program as
    // one literal argument after SplitCommandLine.
    v.ArchivePath = home.Path() + QStringLiteral("run/it's \"$(rm -rf ~)\"; `id`.zip");
    v.Password = QStringLiteral("p w\"d\\");
    const TArchiverExpansion e = ExpandArchiverTemplate(QStringLiteral("prog {-p%%P} %%A"), v);
    EXPECT_THAT(SplitCommandLine(e.Command.Command),
                ElementsAre("prog", "-pp w\"d\\", "it's \"$(rm -rf ~)\"; `id`.zip"));
}

TEST_F(CommandTemplateTest, PlaceholdersInsideInsertedValuesAreNotExpanded) {
    TArchiverTemplateValues v = Values();
    // Inserted text is not searched again, so %%P and %%L inside the archive name stay literal;
    // without a %%L word no list file is written.
    v.ArchivePath = home.Path() + QStringLiteral("run/x%%P%%L.zip");
    v.Password = QStringLiteral("secret");
    const TArchiverExpansion e = ExpandArchiverTemplate(QStringLiteral("prog %%A"), v);
    EXPECT_EQ(e.Command.Command, "prog \"x%%P%%L.zip\"");
    EXPECT_FALSE(e.ListFileWritten);
}

TEST_F(CommandTemplateTest, ExitLimitComesFromTheDigitsOfItsWord) {
    const auto limit = [&](const QString& word) {
        return ExpandArchiverTemplate(QStringLiteral("prog ") + word + QStringLiteral(" %%A"), Values());
    };
    // The digits after %%E set MaxSuccessExitCode and the word is removed from the command; with
    // no digits, or more than can be read as a number, the limit is 0.
    EXPECT_EQ(limit(QStringLiteral("%%E2")).MaxSuccessExitCode, 2);
    EXPECT_EQ(limit(QStringLiteral("%%E2")).Command.Command, "prog  \"arc.rar\"");
    EXPECT_EQ(limit(QStringLiteral("%%E")).MaxSuccessExitCode, 0);
    EXPECT_EQ(limit(QStringLiteral("%%E99999999999")).MaxSuccessExitCode, 0);  // not a number
}

TEST_F(CommandTemplateTest, ListFileFlagsPrepareFolderEntries) {
    TArchiverTemplateValues v = Values();
    v.Files = {QStringLiteral("/data/"), QStringLiteral("/data/my file.txt"), QStringLiteral("/data/a\\b")};
    ASSERT_TRUE(ExpandArchiverTemplate(QStringLiteral("x @%%LNM"), v).Ok);
    EXPECT_EQ(ReadWhole(List()), "/data\r\n/data/*.*\r\n/data/my file.txt\r\n/data/a\\b\r\n");
    ASSERT_TRUE(ExpandArchiverTemplate(QStringLiteral("x @%%LM"), v).Ok);
    EXPECT_EQ(ReadWhole(List()), "/data/*.*\r\n/data/my file.txt\r\n/data/a\\b\r\n");
    // 'S' rewrites nothing: a backslash is an ordinary character of a name here.
    ASSERT_TRUE(ExpandArchiverTemplate(QStringLiteral("x @%%LNQS"), v).Ok);
    EXPECT_EQ(ReadWhole(List()), "/data\r\n\"/data/my file.txt\"\r\n/data/a\\b\r\n");
    ASSERT_TRUE(ExpandArchiverTemplate(QStringLiteral("x @%%Lq"), v).Ok);
    EXPECT_EQ(ReadWhole(List()), "\"/data/\"\r\n\"/data/my file.txt\"\r\n\"/data/a\\b\"\r\n");
    const TArchiverExpansion e = ExpandArchiverTemplate(QStringLiteral("x @%%LNMA"), v);
    EXPECT_EQ(e.Command.Command, "x @" + List());
}

TEST_F(CommandTemplateTest, NamesTheListCannotCarryAreLeftOutAndOnlyTheOthersAreNamed) {
    TArchiverTemplateValues v = Values();
    // A name containing a line break would split into extra list lines, so it is moved to
    // SkippedEntries; NamedEntries lists only what the list file actually carries.
    v.Files = {QStringLiteral("/data/ok"), QStringLiteral("/data/x\n/etc/passwd"),
               QStringLiteral("/data/q\"uote"), QStringLiteral("/data/sub/")};
    TArchiverExpansion e = ExpandArchiverTemplate(QStringLiteral("x @%%L"), v);
    ASSERT_TRUE(e.Ok);
    EXPECT_EQ(ReadWhole(List()), "/data/ok\r\n/data/q\"uote\r\n/data/sub/\r\n");
    EXPECT_THAT(e.SkippedEntries, ElementsAre("/data/x\n/etc/passwd"));
    EXPECT_THAT(e.NamedEntries, ElementsAre("/data/ok", "/data/q\"uote", "/data/sub/"));
    // In quoted lines a double quote would end the name early.
    e = ExpandArchiverTemplate(QStringLiteral("x @%%Lq"), v);
    // With q, a name containing a double quote goes to UnquotableEntries and is also left out of
    // the list.
    EXPECT_EQ(ReadWhole(List()), "\"/data/ok\"\r\n\"/data/sub/\"\r\n");
    EXPECT_THAT(e.UnquotableEntries, ElementsAre("/data/q\"uote"));
    EXPECT_THAT(e.NamedEntries, ElementsAre("/data/ok", "/data/sub/"));
}

TEST_F(CommandTemplateTest, FilePlaceholderPassesABackslashNameUnchanged) {
    TArchiverTemplateValues v = Values();
    v.Files = {QStringLiteral("/d/back\\slash.txt"), QStringLiteral("/d/end\\")};
    for (int index = 0; index < 2; ++index) {
        v.FileIndex = index;
        // Entry 11 is the tar template; backslashes, including a trailing one, reach tar unchanged
        // as part of the name.
        const TArchiverExpansion e = ExpandArchiverTemplate(DefaultCompressors()[11].AddFilesAndFolders, v);
        EXPECT_THAT(SplitCommandLine(e.Command.Command),
                    ElementsAre("tar", "--force-local", "-rf", "arc.rar", v.Files[index]));
        EXPECT_THAT(e.NamedEntries, ElementsAre(v.Files[index]));
    }
}

TEST_F(CommandTemplateTest, FilePlaceholderNamesOneEntryAndAFolderMakesASecondCommand) {
    TArchiverTemplateValues v = Values();
    v.Files = {QStringLiteral("/d/a b.txt"), QStringLiteral("/d/sub/")};
    v.LevelSwitch = QStringLiteral("-9");
    v.FileIndex = 0;
    // FileIndex chooses which entry %%F names, and q quotes it because it contains a blank; the
    // {%%S} word takes the "-9" switch.
    TArchiverExpansion e = ExpandArchiverTemplate(QStringLiteral("tar -rf %%A %%FSq32768 {%%S} %%E3"), v);
    EXPECT_FALSE(e.NoFilePlaceholder);
    EXPECT_EQ(e.Command.Command, "tar -rf \"arc.rar\" \"/d/a b.txt\" -9 ");
    EXPECT_FALSE(e.SecondCommand.has_value());

    v.FileIndex = 1;
    e = ExpandArchiverTemplate(QStringLiteral("tar -rf %%A %%FNM {%%S} %%E3"), v);
    EXPECT_EQ(e.Command.Command, "tar -rf \"arc.rar\" /d/sub -9 ");
    ASSERT_TRUE(e.SecondCommand.has_value());
    // The level switch and the exit limit apply to the second command as well.
    EXPECT_EQ(e.SecondCommand->Command, "tar -rf \"arc.rar\" /d/sub/*.* -9 ");
    EXPECT_EQ(e.MaxSuccessExitCode, 3);

    // FileIndex -1 selects no entry, so the %%F word is left as written.
    v.FileIndex = -1;  // no entry: the word stays as written
    e = ExpandArchiverTemplate(QStringLiteral("tar %%FSq32768"), v);
    EXPECT_EQ(e.Command.Command, "tar %%FSq32768");
}

TEST_F(CommandTemplateTest, ListFileThatCannotBeWrittenFailsTheExpansion) {
    TArchiverTemplateValues v = Values();
    // The list file's folder does not exist, so writing fails and the expansion reports Ok false
    // with an error text.
    v.ListFilePath = home.Path() + QStringLiteral("missing/folder/filelist.lst");
    const TArchiverExpansion e = ExpandArchiverTemplate(QStringLiteral("x @%%L"), v);
    EXPECT_FALSE(e.Ok);
    EXPECT_FALSE(e.Error.isEmpty());
}

TEST_F(CommandTemplateTest, EncryptorTemplateQuotesPathsAndDropsAnEmptyPassword) {
    // Source and destination paths are quoted; the empty third value removes {-k%%P}, leaving its
    // blanks, and %%E1 sets the limit to 1.
    TEncryptorExpansion e =
        ExpandEncryptorTemplate(QStringLiteral("crypt -c %%S %%D {-k%%P} %%E1"),
                                {QStringLiteral("/a b/x"), QStringLiteral("/t/x.crypt"), {}});
    EXPECT_EQ(e.Command.Command, "crypt -c \"/a b/x\" \"/t/x.crypt\"  ");
    EXPECT_EQ(e.MaxSuccessExitCode, 1);
    EXPECT_FALSE(e.PasswordOnDescriptor);
    // An outside definition's "%%P" still gives the password, masked in the log.
    e = ExpandEncryptorTemplate(QStringLiteral("crypt -c %%S %%D %%P"),
                                {QStringLiteral("/s"), QStringLiteral("/d\\"), QStringLiteral("pw")});
    // A trailing backslash is doubled inside the quotes, so splitting gives back "/d\"; a bare %%P
    // outside braces still inserts the password, and the log masks it.
    EXPECT_EQ(e.Command.LogText, "crypt -c \"/s\" \"/d\\\\\" ************");
    EXPECT_THAT(SplitCommandLine(e.Command.Command), ElementsAre("crypt", "-c", "/s", "/d\\", "pw"));
    EXPECT_FALSE(e.PasswordOnDescriptor);
}

TEST_F(CommandTemplateTest, ShippedEncryptorsNeverPutThePasswordOnTheCommandLine) {
    for (const TExternalEncryptorCommands& definition : DefaultEncryptors()) {
        for (const QString& templateText : {definition.Crypt, definition.Decrypt}) {
            SCOPED_TRACE(templateText.toStdString());
            // The fourth value, 3, is passed to the shipped templates, and every shipped template
            // must pass the password as "--password-fd=3" for its last argument; the log then
            // equals the command, since no password appears in it.
            const TEncryptorExpansion e = ExpandEncryptorTemplate(
                templateText, {QStringLiteral("/s"), QStringLiteral("/d"), QStringLiteral("Pw-Secret"), 3});
            EXPECT_FALSE(e.Command.Command.contains(QStringLiteral("Pw-Secret")));
            EXPECT_TRUE(e.PasswordOnDescriptor);
            EXPECT_EQ(SplitCommandLine(e.Command.Command).last(), "--password-fd=3");
            EXPECT_EQ(e.Command.LogText, e.Command.Command);
        }
    }
}

}  // namespace
