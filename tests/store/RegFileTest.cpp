/*
 * Exercises the reg-file text format used to back up and restore the settings store. ExportRegText
 * and ExportRegFile turn a key tree into REGEDIT4 text, ParseRegText reads such text into entries,
 * and ImportRegText and ImportRegFile apply it to the store. Trees are filled through
 * TSafeRegistry, exported, deleted or changed, then imported and exported again, so the two texts
 * can be compared byte for byte. Import is checked to refuse a bad file as a whole, naming the
 * line, before anything reaches the store. Export is checked to replace an earlier file only on
 * success and to leave it readable by the owner only.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDir>
#include <QFile>

#include "fixtures/TempHome.h"
#include "store/RegFile.h"
#include "store/SafeRegistry.h"
#include "store/SettingsStore.h"

namespace {

class RegFile : public TarnovexTest {};

// Every path in these tests is relative to the current-user hive; the exporter writes it after
// HKEY_CURRENT_USER, as Header shows.
const QString kRoot = QStringLiteral("\\Software\\Halvorine\\Tarnovex\\1.0");

// Builds a key header as the exporter writes it: a blank line, then the bracketed key, each ending
// in CRLF, so expected texts can be joined from these pieces.
QByteArray Header(const QString& key) {
    return "\r\n[HKEY_CURRENT_USER" + key.toUtf8() + "]\r\n";
}

// Fills a tree with values that strain the text format: quotes, backslashes and line breaks in
// names and data, an unnamed value, an empty string, a zero-length binary, a negative integer, a
// non-BMP character in a name, text ending in a NUL, a binary long enough to wrap over many lines,
// and a float.
void FillOddTree() {
    TSafeRegistry reg;
    reg.OpenKey(kRoot + QStringLiteral("\\Log Display"), true);
    const quint32 colour = 0x00E6CCCC;
    reg.WriteBinary(QStringLiteral("LogSummaryColorBg"), &colour, 4);
    reg.WriteBool(QStringLiteral("LogGrid"), true);
    reg.OpenKey(kRoot + QStringLiteral("\\Odd \"Key\" = ✓"), true);
    reg.WriteString(QStringLiteral("Quote\"And\\Backslash"), QStringLiteral("c:\\Temp\\ \"quoted\" = ünï"));
    reg.WriteString(QStringLiteral("Lines"), QStringLiteral("one\r\ntwo\nthree\ttab"));
    reg.WriteString(QStringLiteral("Name\nWith Break"), QStringLiteral("x"));
    reg.WriteString(QString(), QStringLiteral("unnamed"));
    reg.WriteString(QStringLiteral("Empty"), QString());
    reg.WriteBinary(QStringLiteral("NoBytes"), nullptr, 0);
    reg.WriteInteger(QStringLiteral("Negative"), -2);
    reg.WriteString(QStringLiteral("Emoji 😀 name"), QStringLiteral("text ending in a zero") + QChar(0));
    // 300 bytes where byte i is i modulo 256, since the cast to char wraps, so every byte value
    // appears and the data runs past 256.
    QByteArray many(300, '\0');
    for (int i = 0; i < many.size(); ++i)
        many[i] = static_cast<char>(i);
    reg.WriteBinary(QStringLiteral("Many"), many.constData(), static_cast<int>(many.size()));
    // 46000.25 is exact in binary floating point, which lets the read-back compare it with
    // EXPECT_EQ.
    reg.WriteFloat(QStringLiteral("Float"), 46000.25);
    reg.OpenKey(kRoot + QStringLiteral("\\Tasks\\A\\Filters\\1"), true);
    reg.WriteString(QStringLiteral("fnWildcard"), QStringLiteral("*.*"));
}

}  // namespace

TEST_F(RegFile, ExportWritesTheDocumentedLinesByteForByte) {
    {
        TSafeRegistry reg;
        reg.OpenKey(kRoot + QStringLiteral("\\X"), true);
        const quint32 colour = 0x00E6CCCC;
        reg.WriteBinary(QStringLiteral("LogSummaryColorBg"), &colour, 4);
        reg.WriteBool(QStringLiteral("On"), true);
        reg.WriteString(QStringLiteral("TempDirCustom"), QStringLiteral("c:\\Temp\\"));
        QByteArray thirty(30, '\x0A');
        reg.WriteBinary(QStringLiteral("Thirty"), thirty.constData(), 30);
        reg.WriteBinary(QStringLiteral("None"), nullptr, 0);
        reg.WriteString(QString(), QStringLiteral("d"));
    }
    const QByteArray text = ExportRegText(kRoot + QStringLiteral("\\X"));
    // The 30-byte value is split across two lines. The first line carries 26 bytes, each followed
    // by a comma, then a backslash continues onto a line indented by two spaces that holds the
    // last 4 bytes.
    QByteArray first26 = "hex:";
    for (int i = 0; i < 26; ++i)
        first26 += "0A,";
    // Traced rules: binary bytes are upper-case hex in stored order, so the 32-bit colour
    // 0x00E6CCCC written little-endian gives CC,CC,E6,00. A bool is a dword of eight lower-case
    // hex digits, backslashes inside strings are doubled, an empty binary is a bare hex:, and the
    // unnamed value is written as @.
    const QByteArray expected = "REGEDIT4\r\n" + Header(kRoot + QStringLiteral("\\X")) +
                                "\"LogSummaryColorBg\"=hex:CC,CC,E6,00\r\n"
                                "\"On\"=dword:00000001\r\n"
                                "\"TempDirCustom\"=\"c:\\\\Temp\\\\\"\r\n"
                                "\"Thirty\"=" +
                                first26 +
                                "\\\r\n  0A,0A,0A,0A\r\n"
                                "\"None\"=hex:\r\n"
                                "@=\"d\"\r\n";
    EXPECT_EQ(text, expected);
}

TEST_F(RegFile, KeysAreWrittenDepthFirstInListingOrder) {
    {
        TSafeRegistry reg;
        reg.OpenKey(QStringLiteral("\\R\\b\\x"), true);
        reg.OpenKey(QStringLiteral("\\R\\A"), true);
        reg.OpenKey(QStringLiteral("\\R\\b\\Y"), true);
    }
    // Subkeys do not follow creation order: \R\A, created after \R\b\x, comes before \R\b, and
    // each header is followed at once by those of its own subkeys. Keys without values yield only
    // their header.
    EXPECT_EQ(ExportRegText(QStringLiteral("\\R")), "REGEDIT4\r\n" + Header("\\R") + Header("\\R\\A") +
                                                        Header("\\R\\b") + Header("\\R\\b\\x") +
                                                        Header("\\R\\b\\Y"));
}

TEST_F(RegFile, AWholeTreeSurvivesExportAndImportUnchanged) {
    FillOddTree();
    // The text taken before the deletion is the reference that the export after the import must
    // match byte for byte.
    const QByteArray first = ExportRegText();
    ASSERT_TRUE(ExportRegFile(home.File(QStringLiteral("backup.reg"))));
    {
        TSafeRegistry reg;
        // Deleting \Software removes kRoot with every subkey, so the import has to recreate the
        // whole tree rather than merge into it.
        reg.DeleteKey(QStringLiteral("\\Software"));
    }
    // The store is closed before and after the import, so the import starts from a freshly opened
    // store and the final export reads what reopening yields.
    SettingsStore::Close();
    QString error;
    ASSERT_TRUE(ImportRegFile(home.File(QStringLiteral("backup.reg")), &error)) << error.toStdString();
    SettingsStore::Close();
    EXPECT_EQ(ExportRegText(), first);

    TSafeRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kRoot + QStringLiteral("\\Odd \"Key\" = ✓")));
    // Beyond the byte comparison, single values are read back. CRLF, LF and tab inside data,
    // quotes and backslashes in names, a line break in a name and the unnamed value must all come
    // back unchanged.
    EXPECT_EQ(reg.ReadString(QStringLiteral("Lines"), {}), QStringLiteral("one\r\ntwo\nthree\ttab"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Quote\"And\\Backslash"), {}),
              QStringLiteral("c:\\Temp\\ \"quoted\" = ünï"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Name\nWith Break"), {}), QStringLiteral("x"));
    EXPECT_EQ(reg.ReadString(QString(), {}), QStringLiteral("unnamed"));
    // An empty string keeps its string type instead of vanishing or turning binary, and a
    // zero-length binary stays present with size 0.
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Empty")), TRegDataType::rdString);
    EXPECT_EQ(reg.GetDataSize(QStringLiteral("NoBytes")), 0);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Negative"), 0), -2);
    // The NUL written at the end of this text survives the round trip as part of the string.
    EXPECT_EQ(reg.ReadString(QStringLiteral("Emoji 😀 name"), {}),
              QStringLiteral("text ending in a zero") + QChar(0));
    EXPECT_EQ(reg.ReadFloat(QStringLiteral("Float"), 0), 46000.25);
    EXPECT_EQ(reg.GetDataSize(QStringLiteral("Many")), 300);
}

TEST_F(RegFile, ImportAddsAndReplacesButKeepsWhatTheFileDoesNotName) {
    {
        TSafeRegistry reg;
        reg.OpenKey(QStringLiteral("\\K"), true);
        reg.WriteString(QStringLiteral("Kept"), QStringLiteral("old"));
        reg.WriteString(QStringLiteral("Replaced"), QStringLiteral("old"));
        reg.OpenKey(QStringLiteral("\\K\\Gone"), true);
        reg.WriteString(QStringLiteral("V"), QStringLiteral("x"));
    }
    // The file sets Replaced to dword 0x2a, which is 42, and adds New. A value of - deletes Kept,
    // and a bracketed key starting with - deletes \K\Gone together with its values.
    const QByteArray file =
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"Replaced\"=dword:0000002a\r\n\"New\"=\"n\"\r\n"
        "\"Kept\"=-\r\n\r\n[-HKEY_CURRENT_USER\\K\\Gone]\r\n";
    QString error;
    ASSERT_TRUE(ImportRegText(file, &error)) << error.toStdString();
    TSafeRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\K")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Replaced"), 0), 42);
    EXPECT_EQ(reg.ReadString(QStringLiteral("New"), {}), QStringLiteral("n"));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Kept")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\K\\Gone")));
}

TEST_F(RegFile, MalformedFilesAreRefusedWithTheirLineNumberAndWriteNothing) {
    struct Case {
        QByteArray text;
        int line;
    };
    const QByteArray start = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Bad]\r\n\"Good\"=dword:00000001\r\n";
    const std::vector<Case> cases = {
        {start + "\"Broken\"=\"no end\r\n", 5},
        {start + "\"Big\"=dword:123456789\r\n", 5},
        {start + "\"Hex\"=hex:01,zz\r\n", 5},
        {start + "\"Hex\"=hex:01,\\\r\n", 5},
        {start + "\"Type\"=qword:01\r\n", 5},
        {start + "\"Type\"=hex(99):01\r\n", 5},
        {start + "Unquoted=1\r\n", 5},
        {start + "\"NoEquals\" \"x\"\r\n", 5},
        {start + "[HKEY_LOCAL_MACHINE\\Software]\r\n", 5},
        {start + "[HKEY_CURRENT_USER\\Open\r\n", 5},
        {start + "[HKEY_CURRENT_USER\\A\\\\B]\r\n", 5},
        {start + "[HKEY_CURRENT_USER]\r\n", 5},
        {"Not a settings file\r\n", 1},
        {"REGEDIT4\r\n\"Orphan\"=\"x\"\r\n", 2},
        {"", 1},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(ImportRegText(c.text, &error)) << c.text.toStdString();
        // The message must begin literally with the faulty line's number, in the form line N:
        // followed by a space.
        EXPECT_TRUE(error.startsWith(QStringLiteral("line %1: ").arg(c.line))) << error.toStdString();
    }
    EXPECT_FALSE(TSafeRegistry().KeyExists(QStringLiteral("\\Bad")));
}

TEST_F(RegFile, ReaderSurvivesHostileInput) {
    // 200000 repetitions of ff, plus the closing 00, make a single value of 200001 bytes on one
    // line, far longer than any line the exporter writes.
    QByteArray huge = "REGEDIT4\r\n[HKEY_CURRENT_USER\\H]\r\n\"B\"=hex:";
    for (int i = 0; i < 200000; ++i)
        huge += "ff,";
    huge += "00\r\n";
    TRegFileContent content;
    ASSERT_TRUE(ParseRegText(huge, content));
    // entries holds the key header as well as the value, so the one value is the second entry.
    ASSERT_EQ(content.entries.size(), 2u);
    EXPECT_EQ(content.entries[1].value.bytes.size(), 200001);

    // NUL bytes, invalid UTF-8 and truncation at every position never crash.
    static const char raw[] =
        "REGEDIT4\r\n[HKEY_CURRENT_USER\\S]\r\n\"a\\\"b\"=\"c\\\\d\"\r\n\"h\"=hex(1):41,00,\\\r\n  00,00\r\n"
        "\"x\xff\"=\"\x00\xc3\"\r\n";
    // sizeof counts the NUL that the string literal adds at its end; subtracting one drops that
    // terminator but keeps the embedded NUL bytes.
    const QByteArray sample(raw, sizeof raw - 1);
    // Every prefix, from empty to the whole sample, is parsed. The result is ignored, because only
    // the absence of a crash or hang is under test.
    for (qsizetype cut = 0; cut <= sample.size(); ++cut) {
        TRegFileContent partial;
        QString error;
        ParseRegText(sample.left(cut), partial, &error);
    }
    TRegFileContent full;
    QString error;
    // The whole sample must parse: an escaped quote in a name, an escaped backslash in data, a
    // hex(1) value continued over two lines, and a name and a string holding bytes that are not
    // valid UTF-8.
    EXPECT_TRUE(ParseRegText(sample, full, &error)) << error.toStdString();
}

TEST_F(RegFile, VersionFiveFilesAndUtf16StringsAreRead) {
    // The version 5 header is accepted as well as REGEDIT4. hex(1) data is read as UTF-16 text
    // with its terminating zero unit dropped, giving Hi, hex(2) keeps its expand-string type, and
    // a line starting with ; is skipped as a comment.
    const QByteArray text =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\V5]\r\n"
        "\"S\"=hex(1):48,00,69,00,00,00\r\n\"E\"=hex(2):25,00,00,00\r\n; comment\r\n";
    ASSERT_TRUE(ImportRegText(text));
    TSafeRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\V5")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("S"), {}), QStringLiteral("Hi"));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("E")), TRegDataType::rdExpandString);
    EXPECT_EQ(reg.ReadString(QStringLiteral("E"), {}), QStringLiteral("%"));
}

TEST_F(RegFile, AFailedExportLeavesAnEarlierFileWhole) {
    FillOddTree();
    QString error;
    ASSERT_TRUE(ExportRegFile(home.File(QStringLiteral("x.reg")), kRoot, &error));
    QFile before(home.File(QStringLiteral("x.reg")));
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray content = before.readAll();
    before.close();
    // A path inside a missing folder fails with a message and touches no file.
    EXPECT_FALSE(ExportRegFile(home.File(QStringLiteral("no/such/folder/x.reg")), kRoot, &error));
    EXPECT_FALSE(error.isEmpty());
    // A key that does not exist gives no backup at all rather than an empty one, and the earlier file stays.
    EXPECT_FALSE(
        ExportRegFile(home.File(QStringLiteral("x.reg")), QStringLiteral("\\No\\Such\\Key"), &error));
    // The file named x.reg must still hold the bytes read before both failed exports.
    QFile after(home.File(QStringLiteral("x.reg")));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), content);
}

// A file nesting keys deeper, or naming them longer, than any settings backup does would fill the store
// with a row per level: it is refused at the offending line, and nothing is written.
TEST_F(RegFile, KeysNestedTooDeepOrNamedTooLongAreRefusedAtTheirLineAndWriteNothing) {
    auto nested = [](int depth, const QByteArray& name) -> QByteArray {
        QByteArray path = "[HKEY_CURRENT_USER";
        for (int i = 0; i < depth; ++i)
            path += "\\" + name;
        return "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Deep]\r\n\"Good\"=dword:00000001\r\n" + path +
               "]\r\n\"V\"=dword:00000001\r\n";
    };
    // 10000 one-letter levels also exceed 64, yet length is the reason reported for them. Two
    // levels of a 4104-character name go past 4096 in length while staying shallow.
    const std::vector<std::pair<QByteArray, QString>> refused = {
        {nested(65, "Deep"), QStringLiteral("deeper than 64")},
        {nested(10000, "a"), QStringLiteral("longer than 4096")},
        {nested(2, "Deep" + QByteArray(4100, 'x')), QStringLiteral("longer than 4096")},
    };
    for (const auto& [text, reason] : refused) {
        QString error;
        EXPECT_FALSE(ImportRegText(text, &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("line 5: "))) << error.toStdString();
        EXPECT_TRUE(error.contains(reason)) << error.toStdString();
    }
    EXPECT_FALSE(TSafeRegistry().KeyExists(QStringLiteral("\\Deep")));
    // The limits themselves are fine.
    QString error;
    // Exactly 64 levels are accepted and written, so the depth limit is inclusive.
    EXPECT_TRUE(ImportRegText(nested(64, "Deep"), &error)) << error.toStdString();
    EXPECT_TRUE(TSafeRegistry().KeyExists(QStringLiteral("\\Deep\\Deep\\Deep")));
}

// The export holds every password: the file is the user's alone, whatever the umask and whatever mode an
// earlier file of that name had.
TEST_F(RegFile, ExportFilesAreReadableByTheUserAlone) {
    FillOddTree();
    // With umask 022 a new file would normally get 0644, and the earlier file is given 0644
    // explicitly, so a mode of 0600 can only come from the export itself.
    const mode_t previous = ::umask(022);
    const QString fresh = home.File(QStringLiteral("fresh.reg"));
    const QString earlier = home.WriteFile(QStringLiteral("earlier.reg"), "old");
    ::chmod(QFile::encodeName(earlier).constData(), 0644);
    QString error;
    const bool exported = ExportRegFile(fresh, kRoot, &error) && ExportRegFile(earlier, kRoot, &error);
    ::umask(previous);
    ASSERT_TRUE(exported) << error.toStdString();
    for (const QString& file : {fresh, earlier}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << file.toStdString();
    }
    QFile written(earlier);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The earlier file's old content is replaced by the full export, not appended to.
    EXPECT_EQ(written.readAll(), ExportRegText(kRoot));
    // Nothing is left beside it.
    EXPECT_EQ(QDir(home.Path()).entryList({QStringLiteral("*.reg*")}, QDir::Files),
              (QStringList{"earlier.reg", "fresh.reg"}));
}
