/*
 * Checks how language files are loaded, looked up and listed: built-in English defaults are used
 * when no file is active, and values are read from sections and keys matched without letter case.
 * The "*|*" separator becomes CR LF only in message texts. File names are resolved by letter case
 * and folder rules, and captions map to picture indexes. Each test writes its files into the
 * fixture's temporary home, loads one by name, then asks Translate or LanguageValue. The loaded
 * language is process-wide state, so every test begins and ends with it unloaded, and the last
 * test reads it from several threads while the main thread swaps it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <atomic>
#include <thread>
#include <vector>

#include "fixtures/TempHome.h"
#include "platform/Paths.h"
#include "settings/Language.h"

namespace {

// Fixture over the shared temporary-home test base; its only job is to reset the process-wide
// language state around each test.
class LanguageTest : public TarnovexTest {
protected:
    // A language left loaded by an earlier test would change every expected default here, so each
    // test starts from the unloaded state.
    void SetUp() override { UnloadLanguageFile(); }
    // Unloads before the base teardown so the next test, or any later code, never sees a language
    // read from this test's files.
    void TearDown() override {
        UnloadLanguageFile();
        TarnovexTest::TearDown();
    }
};

}  // namespace

TEST_F(LanguageTest, WithoutAFileTheEnglishDefaultIsUsed) {
    EXPECT_FALSE(LanguageFileLoaded());
    // With no file active, Translate returns its first argument, the English text, unchanged.
    EXPECT_EQ(Translate("Task finished.", "strTaskFinish"), "Task finished.");
    // LanguageValue's third argument is the fallback it returns when no value is found.
    EXPECT_EQ(LanguageValue("Misc", "strTaskFinish", "fsdef"), "fsdef");
}

TEST_F(LanguageTest, MissingKeyKeepsTheDefaultButAnEmptyValueIsEmpty) {
    // strNo is present with nothing after '=', which counts as a real, empty translation;
    // strTaskFinish is absent, so its English default stays.
    home.WriteFile("Test.lng", "[Misc]\nstrYes=Ja\nstrNo=\n");
    ASSERT_TRUE(LoadLanguageFile("Test.lng"));
    EXPECT_TRUE(LanguageFileLoaded());
    EXPECT_EQ(Translate("Yes", "strYes"), "Ja");
    EXPECT_EQ(Translate("Task finished.", "strTaskFinish"), "Task finished.");
    EXPECT_EQ(Translate("No", "strNo"), "");
    // Another section's key is not a message text.
    home.WriteFile("Other.lng", "[PrefsForm]\nstrYes=Ja\n");
    // Loading a second file replaces the first; strYes now exists only under [PrefsForm], and
    // Translate looks only in [Misc].
    ASSERT_TRUE(LoadLanguageFile("Other.lng"));
    EXPECT_EQ(Translate("Yes", "strYes"), "Yes");
}

TEST_F(LanguageTest, SeparatorBecomesCrLfInMessagesOnly) {
    // Each "*|*" in a [Misc] value becomes CR LF, so "Eins*|*Zwei*|**|*Drei" yields four lines,
    // the third empty; the same sequence in another section stays literal.
    home.WriteFile("Test.lng",
                   "[Misc]\nstrInformation=Eins*|*Zwei*|**|*Drei\n[Form]\nForm.L.Caption=a*|*b\n");
    ASSERT_TRUE(LoadLanguageFile("Test.lng"));
    EXPECT_EQ(Translate("Information", "strInformation"), "Eins\r\nZwei\r\n\r\nDrei");
    EXPECT_EQ(LanguageValue("Form", "Form.L.Caption", {}), "a*|*b");
}

TEST_F(LanguageTest, SectionsAndKeysMatchWithoutCase) {
    // Written as UTF-8 so the upper-case umlaut section and key are real non-ASCII text; the
    // lookup must fold their case as well as ASCII.
    home.WriteFile("Test.lng", QStringLiteral("[misc]\nSTRYES=Ja\n[ÜBERSICHT]\nÄnderung=x\n").toUtf8());
    ASSERT_TRUE(LoadLanguageFile("Test.lng"));
    EXPECT_EQ(Translate("Yes", "strYes"), "Ja");
    EXPECT_EQ(LanguageValue(QStringLiteral("übersicht"), QStringLiteral("äNDERUNG"), {}), "x");
}

TEST_F(LanguageTest, Latin1FileIsReadAsLatin1) {
    // The accented letters are stored as single raw bytes rather than UTF-8, so the expected text
    // only appears if the file is decoded as Latin-1.
    home.WriteFile("Fr.lng", QByteArray("[Misc]\nstrYes=Oui d\xE9j\xE0\n"));
    ASSERT_TRUE(LoadLanguageFile("Fr.lng"));
    EXPECT_EQ(Translate("Yes", "strYes"), QStringLiteral("Oui déjà"));
}

TEST_F(LanguageTest, MissingFileLeavesNoLanguageActive) {
    home.WriteFile("Test.lng", "[Misc]\nstrYes=Ja\n");
    ASSERT_TRUE(LoadLanguageFile("Test.lng"));
    // A failed load does not keep the previous language; it leaves none active.
    EXPECT_FALSE(LoadLanguageFile("Absent.lng"));
    EXPECT_FALSE(LanguageFileLoaded());
    EXPECT_EQ(Translate("Yes", "strYes"), "Yes");
    // Only names inside the language folders are accepted.
    home.WriteFile("sub/Inner.lng", "[Misc]\nstrYes=Ja\n");
    // The file exists under the home, but a name with a folder part is refused.
    EXPECT_FALSE(LoadLanguageFile("sub/Inner.lng"));
    EXPECT_FALSE(LoadLanguageFile(""));
    EXPECT_FALSE(LanguageFileLoaded());
}

TEST_F(LanguageTest, StoredNameFindsAFileOfOtherLetterCase) {
    home.WriteFile("DUTCH.LNG", "[Misc]\nstrYes=Ja\n");
    // The stored name and the file on disk differ only in letter case, and the load still finds
    // the file.
    ASSERT_TRUE(LoadLanguageFile("Dutch.lng"));
    EXPECT_EQ(Translate("Yes", "strYes"), "Ja");
}

TEST_F(LanguageTest, AvailableFilesAreCaptionedOncePerName) {
    // Only regular files ending in .lng, in any case, are offered; notes.txt and a folder named
    // folder.lng must not appear.
    home.WriteFile("DUTCH.LNG", "");
    home.WriteFile("german.lng", "");
    home.WriteFile("notes.txt", "");
    home.WriteFile("folder.lng/x", "");
    const QStringList captions = AvailableLanguageFiles();
    const qsizetype dutch = captions.indexOf("Dutch");
    // The streamed list of captions makes a failure show what was offered.
    ASSERT_GE(dutch, 0) << captions.join(',').toStdString();
    ASSERT_GE(captions.indexOf("German"), 0);
    EXPECT_LT(dutch, captions.indexOf("German"));
    EXPECT_FALSE(captions.contains("Notes"));
    EXPECT_FALSE(captions.contains("Folder"));
    EXPECT_EQ(captions.count("Dutch"), 1);
    // The user's own file comes first even when a shipped file has the same caption.
    home.WriteFile("dutch.lng", "");
    EXPECT_EQ(AvailableLanguageFiles().count("Dutch"), 1);
}

TEST_F(LanguageTest, CaptionsOfTheNamedLanguagesHaveTheirPictures) {
    // The built-in language has its own index; the named captions start right after it.
    EXPECT_EQ(LanguagePictureIndex(kBuiltInLanguageCaption), 1);
    const QStringList flagged{"English",  "Dutch",   "Russian", "German",
                              "Francais", "Spanish", "Polski",  "Japanese"};
    // Position i in this list maps to picture i + 2, so "Francais" at position 4 gets 6.
    for (int i = 0; i < flagged.size(); ++i)
        EXPECT_EQ(LanguagePictureIndex(flagged[i]), i + 2) << flagged[i].toStdString();
    // Every other caption, also one that only resembles a named language, has the plain picture.
    for (const char* other : {"Klingon", "French", "Englishx", "", "English (default)"})
        EXPECT_EQ(LanguagePictureIndex(QString::fromLatin1(other)), 0) << other;
    // The captions of the list are the ones the table knows: "FRANCAIS.LNG" is offered as "Francais".
    home.WriteFile("FRANCAIS.LNG", "");
    // "FRANCAIS.LNG" is offered with only its first letter upper-case, which is the table's
    // spelling, so the lookup gives 6.
    EXPECT_EQ(LanguagePictureIndex(AvailableLanguageFiles().filter("Francais").value(0)), 6);
}

// Readers call Translate in a loop while the main thread alternates loads and unloads; any result
// other than the two translations or the English default counts as odd.
TEST_F(LanguageTest, TranslateIsSafeWhileAnotherThreadSwapsFiles) {
    home.WriteFile("A.lng", "[Misc]\nstrYes=Ja\n");
    home.WriteFile("B.lng", "[Misc]\nstrYes=Oui\n");
    std::atomic<bool> stop{false};
    std::atomic<int> odd{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                const QString text = Translate("Yes", "strYes");
                if (text != "Ja" && text != "Oui" && text != "Yes")
                    ++odd;
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        // Odd i loads A and even i loads B, and every seventh round unloads as well, so readers
        // see all three possible answers.
        LoadLanguageFile(i % 2 ? "A.lng" : "B.lng");
        if (i % 7 == 0)
            UnloadLanguageFile();
    }
    // Stop only after all 200 swaps, then join so the count is final before it is checked.
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(odd, 0);
}
