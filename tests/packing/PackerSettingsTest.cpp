/*
 * Tests for the lists of external compressor and encryptor definitions. On a fresh store they load
 * the shipped tables; otherwise they read one sub-key per definition under kCompressors or
 * kEncryptors. Save writes only definitions marked Modified and removes the sub-keys of deleted
 * ones. Look-ups fall back to the shipped entries. The helpers Names, SubKeys and StoredValue read
 * lists and the store directly, so each test can compare what Save wrote with what Load returns.
 * The last test uses the process-wide tables guarded by PackerSettingsMutex, and it restores the
 * shipped tables so that later tests in the same process start from them.
 */
#include <gmock/gmock.h>

#include <ostream>

#include "fixtures/TempHome.h"
#include "model/Task.h"
#include "packing/PackerSettings.h"
#include "packing/Packers.h"
#include "settings/GlobalSettings.h"
#include "store/SafeRegistry.h"

// gmock finds PrintTo through argument-dependent lookup, so this global overload makes failed
// QString comparisons print as quoted UTF-8 text instead of raw bytes.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using ::testing::ElementsAre;

// Each compressor definition lives in its own sub-key under this key, and each encryptor
// definition under kEncryptors. The tests read these keys directly to see what Save wrote.
const QString kCompressors = kProgramRoot + QStringLiteral("\\External Compressors");
const QString kEncryptors = kProgramRoot + QStringLiteral("\\External Encryptors");

// Works on any list that offers Count, operator[] and items with Name(), so it serves both the
// compressor list and the encryptor list, and it keeps the list's order.
QStringList Names(const auto& list) {
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list[i].Name();
    return names;
}

// Returns an empty list when the key cannot be opened, so a missing key and a key with no sub-keys
// look the same here.
QStringList SubKeys(const QString& path) {
    TSafeRegistry reg;
    QStringList names;
    if (reg.OpenKeyReadOnly(path))
        reg.GetKeyNames(names);
    return names;
}

QString StoredValue(const QString& key, const QString& name) {
    return TSafeRegistry::ReadStringAt(key, name, QStringLiteral("<none>"));
}

class PackerSettingsTest : public TarnovexTest {};

// With nothing stored, Load yields the shipped table. The indices used below follow the order
// checked first: 2 is ARJ, 3 BZip, 7 InstallShield, 11 TAR and 12 ZIP.
TEST_F(PackerSettingsTest, FreshStoreGivesTheShippedDefinitionsInTableOrder) {
    TExternalCompressorsSettings compressors;
    compressors.Load();
    EXPECT_EQ(Names(compressors), QStringList({"ACE", "AIN", "ARJ", "BZip", "CAB", "GZip", "IMP",
                                               "InstallShield", "JAR", "RAR", "RK", "TAR", "ZIP"}));
    // Definitions taken from the shipped table start out Modified, so the first Save writes every
    // one of them.
    for (int i = 0; i < compressors.Count(); ++i)
        EXPECT_TRUE(compressors[i].Modified);
    const TExternalCompressorCommands& zip = compressors[12].Commands();
    EXPECT_EQ(zip.AddFiles, "pkzip25 -add -attr=all -nozip {-pass=%%P} {-temp=%%W} %%A @%%LNMA");
    EXPECT_EQ(zip.AddFilesAndFolders,
              "pkzip25 -add -attr=all -dir -nozip {-pass=%%P} {-temp=%%W} %%A @%%LNMA");
    EXPECT_EQ(zip.Extract,
              "pkzip25 -ext -dir -over=all -nozip -mask=none -times=mod {-pass=%%P} %%A @%%LNMA");
    EXPECT_EQ(zip.Test, "pkzip25 -test=all -nozip {-pass=%%P} %%A");
    EXPECT_EQ(zip.CommentArchive, "pkzip25 -hea -nozip {-temp=%%W} %%A");
    EXPECT_EQ(zip.AllFilesMask, "*.*");
    EXPECT_EQ(zip.ArchiveExtension, "zip");
    EXPECT_EQ(QStringList({zip.LevelMin, zip.LevelMid, zip.LevelMax}), QStringList({"-es", "-en", "-exx"}));
    const TExternalCompressorCommands& tar = compressors[11].Commands();
    EXPECT_EQ(tar.AddFiles, "tar --force-local -rf %%A %%FSq32768");
    EXPECT_EQ(tar.ExtractWithoutPaths, "%comspec% /c tar --force-local -O -xf %%A %%fSq > %%fWq");
    EXPECT_EQ(tar.Test, "");
    // ARJ ships with an empty all-files mask rather than a default such as "*.*".
    EXPECT_EQ(compressors[2].Commands().AllFilesMask, "");  // ARJ
    EXPECT_EQ(compressors[7].Commands().Test, "icomp -dt -i %%A %%fWQ %%fP");
    EXPECT_EQ(compressors[3].Commands().Test, "%COMSPEC% /c bzip2 -cd %%A >nul");

    TExternalEncryptorsSettings encryptors;
    encryptors.Load();
    // The strong cipher first; the weak ones say what they are kept for.
    EXPECT_EQ(Names(encryptors),
              QStringList({"AES (256 Bit)", "RC4 (128 Bit)", "3DES (168 Bit)", "DES (56 Bit)"}));
    EXPECT_EQ(encryptors[0].Commands().Crypt, "crypt -ca %%S %%D --password-fd=%%K");
    EXPECT_EQ(encryptors[2].Commands().Crypt, "crypt -c3 %%S %%D --password-fd=%%K");
    EXPECT_EQ(encryptors[3].Commands().Decrypt, "crypt -ed %%S %%D --password-fd=%%K");
    // The loop starts at 1 because index 0 is AES, the only shipped cipher not described as weak.
    for (int i = 1; i < encryptors.Count(); ++i)
        EXPECT_TRUE(encryptors[i].Commands().Description.startsWith("Weak: kept for reading old backups"))
            << i;
    for (int i = 0; i < encryptors.Count(); ++i)
        EXPECT_EQ(encryptors[i].Commands().Extension, "crypt");
    // A new task uses the first of them.
    EXPECT_EQ(TTask().CryptType, "AES (256 Bit)");
    // The default cipher of a new task and RecommendedEncryptorName must agree.
    EXPECT_EQ(TTask().CryptType, RecommendedEncryptorName());
}

TEST_F(PackerSettingsTest, SavedDefinitionsComeBackInTheStoresOrderWithAllValues) {
    TExternalCompressorsSettings compressors;
    compressors.Load();
    compressors[0].SetValue(TCompressorField::Test, QStringLiteral("changed"));
    // A successful Save clears Modified on every definition it kept.
    compressors.Save();
    for (int i = 0; i < compressors.Count(); ++i)
        EXPECT_FALSE(compressors[i].Modified);

    TExternalCompressorsSettings loaded;
    loaded.Load();
    // The store lists sub-keys by name without regard to case.
    EXPECT_EQ(Names(loaded), QStringList({"ACE", "AIN", "ARJ", "BZip", "CAB", "GZip", "IMP", "InstallShield",
                                          "JAR", "RAR", "RK", "TAR", "ZIP"}));
    EXPECT_EQ(loaded[0].Commands().Test, "changed");
    // Index 9 is RAR. Its untouched values survive the round trip unchanged.
    EXPECT_EQ(loaded[9].Commands(), DefaultCompressors()[9]);
    EXPECT_FALSE(loaded[0].Modified);

    // A value missing from the store leaves its field empty.
    TSafeRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kCompressors + QStringLiteral("\\RAR"), false));
    reg.DeleteValue(QStringLiteral("LevelMax"));
    // Reading the store again after deleting one value gives the RAR definition an empty LevelMax,
    // while its other values such as LevelMid are still read.
    loaded.Load();
    EXPECT_EQ(loaded.FindCompressor(QStringLiteral("RAR"))->Commands().LevelMax, "");
    EXPECT_EQ(loaded.FindCompressor(QStringLiteral("RAR"))->Commands().LevelMid, "-m3");
}

// The first Save stores all definitions. An outside write to DES then shows that a later Save
// leaves unmodified sub-keys alone. Setting a value equal to the current one does not set
// Modified. A deleted definition loses its sub-key.
TEST_F(PackerSettingsTest, SaveRewritesOnlyChangedDefinitionsAndRemovesDeletedOnes) {
    TExternalEncryptorsSettings encryptors;
    encryptors.Load();
    encryptors.Save();
    // A change made behind the list's back survives a save of an unchanged definition.
    TSafeRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kEncryptors + QStringLiteral("\\DES (56 Bit)"), false));
    reg.WriteString(QStringLiteral("Crypt"), QStringLiteral("outside"));
    reg.CloseKey();

    encryptors.FindEncryptor(QStringLiteral("RC4 (128 Bit)"))->SetValue(TEncryptorField::Crypt, "new");
    // This value equals the one already held, so SetValue leaves Modified false and the definition
    // is not rewritten.
    encryptors.FindEncryptor(QStringLiteral("3DES (168 Bit)"))
        ->SetValue(TEncryptorField::Crypt, "crypt -c3 %%S %%D --password-fd=%%K");  // the same: no change
    EXPECT_FALSE(encryptors.FindEncryptor(QStringLiteral("3DES (168 Bit)"))->Modified);
    encryptors.DeleteEncryptor(QStringLiteral("AES (256 Bit)"));
    encryptors.Save();

    EXPECT_EQ(StoredValue(kEncryptors + "\\DES (56 Bit)", "Crypt"), "outside");
    EXPECT_EQ(StoredValue(kEncryptors + "\\RC4 (128 Bit)", "Crypt"), "new");
    // The store returns sub-keys in name order: "3DES" before "DES" before "RC4". AES is gone.
    EXPECT_THAT(SubKeys(kEncryptors), ElementsAre("3DES (168 Bit)", "DES (56 Bit)", "RC4 (128 Bit)"));

    // An emptied list stays empty: the key exists, so no defaults come back.
    for (const QString& name : Names(encryptors))
        encryptors.DeleteEncryptor(name);
    // Saving an empty list keeps the list key with no sub-keys. Load treats an existing key as a
    // stored list, so it loads nothing instead of the shipped table.
    encryptors.Save();
    TExternalEncryptorsSettings loaded;
    loaded.Load();
    EXPECT_EQ(loaded.Count(), 0);
    // ...and a look-up then falls back to the shipped RC4.
    EXPECT_EQ(loaded.EncryptorCommands(QStringLiteral("RC4 (128 Bit)")), DefaultEncryptors()[1]);
}

// A name holding the key separator '\\', or an empty name, cannot be a sub-key name. Save stores
// it under a replacement: "My\\RAR" becomes "My_RAR" and the empty name becomes "_". The Name
// value inside the sub-key keeps the real name, so Load gives back "" and "My\\RAR".
TEST_F(PackerSettingsTest, NamesThatAreNoSingleKeyNameAreStoredUnderAReplacementKey) {
    TExternalCompressorsSettings compressors;
    // Index 9 is the shipped RAR, whose LevelMax "-m5" is checked after the reload.
    TExternalCompressorCommands odd = DefaultCompressors()[9];
    odd.Name = QStringLiteral("My\\RAR");
    compressors.Add(odd);
    TExternalCompressorCommands unnamed = DefaultCompressors()[0];
    unnamed.Name.clear();
    compressors.Add(unnamed);
    compressors.Save();
    EXPECT_THAT(SubKeys(kCompressors), ElementsAre("_", "My_RAR"));
    // No Name value was written into the list's own key, so the empty name did not collapse onto
    // the parent key.
    EXPECT_EQ(StoredValue(kCompressors, "Name"), "<none>");  // nothing written into the list's own key

    TExternalCompressorsSettings loaded;
    loaded.Load();
    EXPECT_EQ(Names(loaded), QStringList({"", "My\\RAR"}));
    EXPECT_EQ(loaded.CompressorCommands(QStringLiteral("My\\RAR")).LevelMax, "-m5");
    // Saving again keeps both sub-keys.
    loaded[0].Modified = loaded[1].Modified = true;
    loaded.Save();
    EXPECT_THAT(SubKeys(kCompressors), ElementsAre("_", "My_RAR"));
}

// Find returns the last definition with exactly the given name. A name with no definition falls
// back to the shipped entry of that name, otherwise to the shipped ZIP for compressors or the
// shipped RC4 for encryptors. "BUILTIN" always means the shipped ZIP.
TEST_F(PackerSettingsTest, LookUpsFindTheLastDefinitionAndFallBackToTheShippedOnes) {
    TExternalCompressorsSettings compressors;
    compressors.Load();
    compressors.FindCompressor(QStringLiteral("ZIP"))->SetValue(TCompressorField::ArchiveExtension, "zz");
    TExternalCompressorCommands second = DefaultCompressors()[9];
    second.ArchiveExtension = QStringLiteral("r2");
    compressors.Add(second);

    // Add appended a second RAR after the stored one, and the look-up takes the last: "r2".
    EXPECT_EQ(compressors.CompressorExtension(QStringLiteral("RAR")), "r2");
    EXPECT_EQ(compressors.CompressorExtension(QStringLiteral("ZIP")), "zz");
    // "rar" matches no definition and no shipped name in exact case, so it falls back to the
    // shipped ZIP's "zip".
    EXPECT_EQ(compressors.CompressorExtension(QStringLiteral("rar")), "zip");  // names compare exactly
    // "BUILTIN" is never a definition: the shipped ZIP, whatever the user's own ZIP says.
    EXPECT_EQ(compressors.FindCompressor(QStringLiteral("BUILTIN")), nullptr);
    // The user's ZIP now says "zz", yet "BUILTIN" still resolves to DefaultCompressors()[12].
    EXPECT_EQ(compressors.CompressorCommands(QStringLiteral("BUILTIN")), DefaultCompressors()[12]);
    EXPECT_EQ(compressors.CompressorExtension(QStringLiteral("gone")), "zip");

    compressors.DeleteCompressor(QStringLiteral("RAR"));  // the last one of that name
    // With the "r2" definition gone, the look-up no longer sees it and yields "rar".
    EXPECT_EQ(compressors.CompressorExtension(QStringLiteral("RAR")), "rar");

    TExternalEncryptorsSettings encryptors;
    encryptors.Load();
    // A name no definition has falls back to RC4, the cipher of tasks that were stored without one.
    EXPECT_EQ(encryptors.EncryptorCommands(QStringLiteral("nope")).Crypt,
              "crypt -c %%S %%D --password-fd=%%K");
    // An empty name falls back to RC4 just as an unknown one does.
    EXPECT_EQ(encryptors.EncryptorCommands(QString()).Name, "RC4 (128 Bit)");
    EXPECT_EQ(encryptors.EncryptorCommands(QStringLiteral("AES (256 Bit)")).Decrypt,
              "crypt -ea %%S %%D --password-fd=%%K");
}

// The stored list lacks AES, but AES is a shipped name, so a look-up of it returns the shipped AES
// instead of the RC4 used for unknown names.
TEST_F(PackerSettingsTest, AShippedNameKeepsItsCipherWhereTheStoreLacksTheRow) {
    // A store of a version that shipped only the three old ciphers.
    TExternalEncryptorsSettings encryptors;
    encryptors.Load();
    encryptors.DeleteEncryptor(QStringLiteral("AES (256 Bit)"));
    // Deleting AES and saving removes its sub-key, which leaves a store holding only the three
    // other ciphers.
    encryptors.Save();
    TExternalEncryptorsSettings loaded;
    loaded.Load();
    ASSERT_EQ(loaded.FindEncryptor(QStringLiteral("AES (256 Bit)")), nullptr);
    // A new task's cipher is still AES, not the RC4 of unknown names.
    EXPECT_EQ(loaded.EncryptorCommands(TTask().CryptType), DefaultEncryptors()[0]);
}

// Load compares each stored row with texts shipped earlier. Crypt and Decrypt values that match an
// earlier shipped form are replaced by today's shipped commands, a matching earlier description by
// today's, and the row is marked Modified. Rows edited by the user keep their values and stay
// unmodified.
TEST_F(PackerSettingsTest, StoredRowsOfTheFormerShippedTextsMoveToTodaysButEditedRowsStay) {
    // Rows as an earlier version stored them: the password on crypt's command line.
    const auto store = [](const QString& name, const QString& crypt, const QString& decrypt,
                          const QString& description) {
        TSafeRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kEncryptors + QLatin1Char('\\') + name, true));
        reg.WriteString(QStringLiteral("Name"), name);
        reg.WriteString(QStringLiteral("Description"), description);
        reg.WriteString(QStringLiteral("Crypt"), crypt);
        reg.WriteString(QStringLiteral("Decrypt"), decrypt);
        reg.WriteString(QStringLiteral("Extension"), QStringLiteral("crypt"));
    };
    // The RC4 row stores this text exactly, so its description moves along with its commands.
    const QString formerRc4 = QStringLiteral(
        "RC4 is a stream cipher. The algorithm is based on the use of a random permutation.  "
        "Independent analysts have scrutinized the algorithm and it is considered secure.");
    store(QStringLiteral("RC4 (128 Bit)"), QStringLiteral("crypt -c %%S %%D %%P"),
          QStringLiteral("crypt -e %%S %%D %%P"), formerRc4);
    store(QStringLiteral("AES (256 Bit)"), QStringLiteral("crypt -ca %%S %%D %%P"),
          QStringLiteral("crypt -ea %%S %%D %%P"), QStringLiteral("my own words"));
    // Edited by the user: a switch of its own.
    store(QStringLiteral("3DES (168 Bit)"), QStringLiteral("crypt -c3 %%S %%D %%P -v"),
          QStringLiteral("crypt -e3 %%S %%D %%P -v"), QStringLiteral("mine"));

    TExternalEncryptorsSettings encryptors;
    encryptors.Load();
    const TExternalEncryptorSettings* rc4 = encryptors.FindEncryptor(QStringLiteral("RC4 (128 Bit)"));
    ASSERT_NE(rc4, nullptr);
    // RC4's commands and description all matched, so it comes back equal to the shipped RC4.
    EXPECT_EQ(rc4->Commands(), DefaultEncryptors()[1]);
    // Modified is set so that the next Save writes the moved row back.
    EXPECT_TRUE(rc4->Modified);
    const TExternalEncryptorSettings* aes = encryptors.FindEncryptor(QStringLiteral("AES (256 Bit)"));
    EXPECT_EQ(aes->Value(TEncryptorField::Crypt), "crypt -ca %%S %%D --password-fd=%%K");
    EXPECT_EQ(aes->Value(TEncryptorField::Decrypt), "crypt -ea %%S %%D --password-fd=%%K");
    // AES's commands matched the earlier shipped form and move to today's, while its own
    // description stays.
    EXPECT_EQ(aes->Value(TEncryptorField::Description), "my own words");
    const TExternalEncryptorSettings* des3 = encryptors.FindEncryptor(QStringLiteral("3DES (168 Bit)"));
    EXPECT_EQ(des3->Value(TEncryptorField::Crypt), "crypt -c3 %%S %%D %%P -v");
    EXPECT_EQ(des3->Value(TEncryptorField::Description), "mine");
    // 3DES carries its own "-v" switch, so nothing moves and the row is not marked for saving.
    EXPECT_FALSE(des3->Modified);

    // The next save stores the moved rows.
    encryptors.Save();
    EXPECT_EQ(StoredValue(kEncryptors + "\\RC4 (128 Bit)", "Crypt"), "crypt -c %%S %%D --password-fd=%%K");
    EXPECT_EQ(StoredValue(kEncryptors + "\\3DES (168 Bit)", "Crypt"), "crypt -c3 %%S %%D %%P -v");
}

// ChoiceOrder returns indices, not names. AES comes first, then definitions that are not weak such
// as GPG, then the weak ciphers in list order. EncryptorCaption adds the weak note only to the
// weak shipped names.
TEST_F(PackerSettingsTest, AChoiceOffersTheStrongCipherFirstAndNamesTheWeakOnes) {
    // The store lists its rows by name, which puts "3DES" before "AES".
    TExternalEncryptorsSettings encryptors;
    encryptors.Load();
    // The save and reload put the list in store order: 3DES, AES, DES, RC4, with GPG appended
    // after them.
    encryptors.Save();
    TExternalEncryptorsSettings loaded;
    loaded.Load();
    TExternalEncryptorCommands own;
    own.Name = QStringLiteral("GPG");
    loaded.Add(own);
    QStringList offered;
    for (const int i : loaded.ChoiceOrder())
        offered << loaded[i].Name();
    EXPECT_EQ(offered,
              QStringList({"AES (256 Bit)", "GPG", "3DES (168 Bit)", "DES (56 Bit)", "RC4 (128 Bit)"}));
    EXPECT_EQ(EncryptorCaption(QStringLiteral("AES (256 Bit)")), "AES (256 Bit)");
    EXPECT_EQ(EncryptorCaption(QStringLiteral("GPG")), "GPG");
    EXPECT_EQ(EncryptorCaption(QStringLiteral("RC4 (128 Bit)")),
              "RC4 (128 Bit) - weak, only for reading old backups");
}

// RestoreDefaults overwrites each shipped name with its shipped values and marks it Modified. It
// keeps definitions with other names and appends shipped ones that were deleted.
TEST_F(PackerSettingsTest, RestoreDefaultsOverwritesShippedNamesAndKeepsOthers) {
    TExternalCompressorsSettings compressors;
    compressors.Load();
    compressors.Save();
    compressors.FindCompressor(QStringLiteral("RAR"))->SetValue(TCompressorField::LevelMin, "-m0");
    compressors.DeleteCompressor(QStringLiteral("ACE"));
    TExternalCompressorCommands own;
    own.Name = QStringLiteral("7z");
    compressors.Add(own);
    compressors.Save();

    compressors.RestoreDefaults();
    EXPECT_EQ(compressors.FindCompressor(QStringLiteral("RAR"))->Commands(), DefaultCompressors()[9]);
    EXPECT_TRUE(compressors.FindCompressor(QStringLiteral("RAR"))->Modified);
    EXPECT_NE(compressors.FindCompressor(QStringLiteral("7z")), nullptr);
    // The 13 shipped entries, minus the deleted ACE, plus the own 7z, plus ACE appended again,
    // make 14.
    EXPECT_EQ(compressors.Count(), 14);
    EXPECT_EQ(compressors[13].Name(), "ACE");  // added at the end
}

TEST_F(PackerSettingsTest, GlobalSettingsLoadAndSaveTheTablesAndTasksSeeTheirExtensions) {
    // The lock is taken only inside these inner scopes and released before LoadGlobalSettings and
    // SaveGlobalSettings are called.
    RegisterPackers();
    {
        std::lock_guard lock(PackerSettingsMutex());
        // The table is emptied so that the count after loading a fresh store is plainly the
        // shipped 13.
        ExternalCompressors().Clear();
    }
    LoadGlobalSettings();  // fresh store: the shipped tables
    {
        std::lock_guard lock(PackerSettingsMutex());
        EXPECT_EQ(ExternalCompressors().Count(), 13);
        ExternalCompressors()
            .FindCompressor(QStringLiteral("TAR"))
            ->SetValue(TCompressorField::ArchiveExtension, "tgz");
        ExternalEncryptors()
            .FindEncryptor(QStringLiteral("AES (256 Bit)"))
            ->SetValue(TEncryptorField::Extension, "aes");
    }
    SaveGlobalSettings();
    EXPECT_EQ(StoredValue(kCompressors + "\\TAR", "ArchiveExtension"), "tgz");
    // The first save of a fresh store writes all four shipped ciphers as sub-keys.
    EXPECT_EQ(SubKeys(kEncryptors).size(), 4);

    LoadGlobalSettings();
    EXPECT_EQ(CompressorExtension(QStringLiteral("TAR")), "tgz");
    // The free look-ups read the global tables. "BUILTIN" gives the shipped ZIP's "zip", and an
    // unknown cipher gives RC4's "crypt".
    EXPECT_EQ(CompressorExtension(QStringLiteral("BUILTIN")), "zip");
    EXPECT_EQ(EncryptorExtension(QStringLiteral("AES (256 Bit)")), "aes");
    EXPECT_EQ(EncryptorExtension(QStringLiteral("unknown")), "crypt");
    EXPECT_EQ(CompressorCommands(QStringLiteral("TAR")).ArchiveExtension, "tgz");

    // Back to the shipped tables for the tests that follow in this process.
    std::lock_guard lock(PackerSettingsMutex());
    ExternalCompressors().Clear();
    ExternalCompressors().RestoreDefaults();
    ExternalEncryptors().Clear();
    ExternalEncryptors().RestoreDefaults();
}

}  // namespace
