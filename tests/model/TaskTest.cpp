/*
 * Unit tests for the task model and its path helpers, run under a fixture that resets the global
 * settings before and after each test and clears both archive extension lookups afterwards. Each
 * test builds a task through small helpers or by setting fields directly. It then checks one area:
 * new-task defaults, the choice between a task's own group values and the global defaults, path
 * derivation and its caches, captions, validation, the edit-password prompt or the automatic
 * error-flag reset. Tests that depend on the time install their own clock through
 * DateTime::SetClock, so date placeholders and timestamps are predictable.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <set>

#include "fixtures/TempHome.h"
#include "model/Task.h"
#include "model/TaskPaths.h"
#include "settings/GlobalSettings.h"

namespace {

// Builds one source-folder entry with the given path and subfolder flag; every task in these tests
// gets its sources through this helper.
TSourceFolder SF(const QString& folder, bool includeSubfolders) {
    TSourceFolder item;
    item.Folder = folder;
    item.IncludeSubfolders = includeSubfolders;
    return item;
}

// Both SetUp and TearDown reset the global settings, so a default changed by one test (password,
// bandwidth text, alert flags) cannot leak into the next. TearDown also empties both extension
// lookups before chaining to the base teardown.
class TaskTest : public TarnovexTest {
protected:
    void SetUp() override { ResetGlobalSettings(); }
    void TearDown() override {
        ResetGlobalSettings();
        SetCompressorExtensionLookup({});
        SetEncryptorExtensionLookup({});
        TarnovexTest::TearDown();
    }

    // Builds a backup task with one subfolder-including entry per path and a local destination.
    // Paths go in exactly as written, so trailing separators, placeholders and drive forms are
    // left for the task itself to handle.
    static TTask LocalTask(const QStringList& sources, const QString& destination) {
        TTask task;
        for (const QString& source : sources)
            task.SourceFolders.push_back(SF(source, true));
        task.DestLocal = destination;
        return task;
    }
};

// Records what VerifyEditPassword does with the prompt. Ask counts calls, keeps the title and
// reminder, hands back answer as the typed text and returns confirm. ShowError keeps the last
// title and text, so a test can tell whether a wrong password was reported.
class TFakePrompt : public TPasswordPrompt {
public:
    bool confirm = true;
    QString answer;
    int asked = 0;
    QString askedTitle, askedReminder, errorTitle, errorText;
    bool Ask(const QString& title, const QString& reminder, QString& typed) override {
        ++asked;
        askedTitle = title;
        askedReminder = reminder;
        typed = answer;
        return confirm;
    }
    void ShowInformation(const QString&, const QString&) override {}
    void ShowError(const QString& title, const QString& text) override {
        errorTitle = title;
        errorText = text;
    }
};

}  // namespace

// Pins the clock before construction so Created can be compared exactly with the time the
// constructor read.
TEST_F(TaskTest, NewTaskHasNewTaskValues) {
    const TDateTime now = DateTime::Encode(2024, 5, 6, 7, 8, 9);
    DateTime::SetClock([now] { return now; });
    const TTask task;
    EXPECT_EQ(task.Name, "Untitled");
    // The ID must be exactly 21 characters, each a digit or a letter A to E.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-E]{21}$")).match(task.ID).hasMatch())
        << task.ID.toStdString();
    EXPECT_EQ(task.TaskAction, TTaskAction::taBackup);
    EXPECT_EQ(task.DestType, TDestKind::dkLocal);
    EXPECT_EQ(task.CompressType, "BUILTIN");
    EXPECT_EQ(task.CryptType, "AES (256 Bit)");
    EXPECT_EQ(task.CompressLevel, 7);
    EXPECT_EQ(task.Subject, "Automatic Backup Notification");
    EXPECT_EQ(task.VersionsKeepArcFolder, "%destination%File Versions Archive");
    EXPECT_EQ(task.ArchiveFolder, "%destination%Deleted Files Archive");
    EXPECT_EQ(task.DeleteKind, TDeleteKind::adkLeave);
    EXPECT_EQ(task.FlagAutoResetUnit, TErrorResetUnit::ertuHours);
    EXPECT_EQ(task.DestFTP_ReconnectRetries, 1000);
    EXPECT_EQ(task.Created, now);
    EXPECT_EQ(task.LastRun, 0);
    EXPECT_EQ(task.HotKey, 0);
    EXPECT_EQ(task.BatteryMode, "C");
    EXPECT_EQ(task.CpuPerformance, 2);
    // Every settings group of a new task starts out reading the global defaults.
    EXPECT_TRUE(task.RunPrograms_UseDefault && task.Dial_UseDefault && task.HardwareProfile_UseDefault &&
                task.Bandwidth_UseDefault && task.Protection_UseDefault && task.Log_UseDefault &&
                task.EventAlerts_UseDefault && task.Performance_UseDefault &&
                task.PowerManagement_UseDefault && task.EmailSettings_UseDefault);
    EXPECT_TRUE(task.SourceFolders.empty() && task.Filters.empty() && task.Schedule.empty());
    EXPECT_FALSE(task.IsRunning || task.ErrorFlag || task.EditLock || task.StartedManually);

    // The dialog/balloon table of a new task, and the channels every event shares.
    const auto& a = task.EventAlerts;
    using S = TAlertSet;
    using E = TAlertEventKind;
    EXPECT_TRUE(AlertOf(a, S::Scheduled, E::Start).Balloon);
    EXPECT_FALSE(AlertOf(a, S::Scheduled, E::Start).Dialog);
    EXPECT_FALSE(AlertOf(a, S::Manual, E::Start).Balloon);
    EXPECT_TRUE(AlertOf(a, S::Silent, E::File).Balloon);
    EXPECT_TRUE(AlertOf(a, S::Silent, E::DiskSpan).Balloon);
    EXPECT_FALSE(AlertOf(a, S::Silent, E::DiskSpan).Dialog);
    EXPECT_TRUE(AlertOf(a, S::Manual, E::DiskSpan).Dialog);
    EXPECT_FALSE(AlertOf(a, S::Silent, E::Finish).Balloon);
    // Counts every dialog and balloon flag across all sets and events. Exactly 2 dialogs and 11
    // balloons, together with the single checks above, pins the whole default table; each channel
    // also has sound and email use off but sending the log on.
    int dialogs = 0, balloons = 0;
    for (const auto& set : a)
        for (const auto& c : set) {
            dialogs += c.Dialog;
            balloons += c.Balloon;
            EXPECT_FALSE(c.Sound || c.EmailUse);
            EXPECT_TRUE(c.EmailSendLog);
            EXPECT_TRUE(c.SoundFile.isEmpty() && c.Email.isEmpty());
        }
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(balloons, 11);
}

// GenerateId is called 300 times on the same task, replacing the ID each time. All 300 must differ
// and together use exactly 15 distinct symbols, none of them 'F', which matches the pattern
// checked for a new task.
TEST_F(TaskTest, GeneratedIdsUseFifteenSymbolsAndNeverF) {
    std::set<QChar> seen;
    std::set<QString> ids;
    TTask task;
    for (int i = 0; i < 300; ++i) {
        task.GenerateId();
        ASSERT_EQ(task.ID.size(), 21);
        ids.insert(task.ID);
        for (const QChar c : task.ID)
            seen.insert(c);
    }
    EXPECT_EQ(ids.size(), 300u);
    EXPECT_EQ(seen.size(), 15u);
    EXPECT_EQ(seen.count(QLatin1Char('F')), 0u);
}

// Fills each global default group with recognisable values and gives the task distinct values of
// its own, so every Effective accessor shows which of the two sources it read.
TEST_F(TaskTest, EffectiveValuesFollowUseDefaultPerGroup) {
    TTasksDefaults& d = GlobalSettings().TasksDefaults;
    d.RunBefore = true;
    d.RunBeforeProgramName = "global-before";
    d.DialEntry = "global-dial";
    d.HardwareSkipList = "global-hw";
    d.BandwidthUse = true;
    d.BandwidthValue = 77;
    d.BandwidthMeasure = "KBits";
    d.Password = "global-pw";
    d.PasswordReminder = "global-rem";
    d.LogFileName = "global.log";
    d.LogIncludeFtp = false;
    d.LogMaxSize = 12;
    d.EmailSmtpServer = "smtp.global";
    d.EmailSubject = "global subject";
    d.EmailTo = "global-to";
    // Turns the manual start balloon on in the defaults only; the task's own table has it off, so
    // the effective value shows which table was used.
    AlertOf(d.Events, TAlertSet::Manual, TAlertEventKind::Start).Balloon = true;

    TTask task;
    task.BeforeProgramName = "own-before";
    task.DialEntry = "own-dial";
    task.SkipList = "own-hw";
    task.Bandwidth_Value = 5;
    task.Protection_Password = "own-pw";
    task.Log_FileName = "own.log";
    task.SmtpServer = "smtp.own";
    task.To = "own-to";

    // While every UseDefault flag is still true, each group reads the globals.
    EXPECT_EQ(task.EffectiveRunPrograms().BeforeProgramName, "global-before");
    EXPECT_TRUE(task.EffectiveRunPrograms().Before);
    EXPECT_EQ(task.EffectiveDialEntry(), "global-dial");
    EXPECT_EQ(task.EffectiveHardwareSkipList(), "global-hw");
    // The global measure text "KBits" maps to the kilobit kind.
    EXPECT_EQ(task.EffectiveBandwidth().Value, 77);
    EXPECT_EQ(task.EffectiveBandwidth().MeasureKind, TBandwidthMeasure::bmkKBits);
    EXPECT_EQ(task.EffectiveProtection().Password, "global-pw");
    EXPECT_EQ(task.EffectiveProtection().Reminder, "global-rem");
    EXPECT_EQ(task.EffectiveLog().FileName, "global.log");
    EXPECT_FALSE(task.EffectiveLog().IncludeFtp);
    EXPECT_EQ(task.EffectiveLog().MaxSize, 12);
    EXPECT_EQ(task.EffectiveEmailSettings().SmtpServer, "smtp.global");
    EXPECT_EQ(task.EffectiveEmailSettings().Subject, "global subject");
    // The recipient is the one field that stays the task's own even while its group uses the
    // defaults.
    EXPECT_EQ(task.EffectiveEmailSettings().To, "own-to");  // never from the defaults
    EXPECT_TRUE(task.EffectiveAlert(TAlertSet::Manual, TAlertEventKind::Start).Balloon);

    // Switches every group to the task's own values in one go.
    task.RunPrograms_UseDefault = task.Dial_UseDefault = task.HardwareProfile_UseDefault = false;
    task.Bandwidth_UseDefault = task.Protection_UseDefault = task.Log_UseDefault = false;
    task.EmailSettings_UseDefault = task.EventAlerts_UseDefault = false;
    EXPECT_EQ(task.EffectiveRunPrograms().BeforeProgramName, "own-before");
    // The task never set its own run-program flags, so Before off and AfterWaitProgram on are what
    // the constructor gives.
    EXPECT_FALSE(task.EffectiveRunPrograms().Before);
    EXPECT_TRUE(task.EffectiveRunPrograms().AfterWaitProgram);
    EXPECT_EQ(task.EffectiveDialEntry(), "own-dial");
    EXPECT_EQ(task.EffectiveHardwareSkipList(), "own-hw");
    EXPECT_EQ(task.EffectiveBandwidth().Value, 5);
    // The task's own measure kind was never set and is megabits.
    EXPECT_EQ(task.EffectiveBandwidth().MeasureKind, TBandwidthMeasure::bmkMBits);
    EXPECT_EQ(task.EffectiveProtection().Password, "own-pw");
    EXPECT_EQ(task.EffectiveLog().FileName, "own.log");
    EXPECT_TRUE(task.EffectiveLog().IncludeFtp);
    EXPECT_EQ(task.EffectiveEmailSettings().SmtpServer, "smtp.own");
    // The task's own subject was never changed, so it is the new-task subject.
    EXPECT_EQ(task.EffectiveEmailSettings().Subject, "Automatic Backup Notification");
    // Each set's start balloon follows the task's own field of that set, independent of its dialog.
    EXPECT_FALSE(task.EffectiveAlert(TAlertSet::Manual, TAlertEventKind::Start).Balloon);
    // Outer index 1 is the manual set and 0 the scheduled set, with event index 0 being start, as
    // the next two checks show.
    task.EventAlerts[1][0].Balloon = true;
    task.EventAlerts[0][0].Balloon = false;
    EXPECT_TRUE(task.EffectiveAlert(TAlertSet::Manual, TAlertEventKind::Start).Balloon);
    EXPECT_FALSE(task.EffectiveAlert(TAlertSet::Scheduled, TAlertEventKind::Start).Balloon);
    // Setting the balloon leaves that event's dialog off.
    EXPECT_FALSE(task.EffectiveAlert(TAlertSet::Manual, TAlertEventKind::Start).Dialog);
}

// Only the exact text "KBits" means kilobits. Other letter case, a shorter word, empty text and
// the enum's own name all fall back to megabits.
TEST_F(TaskTest, GlobalBandwidthMeasureOnlyExactKBitsIsKilobits) {
    TTask task;
    for (const char* text : {"kbits", "KBit", "", "MBits", "bmkKBits"}) {
        GlobalSettings().TasksDefaults.BandwidthMeasure = QString::fromLatin1(text);
        EXPECT_EQ(task.EffectiveBandwidth().MeasureKind, TBandwidthMeasure::bmkMBits) << text;
    }
}

// The silent argument wins over StartedManually; otherwise StartedManually picks the manual set,
// and a task not started manually uses the scheduled set.
TEST_F(TaskTest, AlertSetChoice) {
    TTask task;
    EXPECT_EQ(task.AlertSet(false), TAlertSet::Scheduled);
    task.StartedManually = true;
    EXPECT_EQ(task.AlertSet(false), TAlertSet::Manual);
    EXPECT_EQ(task.AlertSet(true), TAlertSet::Silent);
}

// StripRoot removes the root of an absolute path: a leading slash, a drive letter with colon and
// backslash, or a UNC server and share. Relative paths and empty text give an empty result.
TEST(TaskPaths, StripRootForLinuxDriveAndUncForms) {
    EXPECT_EQ(StripRoot("/home/ann/Docs/"), "home/ann/Docs/");
    EXPECT_EQ(StripRoot("/"), "");
    EXPECT_EQ(StripRoot("/a"), "");
    EXPECT_EQ(StripRoot("/ab"), "ab");
    EXPECT_EQ(StripRoot("C:\\Data\\Docs\\"), "Data\\Docs\\");
    EXPECT_EQ(StripRoot("D:\\A\\"), "A\\");
    EXPECT_EQ(StripRoot("C:\\"), "");
    EXPECT_EQ(StripRoot("\\\\srv\\share\\rest\\x"), "rest\\x");
    EXPECT_EQ(StripRoot("\\\\srv\\share"), "");
    EXPECT_EQ(StripRoot("relative/path"), "");
    EXPECT_EQ(StripRoot(""), "");
}

// Surrounding spaces are trimmed. The user ends at the first colon, and the password runs to the
// last '@', so it may itself hold colons and '@'. The port follows the host, and the folder keeps
// its leading slash.
TEST(TaskPaths, FtpAddressParsing) {
    TFtpAddress a = ParseFtpAddress(" ftp://ann:se:cr@t@files.example.org:2121/pub/x ");
    EXPECT_EQ(a.Host, "files.example.org");
    EXPECT_EQ(a.User, "ann");
    EXPECT_EQ(a.Password, "se:cr@t");
    EXPECT_EQ(a.Port, 2121);
    EXPECT_EQ(a.Folder, "/pub/x");

    // The scheme is matched without regard to case, and a bare host leaves port 0 and all other
    // parts empty.
    a = ParseFtpAddress("FTP://host");
    EXPECT_EQ(a.Host, "host");
    EXPECT_EQ(a.Port, 0);
    EXPECT_TRUE(a.User.isEmpty() && a.Password.isEmpty() && a.Folder.isEmpty());

    // No scheme is needed. A bracketed IPv6 host loses its brackets, and the port is read after
    // the closing bracket.
    a = ParseFtpAddress("[::1]:990/f");
    EXPECT_EQ(a.Host, "::1");
    EXPECT_EQ(a.Port, 990);

    // Junk never crashes and gives no port.
    for (const char* junk :
         {"", "ftp://", ":", "@", "@:", "host:99999", "host:-5", "host:abc", "[::1", "///"}) {
        const TFtpAddress j = ParseFtpAddress(QString::fromLatin1(junk));
        EXPECT_EQ(j.Port, 0) << junk;
    }
    // Trims the text, turns backslashes into slashes and adds a leading slash. A trailing slash
    // stays only when it was given.
    EXPECT_EQ(NormalizeFtpPath("  a\\b\\c "), "/a/b/c");
    EXPECT_EQ(NormalizeFtpPath("/x/"), "/x/");
}

// With port 0 and no own folder, login or password, each effective FTP value comes from the parsed
// address.
TEST_F(TaskTest, FtpEffectiveValues) {
    TTask task;
    task.DestType = TDestKind::dkFtp;
    task.DestFTP_Address = "ftp://user:pw@host.example:2121/remote";
    task.DestFTP_Port = 0;
    EXPECT_EQ(task.EffectiveFtpHost(), "host.example");
    EXPECT_EQ(task.EffectiveFtpPort(), 2121);
    EXPECT_EQ(task.EffectiveFtpFolder(), "/remote");
    EXPECT_EQ(task.EffectiveFtpLogin(), "user");
    EXPECT_EQ(task.EffectiveFtpPassword(), "pw");
    // The caption puts the host and the folder with a trailing slash first, then the port after a
    // colon.
    EXPECT_EQ(task.DestinationCaption(), "ftp://host.example/remote/:2121");

    // Own fields override the address once they are non-blank after trimming. A password of spaces
    // still falls back to the address password.
    task.DestFTP_Port = 21;
    task.DestFTP_Folder = "  own\\dir  ";
    task.DestFTP_Login = " bob ";
    task.DestFTP_Password = "  ";
    EXPECT_EQ(task.EffectiveFtpPort(), 21);
    // The effective folder is only trimmed; FtpDestinationFolder normalises it and appends a
    // slash.
    EXPECT_EQ(task.EffectiveFtpFolder(), "own\\dir");
    EXPECT_EQ(task.EffectiveFtpLogin(), "bob");
    EXPECT_EQ(task.EffectiveFtpPassword(), "pw");
    EXPECT_EQ(task.FtpDestinationFolder(-1), "/own/dir/");

    task.SourceFolders.push_back(SF("/home/ann/Docs", true));
    // With KeepStructureFromRoot on, the source path minus its root is appended below the remote
    // folder.
    task.KeepStructureFromRoot = true;
    EXPECT_EQ(task.FtpDestinationFolder(0), "/own/dir/home/ann/Docs/");
    EXPECT_EQ(task.FtpDestinationPathOf("/home/ann/Docs/sub/f.txt"), "/own/dir/home/ann/Docs/sub/f.txt");

    // A synchronisation brings a server file back below the remote root, whatever the local folder says.
    task.TaskAction = TTaskAction::taSynchronize;
    task.DestLocal = "/somewhere/else";
    task.ClearPathCaches();
    EXPECT_EQ(task.SourcePathOf("/own/dir/sub/f.txt"), "/home/ann/Docs/sub/f.txt");
    EXPECT_EQ(task.SourcePathOf("/own/dir/sub/"), "/home/ann/Docs/sub/");

    // An FTP task with no address and no folder maps to the server root.
    TTask blank;
    blank.DestType = TDestKind::dkFtp;
    EXPECT_EQ(blank.FtpDestinationFolder(-1), "/");
}

// Source paths gain a trailing separator. Out-of-range indices give empty text and false for
// IncludeSubfolders.
TEST_F(TaskTest, SourceAndDestinationPaths) {
    TTask task = LocalTask({"/home/ann/Docs", "/srv/data/"}, "/backup");
    EXPECT_EQ(task.SourceFolderCount(), 2);
    EXPECT_EQ(task.SourceFolderPath(0), "/home/ann/Docs/");
    EXPECT_EQ(task.SourceFolderPath(1), "/srv/data/");
    EXPECT_EQ(task.SourceFolderPath(2), "");
    EXPECT_EQ(task.SourceFolderPath(-1), "");
    EXPECT_FALSE(task.IncludeSubfolders(5));
    // Without KeepStructureFromRoot, every source maps into the destination root, so index -1 and
    // index 1 agree.
    EXPECT_EQ(task.DestinationFolder(-1), "/backup/");
    EXPECT_EQ(task.DestinationFolder(1), "/backup/");
    EXPECT_EQ(task.DestinationPathOf("/srv/data/a/b.txt"), "/backup/a/b.txt");
    // Both sources share the destination root, so mapping back gives the first source's path even
    // for a file of the second source.
    EXPECT_EQ(task.SourcePathOf("/backup/a/b.txt"), "/home/ann/Docs/a/b.txt");
    // The index file is named after the task ID plus ".idx".
    EXPECT_EQ(task.IndexFileName(), task.ID + ".idx");

    // The caches are cleared so the folder is recomputed with the structure kept from the root.
    task.KeepStructureFromRoot = true;
    task.ClearPathCaches();
    EXPECT_EQ(task.DestinationFolder(1), "/backup/srv/data/");
    EXPECT_EQ(task.DestinationPathOf("/srv/data/a/b.txt"), "/backup/srv/data/a/b.txt");
    // A synchronisation keeps the plain destination even with KeepStructureFromRoot on, and this
    // holds without clearing the caches.
    task.TaskAction = TTaskAction::taSynchronize;
    EXPECT_EQ(task.DestinationFolder(1), "/backup/");

    // Paths of the other platform map both drives into the same sub-folder.
    TTask imported = LocalTask({"C:\\A\\", "D:\\A\\"}, "/backup");
    imported.KeepStructureFromRoot = true;
    EXPECT_EQ(imported.DestinationFolder(0), imported.DestinationFolder(1));
    EXPECT_TRUE(imported.DestinationFolder(0).startsWith("/backup/A\\"));
}

// The match is a case-sensitive prefix check, anchored at the start and ending on a separator. It
// returns the entry's index, or -1 when no entry matches; "/ab/" does not match "/a/".
TEST_F(TaskTest, FindSourceFolderIsExactAndAnchored) {
    TTask task = LocalTask({"/a/", "/backup/a/", "/Data/"}, "/x");
    EXPECT_EQ(task.FindSourceFolder("/backup/a/x.txt"), 1);
    EXPECT_EQ(task.FindSourceFolder("/a/x.txt"), 0);
    EXPECT_EQ(task.FindSourceFolder("/a"), 0);  // the folder itself, with the separator added
    EXPECT_EQ(task.FindSourceFolder("/data/x.txt"), -1);
    EXPECT_EQ(task.FindSourceFolder("/Data/x.txt"), 2);
    EXPECT_EQ(task.FindSourceFolder("/ab/x.txt"), -1);
}

// %Date% is expanded when a path is first computed, giving 20240102 for the pinned day. A later
// clock change alters nothing until ClearPathCaches, after which the new day 20240103 appears.
TEST_F(TaskTest, PathCachesHoldUntilCleared) {
    DateTime::SetClock([] { return DateTime::Encode(2024, 1, 2, 3, 4, 5); });
    TTask task = LocalTask({"/src/%Date%"}, "/dst/%Date%");
    EXPECT_EQ(task.SourceFolderPath(0), "/src/20240102/");
    EXPECT_EQ(task.DestinationFolder(-1), "/dst/20240102/");
    DateTime::SetClock([] { return DateTime::Encode(2024, 1, 3, 3, 4, 5); });
    EXPECT_EQ(task.SourceFolderPath(0), "/src/20240102/");
    EXPECT_EQ(task.DestinationFolder(-1), "/dst/20240102/");
    task.ClearPathCaches();
    EXPECT_EQ(task.SourceFolderPath(0), "/src/20240103/");
    EXPECT_EQ(task.DestinationFolder(-1), "/dst/20240103/");
}

// Each archive folder reads "n/a" unless its mode selects an archive folder. %destination% then
// expands to the destination folder, which ends in a separator.
TEST_F(TaskTest, ArchiveFoldersAndFileNames) {
    TTask task = LocalTask({"/src"}, "/dst");
    EXPECT_EQ(task.VersionsArchiveFolder(), "n/a");
    EXPECT_EQ(task.DeletedArchiveFolder(), "n/a");
    task.VersionsKeepType = TVersionsKeepKind::vkArcFolder;
    task.DeleteKind = TDeleteKind::adkMoveArcFolder;
    EXPECT_EQ(task.VersionsArchiveFolder(), "/dst/File Versions Archive/");
    EXPECT_EQ(task.DeletedArchiveFolder(), "/dst/Deleted Files Archive/");
    // Moving deleted files within the same folder leaves no archive folder to report.
    task.DeleteKind = TDeleteKind::adkMoveSameFolder;
    EXPECT_EQ(task.DeletedArchiveFolder(), "n/a");

    // For an FTP task, the address folder "/base" stands in for %destination% with a slash added,
    // and the trailing slash of the result is dropped.
    TTask ftp;
    ftp.DestType = TDestKind::dkFtp;
    ftp.DestFTP_Address = "host/base";
    ftp.VersionsKeepType = TVersionsKeepKind::vkArcFolder;
    ftp.VersionsKeepArcFolder = "%destination%Versions/";
    EXPECT_EQ(ftp.VersionsArchiveFolder(), "/base/Versions");

    // %Year% expands with the pinned 2023 clock, and the name is placed in the destination folder.
    task.CompressFilename = "arc-%Year%.zip";
    DateTime::SetClock([] { return DateTime::Encode(2023, 6, 1); });
    EXPECT_EQ(task.ArchiveFileName(), "/dst/arc-2023.zip");
    // The encrypted name swaps the archive's extension for the one the encryptor lookup gives for
    // CryptType; a name without an extension has it appended.
    SetEncryptorExtensionLookup([](const QString& name) { return name == "AES (256 Bit)" ? "rc4" : "?"; });
    EXPECT_EQ(task.EncryptedArchiveFileName(), "/dst/arc-2023.rc4");
    task.CompressFilename = "noext";
    // The archive name is cached, so the caches must be cleared for the new name to be used.
    task.ClearPathCaches();
    EXPECT_EQ(task.EncryptedArchiveFileName(), "/dst/noext.rc4");

    EXPECT_EQ(task.WithProcessingExtension("f.txt"), "f.txt");
    task.CompressUse = true;
    // With the compressor lookup still empty, compression adds ".zip".
    EXPECT_EQ(task.WithProcessingExtension("f.txt"), "f.txt.zip");
    task.CryptUse = true;
    // With both steps on, only the encryptor extension is added, not one after the other.
    EXPECT_EQ(task.WithProcessingExtension("f.txt"), "f.txt.rc4");
    // Synchronisation turns compression and encryption off whatever their flags say, yet archives
    // still apply to it; a move makes them inapplicable.
    task.TaskAction = TTaskAction::taSynchronize;
    EXPECT_EQ(task.WithProcessingExtension("f.txt"), "f.txt");
    EXPECT_FALSE(task.CompressionActive());
    EXPECT_FALSE(task.EncryptionActive());
    EXPECT_TRUE(task.ArchivesApplicable());
    task.TaskAction = TTaskAction::taMove;
    EXPECT_FALSE(task.ArchivesApplicable());
    // This lookup gives "7z" for any compressor name, and that extension is used once encryption
    // is off again.
    SetCompressorExtensionLookup([](const QString&) { return QStringLiteral("7z"); });
    task.CryptUse = false;
    EXPECT_EQ(task.WithProcessingExtension("f"), "f.7z");
}

// The action caption names compression and encryption in parentheses, joined by " + ". A
// synchronisation never shows them.
TEST_F(TaskTest, Captions) {
    TTask task = LocalTask({"/one", "/two"}, "/dst");
    EXPECT_EQ(task.ActionCaption(), "Backup");
    task.CompressUse = true;
    EXPECT_EQ(task.ActionCaption(), "Backup (Compress)");
    task.CryptUse = true;
    EXPECT_EQ(task.ActionCaption(), "Backup (Compress + Encrypt)");
    task.CompressUse = false;
    task.TaskAction = TTaskAction::taMove;
    EXPECT_EQ(task.ActionCaption(), "Move (Encrypt)");
    task.TaskAction = TTaskAction::taSynchronize;
    task.CompressUse = true;
    EXPECT_EQ(task.ActionCaption(), "Synchronize");

    // The source caption shows the first folder with its separator, plus "..." when there is more
    // than one; with no folders it is empty.
    EXPECT_EQ(task.SourceCaption(), "/one/...");
    task.SourceFolders.pop_back();
    EXPECT_EQ(task.SourceCaption(), "/one/");
    task.SourceFolders.clear();
    EXPECT_EQ(task.SourceCaption(), "");

    // The destination caption keeps placeholders unexpanded and adds the separator. CD/DVD has a
    // fixed caption, and email shows its prefix before an empty recipient.
    task.DestLocal = "/dst/%Year%";
    EXPECT_EQ(task.DestinationCaption(), "/dst/%Year%/");
    task.DestType = TDestKind::dkCdDvd;
    EXPECT_EQ(task.DestinationCaption(), "CD/DVD");
    task.DestType = TDestKind::dkEmail;
    EXPECT_EQ(task.DestinationCaption(), "Email: ");
}

// Suspended (4) wins over running (3), which wins over the error flag (7); a task with none of
// these gives -1.
TEST_F(TaskTest, StatusAndProgress) {
    TTask task;
    EXPECT_EQ(task.StatusImageIndex(), -1);
    task.ErrorFlag = true;
    EXPECT_EQ(task.StatusImageIndex(), 7);
    task.IsRunning = true;
    EXPECT_EQ(task.StatusImageIndex(), 3);
    task.Suspended = true;
    EXPECT_EQ(task.StatusImageIndex(), 4);

    // The percentage is truncated, so 1 of 3 gives "33". A zero total gives empty text, and totals
    // near the 64-bit limit still give "100".
    EXPECT_EQ(task.ProgressPercent(1, 3), "33");
    EXPECT_EQ(task.ProgressPercent(5, 0), "");
    EXPECT_EQ(task.ProgressPercent(Q_INT64_C(9000000000000000000), Q_INT64_C(9000000000000000000)), "100");
    EXPECT_EQ(task.CurrentFileCaption("/x"), "/x");
    // A task that is not running reports neither progress nor a current file.
    task.IsRunning = false;
    EXPECT_EQ(task.ProgressPercent(1, 3), "");
    EXPECT_EQ(task.CurrentFileCaption("/x"), "");
}

// A blank source becomes "/" once its separator is added, and the messages are joined by "; ".
TEST_F(TaskTest, ValidateBlankSourceAndBlankDestination) {
    TTask task = LocalTask({""}, "");
    EXPECT_EQ(task.Validate(), "Invalid source folder (/)!; Invalid destination folder ()!");
}

// An FTP task without sources reports only that. Once it has one, its blank address raises no
// destination error.
TEST_F(TaskTest, ValidateFtpWithoutSourcesSkipsDestinationChecks) {
    TTask task;
    task.DestType = TDestKind::dkFtp;
    EXPECT_EQ(task.Validate(), "No source folder(s) defined!");
    task.SourceFolders.push_back(SF("/src", true));
    EXPECT_EQ(task.Validate(), "");
}

// A blank archive name, judged after trimming, is rejected only when compressing into one archive,
// and the message quotes the name as typed. Separate archives or a synchronisation skip this
// check.
TEST_F(TaskTest, ValidateArchiveName) {
    TTask task = LocalTask({"/src"}, "/dst");
    task.CompressUse = true;
    task.CompressFilename = "  ";
    EXPECT_EQ(task.Validate(), "Invalid archive file name \"  \"!");
    task.CompressSeparate = true;
    EXPECT_EQ(task.Validate(), "");
    task.CompressSeparate = false;
    task.TaskAction = TTaskAction::taSynchronize;
    EXPECT_EQ(task.Validate(), "");
}

// The same folder counts as placed under itself, and each offending source adds its own message.
TEST_F(TaskTest, ValidateDestinationUnderSource) {
    const QString under = "Destination folder can't be placed under Source folder path!";
    EXPECT_EQ(LocalTask({"/data/"}, "/data/Backup").Validate(), under);
    EXPECT_EQ(LocalTask({"/data"}, "/data").Validate(), under);
    EXPECT_EQ(LocalTask({"/data/", "/data/Backup"}, "/data/Backup/x").Validate(), under + "; " + under);
    // Case matters on this system, the separator ends each path, and the source must be a prefix.
    EXPECT_EQ(LocalTask({"/Data/"}, "/data/Backup").Validate(), "");
    EXPECT_EQ(LocalTask({"/dat/"}, "/data/Backup").Validate(), "");
    EXPECT_EQ(LocalTask({"/a/"}, "/backup/a/x").Validate(), "");
    EXPECT_EQ(LocalTask({"/data/Backup/sub"}, "/data/Backup").Validate(), "");
}

// The paths are compared after resolution, so doubled separators, ".", ".." and links on either
// side are seen through.
TEST_F(TaskTest, ValidateSeesTheFoldersThePathsNameNotOnlyTheirText) {
    const QString under = "Destination folder can't be placed under Source folder path!";
    // Doubled separators, "." and ".." do not hide a destination inside its source.
    EXPECT_EQ(LocalTask({"/data/"}, "/data//Backup").Validate(), under);
    EXPECT_EQ(LocalTask({"/data/"}, "/data/./Backup").Validate(), under);
    EXPECT_EQ(LocalTask({"/data/"}, "/other/../data/Backup").Validate(), under);
    EXPECT_EQ(LocalTask({"/data/x/../"}, "/data/Backup").Validate(), under);

    // Nor does a symbolic link, on either side, also when the folder below it does not exist yet.
    const QString data = home.Path() + "data";
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QFile::link(data, home.Path() + "link"));
    // The destination lies below a link and a folder that does not exist yet, and it is still
    // found inside the source.
    EXPECT_EQ(LocalTask({data}, home.Path() + "link/Backup/new").Validate(), under);
    EXPECT_EQ(LocalTask({home.Path() + "link"}, data + "/Backup").Validate(), under);
    // A synchronised source reached through a link is found inside its destination.
    TTask sync = LocalTask({home.Path() + "link/inner"}, data);
    sync.TaskAction = TTaskAction::taSynchronize;
    EXPECT_EQ(sync.Validate(), "Source folder can't be placed under Destination folder path!");
    // A link that merely shares a name prefix with the source is elsewhere.
    ASSERT_TRUE(QDir().mkpath(home.Path() + "database"));
    ASSERT_TRUE(QFile::link(home.Path() + "database", home.Path() + "dblink"));
    EXPECT_EQ(LocalTask({data}, home.Path() + "dblink/Backup").Validate(), "");
}

// Each call builds a synchronised task with the given source and destination kind and returns its
// validation text.
TEST_F(TaskTest, ValidateSynchronisedSourceInsideTheDestination) {
    const auto sync = [](const QString& source, TDestKind kind = TDestKind::dkLocal) {
        TTask task = LocalTask({source}, "/data/Backup");
        task.TaskAction = TTaskAction::taSynchronize;
        task.DestType = kind;
        return task.Validate();
    };
    EXPECT_EQ(sync("/data/Backup/sub"), "Source folder can't be placed under Destination folder path!");
    // The same folder on both sides is named once; exact prefixes only; a server has no local folder.
    EXPECT_EQ(sync("/data/Backup"), "Destination folder can't be placed under Source folder path!");
    for (const char* elsewhere : {"/data/Backup2/", "/DATA/Backup/sub", "/x/data/Backup/sub"})
        EXPECT_EQ(sync(elsewhere), "") << elsewhere;
    // An FTP destination has no local folder, so no overlap is reported.
    EXPECT_EQ(sync("/data/Backup/sub", TDestKind::dkFtp), "");
}

// With no effective password the check passes without asking.
TEST_F(TaskTest, VerifyEditPassword) {
    TTask task;
    TFakePrompt prompt;
    EXPECT_TRUE(task.VerifyEditPassword(prompt));
    EXPECT_EQ(prompt.asked, 0);

    GlobalSettings().TasksDefaults.Password = "Secret";
    GlobalSettings().TasksDefaults.PasswordReminder = "the usual";
    prompt.answer = "Secret";
    EXPECT_TRUE(task.VerifyEditPassword(prompt));
    EXPECT_EQ(prompt.askedTitle, "Enter password to continue");
    EXPECT_EQ(prompt.askedReminder, "the usual");

    // The answer is compared with case sensitivity, and a wrong one shows an error.
    prompt.answer = "secret";
    EXPECT_FALSE(task.VerifyEditPassword(prompt));
    EXPECT_EQ(prompt.errorTitle, "Error");
    EXPECT_EQ(prompt.errorText, "Invalid password.");

    prompt.errorText.clear();
    prompt.answer = "Secret";
    // Cancelling the prompt fails the check without showing an error.
    prompt.confirm = false;
    EXPECT_FALSE(task.VerifyEditPassword(prompt));
    EXPECT_TRUE(prompt.errorText.isEmpty());

    // The task's own password applies once its group stops using the defaults.
    task.Protection_UseDefault = false;
    prompt.confirm = true;
    prompt.asked = 0;
    EXPECT_TRUE(task.VerifyEditPassword(prompt));
    EXPECT_EQ(prompt.asked, 0);
}

// Times are in days, so a two-day reset lands at the raise time plus 2. One second earlier keeps
// the flag; the exact moment clears it and zeroes ErrorFlagTime.
TEST_F(TaskTest, ErrorFlagAutomaticReset) {
    TTask task;
    const TDateTime monday = DateTime::Encode(2024, 3, 4, 10, 0, 0);
    task.FlagAutoResetUnit = TErrorResetUnit::ertuDays;
    task.FlagAutoResetValue = 2;
    task.RaiseErrorFlag(monday);
    EXPECT_DOUBLE_EQ(task.ErrorFlagResetTime(), monday + 2);
    EXPECT_FALSE(task.ResetErrorFlagIfExpired(DateTime::Encode(2024, 3, 6, 9, 59, 59)));
    EXPECT_TRUE(task.ErrorFlag);
    EXPECT_TRUE(task.ResetErrorFlagIfExpired(DateTime::Encode(2024, 3, 6, 10, 0, 0)));
    EXPECT_FALSE(task.ErrorFlag);
    EXPECT_EQ(task.ErrorFlagTime, 0);
    // Once the flag is cleared, later calls report no reset.
    EXPECT_FALSE(task.ResetErrorFlagIfExpired(DateTime::Encode(2024, 3, 9)));

    // Seconds: exactly at the reset time counts despite the rounding of the sum.
    task.FlagAutoResetUnit = TErrorResetUnit::ertuSeconds;
    task.FlagAutoResetValue = 7;
    task.RaiseErrorFlag(monday);
    EXPECT_FALSE(task.ResetErrorFlagIfExpired(DateTime::Encode(2024, 3, 4, 10, 0, 6)));
    EXPECT_TRUE(task.ResetErrorFlagIfExpired(DateTime::Encode(2024, 3, 4, 10, 0, 7)));

    // The value is still 7, now read as minutes, so the reset time is 10:07.
    task.FlagAutoResetUnit = TErrorResetUnit::ertuMinutes;
    task.RaiseErrorFlag(monday);
    EXPECT_TRUE(DateTime::SameTime(task.ErrorFlagResetTime(), DateTime::Encode(2024, 3, 4, 10, 7, 0)));
    // With automatic reset off, the flag stays raised however much time has passed.
    task.FlagAutoReset = false;
    EXPECT_FALSE(task.ResetErrorFlagIfExpired(DateTime::Encode(2030, 1, 1)));
    EXPECT_TRUE(task.ErrorFlag);

    // An unknown unit gives a reset time of 0.
    task.FlagAutoResetUnit = static_cast<TErrorResetUnit>(9);
    EXPECT_EQ(task.ErrorFlagResetTime(), 0);

    // A new task clears its flag one hour after it was raised.
    TTask fresh;
    fresh.RaiseErrorFlag(monday);
    EXPECT_FALSE(fresh.ResetErrorFlagIfExpired(DateTime::Encode(2024, 3, 4, 10, 59, 59)));
    EXPECT_TRUE(fresh.ResetErrorFlagIfExpired(DateTime::Encode(2024, 3, 4, 11, 0, 0)));
}
