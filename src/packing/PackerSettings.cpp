/*
 * Keeps the lists of external archiver and encryptor definitions: their shipped rows, their load
 * from and save to the settings store, and the lookups that turn a definition name into its
 * commands. LoadList and SaveList map each definition to one sub-key of a list key, with one
 * string value per field, named from the field-name tables in enum order. When the list key is
 * missing, Load fills the list with the shipped rows. The encryptor load then moves never-edited
 * former shipped texts to today's texts. ExternalCompressors and ExternalEncryptors hold one
 * process-wide list each; the free CompressorCommands and EncryptorCommands read them under
 * PackerSettingsMutex and return copies.
 */
#include "packing/PackerSettings.h"

#include <algorithm>

#include "settings/FormatText.h"
#include "settings/Language.h"
#include "store/SafeRegistry.h"

namespace {

const QString kCompressorsKey = QStringLiteral("External Compressors");
const QString kEncryptorsKey = QStringLiteral("External Encryptors");

// Store value names indexed by TCompressorField: entry i is the name of the field that
// Field(TCompressorField(i)) reaches, so the order must follow the enum. A field added to the enum
// needs its name at the same position here, since a missing initializer leaves a null pointer in
// the array.
constexpr std::array<const char*, kCompressorFieldCount> kCompressorFieldNames{"Name",
                                                                               "Extract",
                                                                               "ExtractWithoutPaths",
                                                                               "Test",
                                                                               "CommentArchive",
                                                                               "AddFiles",
                                                                               "AddFilesAndFolders",
                                                                               "AllFilesMask",
                                                                               "ArchiveExtension",
                                                                               "LevelMin",
                                                                               "LevelMid",
                                                                               "LevelMax"};
// Store value names indexed by TEncryptorField, in the order of that enum, as LoadList and
// SaveList read and write them by position.
constexpr std::array<const char*, kEncryptorFieldCount> kEncryptorFieldNames{"Name", "Description", "Crypt",
                                                                             "Decrypt", "Extension"};

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// Builds one shipped archiver row. The parameters come in another order than the fields (extension
// and mask first, the add templates before the extract templates), and the three level switches
// default to empty for archivers that have none.
TExternalCompressorCommands Archiver(const char* name, const char* extension, const char* mask,
                                     const char* addFiles, const char* addFilesAndFolders,
                                     const char* extract, const char* extractWithoutPaths, const char* test,
                                     const char* comment, const char* levelMin = "",
                                     const char* levelMid = "", const char* levelMax = "") {
    TExternalCompressorCommands c;
    c.Name = S(name);
    c.Extract = S(extract);
    c.ExtractWithoutPaths = S(extractWithoutPaths);
    c.Test = S(test);
    c.CommentArchive = S(comment);
    c.AddFiles = S(addFiles);
    c.AddFilesAndFolders = S(addFilesAndFolders);
    c.AllFilesMask = S(mask);
    c.ArchiveExtension = S(extension);
    c.LevelMin = S(levelMin);
    c.LevelMid = S(levelMid);
    c.LevelMax = S(levelMax);
    return c;
}

// Every shipped encryptor row uses the extension "crypt"; the description is display text, the two
// templates become the Crypt and Decrypt commands.
TExternalEncryptorCommands Encryptor(const char* name, const char* description, const char* crypt,
                                     const char* decrypt) {
    return {S(name), S(description), S(crypt), S(decrypt), QStringLiteral("crypt")};
}

// A sub-key is named after its definition. A backslash would make a path of several keys, and an empty
// name would write into the list's own key, so both are replaced; the Name value keeps the real name.
QString KeyNameOf(const QString& name) {
    // Examples: "" gives "_", "A\B" gives "A_B".
    if (name.isEmpty())
        return QStringLiteral("_");
    QString key = name;
    key.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return key;
}

// Replaces the whole contents of the list. With no list key in the store the shipped rows are
// added and marked Modified, so the next Save writes them; rows read from the store start
// unmodified. Each sub-key yields one row whose fields are read by position through fieldNames,
// each with an empty default.
template <typename TList, typename TField, size_t N>
void LoadList(TList& list, const QString& key, const std::array<const char*, N>& fieldNames,
              const auto& defaults) {
    list.Clear();
    TSafeRegistry reg;
    const QString listPath = kProgramRoot + QLatin1Char('\\') + key;
    if (!reg.OpenKeyReadOnly(listPath)) {
        for (const auto& commands : defaults)
            list.Add(commands).Modified = true;
        return;
    }
    QStringList names;
    reg.GetKeyNames(names);
    for (const QString& name : names) {
        // The row type is the element type of the defaults container, for example
        // TExternalCompressorCommands for DefaultCompressors().
        typename std::decay_t<decltype(defaults)>::value_type commands;
        if (reg.OpenKeyReadOnly(listPath + QLatin1Char('\\') + name)) {
            for (size_t i = 0; i < N; ++i)
                commands.Field(static_cast<TField>(i)) = reg.ReadString(QString::fromUtf8(fieldNames[i]), {});
        }
        list.Add(commands).Modified = false;
    }
}

// Writes only rows marked Modified and clears their flag; unchanged rows leave their stored
// sub-key as it is. remaining starts with every sub-key found in the store and loses each one a
// row still maps to, so what is left at the end, keys of rows deleted or renamed in the list, is
// deleted from the store. Nothing is written or deleted when the list key cannot be opened.
template <typename TList, typename TField, size_t N>
void SaveList(TList& list, const QString& key, const std::array<const char*, N>& fieldNames) {
    // Held for the whole save, the writes and the deletions at the end alike.
    const TStoreTransaction transaction;
    TSafeRegistry reg;
    const QString listPath = kProgramRoot + QLatin1Char('\\') + key;
    if (!reg.OpenKey(listPath, true))
        return;
    QStringList remaining;
    reg.GetKeyNames(remaining);
    for (int i = 0; i < list.Count(); ++i) {
        auto& definition = list[i];
        const QString keyName = KeyNameOf(definition.Name());
        // A row whose sub-key fails to open keeps Modified set, so a later save writes it again.
        if (definition.Modified && reg.OpenKey(listPath + QLatin1Char('\\') + keyName, true)) {
            for (size_t f = 0; f < N; ++f)
                reg.WriteString(QString::fromUtf8(fieldNames[f]), definition.Value(static_cast<TField>(f)));
            definition.Modified = false;
        }
        // Store key names compare without regard to case.
        for (qsizetype n = 0; n < remaining.size(); ++n) {
            if (remaining[n].compare(keyName, Qt::CaseInsensitive) == 0) {
                remaining.removeAt(n);
                break;
            }
        }
    }
    // The deletions name each sub-key by its full path from listPath, so they do not depend on
    // which key was opened last.
    reg.CloseKey();
    for (const QString& gone : remaining)
        reg.DeleteKey(listPath + QLatin1Char('\\') + gone);
}

// Brings back the shipped rows without removing the user's own. A row with a shipped name gets the
// shipped commands again, and a missing shipped row is added; both are marked Modified so that
// Save stores them. Rows under any other name stay as they are.
template <typename TList>
void RestoreList(TList& list, const auto& defaults) {
    for (const auto& commands : defaults) {
        if (auto* found = list.Find(commands.Name)) {
            found->SetCommands(commands);
            found->Modified = true;
        } else {
            list.Add(commands).Modified = true;
        }
    }
}

}  // namespace

// The writable overload reuses the const switch. The const_cast only undoes the std::as_const
// added here, on an object that is itself not const, so writing through the reference is allowed.
QString& TExternalCompressorCommands::Field(TCompressorField field) {
    return const_cast<QString&>(std::as_const(*this).Field(field));
}

// The last case breaks out to the final return, so LevelMax is also what a value outside the enum
// reaches.
const QString& TExternalCompressorCommands::Field(TCompressorField field) const {
    switch (field) {
        case TCompressorField::Name:
            return Name;
        case TCompressorField::Extract:
            return Extract;
        case TCompressorField::ExtractWithoutPaths:
            return ExtractWithoutPaths;
        case TCompressorField::Test:
            return Test;
        case TCompressorField::CommentArchive:
            return CommentArchive;
        case TCompressorField::AddFiles:
            return AddFiles;
        case TCompressorField::AddFilesAndFolders:
            return AddFilesAndFolders;
        case TCompressorField::AllFilesMask:
            return AllFilesMask;
        case TCompressorField::ArchiveExtension:
            return ArchiveExtension;
        case TCompressorField::LevelMin:
            return LevelMin;
        case TCompressorField::LevelMid:
            return LevelMid;
        case TCompressorField::LevelMax:
            break;
    }
    return LevelMax;
}

// Same scheme as the compressor overload: the writable reference comes from the const switch.
QString& TExternalEncryptorCommands::Field(TEncryptorField field) {
    return const_cast<QString&>(std::as_const(*this).Field(field));
}

// Extension is reached by the last case and by any value outside the enum.
const QString& TExternalEncryptorCommands::Field(TEncryptorField field) const {
    switch (field) {
        case TEncryptorField::Name:
            return Name;
        case TEncryptorField::Description:
            return Description;
        case TEncryptorField::Crypt:
            return Crypt;
        case TEncryptorField::Decrypt:
            return Decrypt;
        case TEncryptorField::Extension:
            break;
    }
    return Extension;
}

// field must be below kCompressorFieldCount; the text is the store value name that LoadList and
// SaveList use for that field.
QString CompressorFieldName(TCompressorField field) {
    return QString::fromUtf8(kCompressorFieldNames[static_cast<size_t>(field)]);
}

// field must be below kEncryptorFieldCount; the text is the store value name of that field.
QString EncryptorFieldName(TEncryptorField field) {
    return QString::fromUtf8(kEncryptorFieldNames[static_cast<size_t>(field)]);
}

// The vector is built once, on the first call, and lives until the process ends.
// CompressorCommands relies on the ZIP row being its last element.
const std::vector<TExternalCompressorCommands>& DefaultCompressors() {
    // Arguments: name, extension, all-files mask, AddFiles, AddFilesAndFolders, Extract,
    // ExtractWithoutPaths, Test, CommentArchive, level switches.
    static const std::vector<TExternalCompressorCommands> defaults{
        Archiver("ACE", "ace", "*.*", "ace32 a -c2 -y -std {-p%%P} {-t%%W} {%%S} %%A @%%LN",
                 "ace32 a -y -c2 -r -f -std {-p%%P} {-t%%W} {%%S} %%A @%%LN",
                 "ace32 x {-p%%P} -y -c- -std {%%S} %%A @%%LN",
                 "ace32 e -av- {-p%%P} -y -c- -std {%%S} %%A @%%LN", "ace32 t -y {-p%%P} -c- -std {%%S} %%A",
                 "ace32 cm -y -std {-t%%W} {%%S} %%A"),
        Archiver("AIN", "ain", "*.*", "ain a -y %%A @%%LM", "ain a -r -y %%A @%%LM", "ain x -y %%A @%%LM",
                 "ain e -y %%A @%%LM", "ain t -y %%A @%%LM", ""),
        Archiver("ARJ", "arj", "", "arj32 a -+ -y -a1 {-g%%P} {-w%%W} -p {%%S} -- %%A !%%LM",
                 "arj32 a -+ -r -y -a1 {-g%%P} {-w%%W} -p {%%S} -- %%A !%%LM",
                 "arj32 x -+ {-g%%P} -v -y -p1 -- %%A !%%LM", "arj32 e -+ {-g%%P} -v -y -p1 -- %%A !%%LM",
                 "arj32 t -+ -y {-g%%P} -v -p1 -- %%A", "arj32 c -+ -y {-w%%W} -z -- %%A"),
        Archiver("BZip", "bz2", "*", "%COMSPEC% /c bzip2 -c %%fq >%%A", "%COMSPEC% /c bzip2 -c %%fq >%%A",
                 "%COMSPEC% /c bzip2 -cd %%A >%%fq", "%COMSPEC% /c bzip2 -cd %%A >%%fq",
                 "%COMSPEC% /c bzip2 -cd %%A >nul", ""),
        Archiver("CAB", "cab", "*", "MsCab -i0 -dirs {-ap%%R} {-p%%P} {%%S} a %%A @%%LNA",
                 "MsCab -r0 -i0 -dirs {-ap%%R} {-p%%P} {%%S} a %%A @%%LNA",
                 "MsCab -i0 -FAR {-ap%%R} {-p%%P} {%%S} x %%A @%%LMA",
                 "MsCab -i0 -FAR {-p%%P} {%%S} e %%A @%%LMA", "MsCab -i0 {-p%%P} {%%S} t %%A", ""),
        Archiver("GZip", "gz", "*", "%COMSPEC% /c gzip -c %%fq >%%A", "%COMSPEC% /c gzip -c %%fq >%%A",
                 "%COMSPEC% /c gzip -cd %%A >%%fq", "%COMSPEC% /c gzip -cd %%A >%%fq", "gzip -t %%A", ""),
        Archiver("IMP", "imp", "*.*", "imp a -y {%%S} %%A @%%LMA", "imp a -r -pl -y {%%S} %%A @%%LMA",
                 "imp e {-pt%%R} -y %%A @%%LMA", "imp e -y -p- %%A @%%LMA", "imp t -y %%A",
                 "imp c -i -y %%A"),
        Archiver("InstallShield", "z", "*.*", "icomp -h %%fQ %%A", "icomp -h -i %%fQ %%A",
                 "icomp -d -i -h -o %%A %%fWQ %%fP", "icomp -d -h -o %%A %%fWQ %%fP",
                 "icomp -dt -i %%A %%fWQ %%fP", ""),
        Archiver("JAR", "j", "*.*", "jar32 a -y {-g%%P} {%%S} %%A @%%LMq",
                 "jar32 a -r -y {-g%%P} {%%S} %%A @%%LMq", "jar32 x -y {-g%%P} %%A @%%LMq",
                 "jar32 e -y {-g%%P} %%A @%%LMq", "jar32 t -y %%A", "jar32 c -z -y %%A"),
        Archiver("RAR", "rar", "*.*", "rar a -y {-p%%P} {-ap%%R} {-w%%W} {%%S} -- %%A @%%LN",
                 "rar a -r0 -y {-p%%P} {-ap%%R} {-w%%W} {%%S} -- %%A @%%LN",
                 "rar x {-p%%P} {-ap%%R} -y -c- -kb -- %%A @%%LNM", "rar e {-p%%P} -y -c- -kb -- %%A @%%LNM",
                 "rar t -y {-p%%P} -- %%A", "rar c -y {-w%%W} -- %%A", "-m1", "-m3", "-m5"),
        Archiver("RK", "rk", "*", "rk {%%S} -mx3 -Ar+s+h+ %%A @%%LMA", "rk {%%S} -mx3 -Ar+s+h+ -r %%A @%%LMA",
                 "rk -x %%A @%%LMA", "rk -e %%A @%%LMA", "rk -i %%A", ""),
        Archiver("TAR", "tar", "*", "tar --force-local -rf %%A %%FSq32768",
                 "tar --force-local -rf %%A %%FSq32768", "tar --force-local -xf %%A %%FSq32768",
                 "%comspec% /c tar --force-local -O -xf %%A %%fSq > %%fWq", "", ""),
        Archiver("ZIP", "zip", "*.*", "pkzip25 -add -attr=all -nozip {-pass=%%P} {-temp=%%W} %%A @%%LNMA",
                 "pkzip25 -add -attr=all -dir -nozip {-pass=%%P} {-temp=%%W} %%A @%%LNMA",
                 "pkzip25 -ext -dir -over=all -nozip -mask=none -times=mod {-pass=%%P} %%A @%%LNMA",
                 "pkzip25 -ext -over=all -nozip -mask=none -times=mod {-pass=%%P} %%A @%%LNMA",
                 "pkzip25 -test=all -nozip {-pass=%%P} %%A", "pkzip25 -hea -nozip {-temp=%%W} %%A", "-es",
                 "-en", "-exx"),
    };
    return defaults;
}

const std::vector<TExternalEncryptorCommands>& DefaultEncryptors() {
    // The password reaches crypt through an inherited descriptor ("%%K"): a "%%P" on its command line
    // could be read by every local user while it runs. The strong cipher comes first, where a choice
    // begins; the others stay so that old backups can still be read.
    static const std::vector<TExternalEncryptorCommands> defaults{
        Encryptor("AES (256 Bit)",
                  "AES (Advanced Encryption Standard) with a 256-bit key in Galois/Counter Mode. It is the "
                  "current standard cipher, fast on every modern processor, and also detects any change to "
                  "an encrypted file. Recommended.",
                  "crypt -ca %%S %%D --password-fd=%%K", "crypt -ea %%S %%D --password-fd=%%K"),
        Encryptor("RC4 (128 Bit)",
                  "Weak: kept for reading old backups; choose AES (256 Bit) for new ones. RC4 is a stream "
                  "cipher whose output has known biases; it is no longer considered secure.",
                  "crypt -c %%S %%D --password-fd=%%K", "crypt -e %%S %%D --password-fd=%%K"),
        Encryptor("3DES (168 Bit)",
                  "Weak: kept for reading old backups; choose AES (256 Bit) for new ones. 3DES runs the Data "
                  "Encryption Standard (DES) three times; its 64-bit blocks make it unsafe for large amounts "
                  "of data, and it has been withdrawn as a standard.",
                  "crypt -c3 %%S %%D --password-fd=%%K", "crypt -e3 %%S %%D --password-fd=%%K"),
        Encryptor("DES (56 Bit)",
                  "Weak: kept for reading old backups; choose AES (256 Bit) for new ones. Data Encryption "
                  "Standard (DES): its 56-bit key is too small; DES keys have been broken in less than 24 "
                  "hours.",
                  "crypt -cd %%S %%D --password-fd=%%K", "crypt -ed %%S %%D --password-fd=%%K"),
    };
    return defaults;
}

// Must equal the Name of the first DefaultEncryptors row; ChoiceOrder moves the definition with
// this name to the front.
const QString& RecommendedEncryptorName() {
    static const QString name = QStringLiteral("AES (256 Bit)");
    return name;
}

// Exact, case-sensitive comparison with three shipped names; a copied row under any other name,
// even with the same templates, is not counted here.
bool IsWeakEncryptor(const QString& name) {
    return name == QLatin1String("RC4 (128 Bit)") || name == QLatin1String("3DES (168 Bit)") ||
           name == QLatin1String("DES (56 Bit)");
}

// Example: "DES (56 Bit)" gives the translated caption with the name put in place of %s; "AES (256
// Bit)" and every user name come back unchanged.
QString EncryptorCaption(const QString& name) {
    if (!IsWeakEncryptor(name))
        return name;
    return FormatText(Translate(QStringLiteral("%s - weak, only for reading old backups"),
                                QStringLiteral("strEncryptorWeakCaption")),
                      {name});
}

namespace {

// What earlier versions shipped, row by row: a stored row that still holds these texts was never edited
// and moves to the shipped texts of today. A row the user changed stays as it is.
struct TFormerEncryptor {
    const char* name;
    const char* crypt;
    const char* decrypt;
    // nullptr where the row's description is still today's text, so for that row only the
    // templates move.
    const char* description;
};

const TFormerEncryptor kFormerEncryptors[] = {
    {"RC4 (128 Bit)", "crypt -c %%S %%D %%P", "crypt -e %%S %%D %%P",
     "RC4 is a stream cipher. The algorithm is based on the use of a random permutation.  Independent "
     "analysts have scrutinized the algorithm and it is considered secure."},
    {"3DES (168 Bit)", "crypt -c3 %%S %%D %%P", "crypt -e3 %%S %%D %%P",
     "Data Encryption Standard (DES).  3DES uses three stages of DES so it is much more secure and "
     "suffices for most applications currently."},
    {"DES (56 Bit)", "crypt -cd %%S %%D %%P", "crypt -ed %%S %%D %%P",
     "Data Encryption Standard (DES). Is a cipher. DES is now considered to be insecure for many "
     "applications. This is chiefly due to the 56-bit key size being too small; DES keys have been broken "
     "in less than 24 hours."},
    {"AES (256 Bit)", "crypt -ca %%S %%D %%P", "crypt -ea %%S %%D %%P", nullptr},
};

// The pointer points into the static DefaultEncryptors vector and stays valid for the whole
// process; nullptr for a name that is not shipped.
const TExternalEncryptorCommands* ShippedEncryptor(const QString& name) {
    for (const TExternalEncryptorCommands& commands : DefaultEncryptors())
        if (commands.Name == name)
            return &commands;
    return nullptr;
}

// Moves the fields of a definition that hold a former shipped text to today's text of the same row. The
// templates are matched whatever the definition is called (a copied row runs the same command).
void UpgradeFormerTexts(TExternalEncryptorSettings& definition) {
    for (const TFormerEncryptor& former : kFormerEncryptors) {
        const TExternalEncryptorCommands* shipped = ShippedEncryptor(QString::fromUtf8(former.name));
        // Skipped when no shipped row carries that name, since there is no text of today to move
        // to.
        if (shipped == nullptr)
            continue;
        // Example: a row named "My RC4" whose Crypt is "crypt -c %%S %%D %%P" gets "crypt -c %%S
        // %%D --password-fd=%%K", and its Decrypt likewise.
        if (definition.Value(TEncryptorField::Crypt) == QLatin1String(former.crypt))
            definition.SetValue(TEncryptorField::Crypt, shipped->Crypt);
        if (definition.Value(TEncryptorField::Decrypt) == QLatin1String(former.decrypt))
            definition.SetValue(TEncryptorField::Decrypt, shipped->Decrypt);
        // The description moves only under the shipped name itself, so the renamed row of the
        // example keeps its own description.
        if (former.description != nullptr && definition.Name() == shipped->Name &&
            definition.Value(TEncryptorField::Description) == QLatin1String(former.description))
            definition.SetValue(TEncryptorField::Description, shipped->Description);
    }
}

}  // namespace

// The name under which tasks choose the built-in packer. It never names a stored definition:
// FindCompressor returns nullptr for it, DeleteCompressor ignores it, and CompressorCommands gives
// the shipped ZIP row.
const QString TExternalCompressorsSettings::BuiltinName = QStringLiteral("BUILTIN");

void TExternalCompressorsSettings::Load() {
    LoadList<TExternalCompressorsSettings, TCompressorField>(*this, kCompressorsKey, kCompressorFieldNames,
                                                             DefaultCompressors());
}

void TExternalCompressorsSettings::Save() {
    SaveList<TExternalCompressorsSettings, TCompressorField>(*this, kCompressorsKey, kCompressorFieldNames);
}

void TExternalCompressorsSettings::RestoreDefaults() {
    RestoreList(*this, DefaultCompressors());
}

// Returns a pointer into the list, to be used only while the list is not changed.
TExternalCompressorSettings* TExternalCompressorsSettings::FindCompressor(const QString& name) {
    return name == BuiltinName ? nullptr : Find(name);
}

void TExternalCompressorsSettings::DeleteCompressor(const QString& name) {
    if (name != BuiltinName)
        Delete(name);
}

// An unknown name ends at the same shipped row as BuiltinName, so a task never gets an empty set
// of commands.
TExternalCompressorCommands TExternalCompressorsSettings::CompressorCommands(const QString& name) const {
    if (name != BuiltinName) {
        if (const TExternalCompressorSettings* found = Find(name))
            return found->Commands();
    }
    return DefaultCompressors().back();  // the shipped "ZIP"
}

QString TExternalCompressorsSettings::CompressorExtension(const QString& name) const {
    return CompressorCommands(name).ArchiveExtension;
}

// Load first gives rows marked unmodified or, with no stored list, the shipped rows; the upgrade
// pass then looks at every row, shipped or stored.
void TExternalEncryptorsSettings::Load() {
    LoadList<TExternalEncryptorsSettings, TEncryptorField>(*this, kEncryptorsKey, kEncryptorFieldNames,
                                                           DefaultEncryptors());
    // Set Modified where a text moved, so that the next save stores it.
    for (auto& item : items_)
        UpgradeFormerTexts(*item);
}

void TExternalEncryptorsSettings::Save() {
    SaveList<TExternalEncryptorsSettings, TEncryptorField>(*this, kEncryptorsKey, kEncryptorFieldNames);
}

void TExternalEncryptorsSettings::RestoreDefaults() {
    RestoreList(*this, DefaultEncryptors());
}

// A stored row of the name wins over the shipped texts, so the user's edits of a shipped row are
// used.
TExternalEncryptorCommands TExternalEncryptorsSettings::EncryptorCommands(const QString& name) const {
    if (const TExternalEncryptorSettings* found = Find(name))
        return found->Commands();
    // A shipped name means its cipher even where the store lacks the row (a store of a version that did
    // not ship it yet): a new task's "AES (256 Bit)" must never encrypt with RC4 instead.
    if (const TExternalEncryptorCommands* shipped = ShippedEncryptor(name))
        return *shipped;
    // Any other unknown name falls back to the shipped RC4 row; ShippedEncryptor returns non-null
    // here as long as DefaultEncryptors keeps a row of that name.
    return *ShippedEncryptor(QStringLiteral("RC4 (128 Bit)"));
}

// Indices of the list for a choice: first every row IsWeakEncryptor does not name, then the named
// ones, each group in list order. Example: rows [Custom, RC4, AES, DES] give [0, 2, 1, 3] after
// the passes, and [2, 0, 1, 3] after the partition.
std::vector<int> TExternalEncryptorsSettings::ChoiceOrder() const {
    std::vector<int> order;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < Count(); ++i)
            if (IsWeakEncryptor((*this)[i].Name()) == (pass == 1))
                order.push_back(i);
    // stable_partition moves the recommended row to the front and keeps the order of all others.
    std::stable_partition(order.begin(), order.end(),
                          [this](int i) { return (*this)[i].Name() == RecommendedEncryptorName(); });
    return order;
}

QString TExternalEncryptorsSettings::EncryptorExtension(const QString& name) const {
    return EncryptorCommands(name).Extension;
}

// Guards the two process-wide lists. The free CompressorCommands and EncryptorCommands take it;
// the list members themselves do not lock.
std::mutex& PackerSettingsMutex() {
    static std::mutex mutex;
    return mutex;
}

// A function-local static: built once on first use, its initialisation thread-safe by the language
// rules. The reference returned is not guarded, so shared use needs PackerSettingsMutex.
TExternalCompressorsSettings& ExternalCompressors() {
    static TExternalCompressorsSettings list = [] {
        // Until the first load the tables hold the shipped definitions, as a fresh store would give.
        TExternalCompressorsSettings l;
        for (const auto& commands : DefaultCompressors())
            l.Add(commands);
        return l;
    }();
    return list;
}

// Built like the compressor list, with the shipped encryptor rows, until the first Load replaces
// them.
TExternalEncryptorsSettings& ExternalEncryptors() {
    static TExternalEncryptorsSettings list = [] {
        TExternalEncryptorsSettings l;
        for (const auto& commands : DefaultEncryptors())
            l.Add(commands);
        return l;
    }();
    return list;
}

// Holds the lock only for the lookup and returns a copy, so the caller can keep using it while
// another thread reloads or edits the list.
TExternalCompressorCommands CompressorCommands(const QString& name) {
    std::lock_guard lock(PackerSettingsMutex());
    return ExternalCompressors().CompressorCommands(name);
}

// Same as CompressorCommands: a locked lookup with the fallbacks of
// TExternalEncryptorsSettings::EncryptorCommands, returned as a copy.
TExternalEncryptorCommands EncryptorCommands(const QString& name) {
    std::lock_guard lock(PackerSettingsMutex());
    return ExternalEncryptors().EncryptorCommands(name);
}
