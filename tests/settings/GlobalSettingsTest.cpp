/*
 * Checks the process-wide settings object and its store: the defaults an empty store gives, the
 * default table of event alerts, and the names, types and byte sizes SaveGlobalSettings writes
 * under each key of the program root. It also covers save/load round trips, falling back to
 * defaults on values of the wrong type or size, extra tables registered for load and save, and how
 * a save merges with changes another writer made. The tests read the store directly through
 * TSafeRegistry to check what was written. They also cover how MakeRunTempFolder chooses its base
 * folder and numbers, and creates folders, including one filled under a staging name first.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include "fixtures/TempHome.h"
#include "settings/GlobalSettings.h"
#include "store/SafeRegistry.h"

namespace {

class GlobalSettingsTest : public TarnovexTest {
protected:
    // Settings are reset on both sides of every test, so nothing changed here leaks into another
    // test.
    void SetUp() override { ResetGlobalSettings(); }
    void TearDown() override {
        ResetGlobalSettings();
        TarnovexTest::TearDown();
    }
    // Builds the backslash-separated key path below the program root.
    static QString KeyPath(const QString& name) { return kProgramRoot + QLatin1Char('\\') + name; }
    // A missing key gives an empty list rather than a failure.
    static QStringList ValueNames(const QString& key) {
        TSafeRegistry reg;
        QStringList names;
        if (reg.OpenKeyReadOnly(KeyPath(key)))
            reg.GetValueNames(names);
        return names;
    }
};

// Every stored value changed away from its default, so that a round trip proves each one is written
// and read back under the same name.
void ChangeEverything(TGlobalSettings& s) {
    s.Main.ViewStyle = 1;
    s.Main.SortColumn = 4;
    s.Main.SortOrderAZ = false;
    s.Main.CurrentGroup = QStringLiteral("Photos");
    s.Main.CurrentProject = QStringLiteral("{ID-1}");
    s.Main.Suspend = true;
    s.Main.DisableScheduler = true;
    s.Main.LastTip = 7;
    s.Main.FirstStart = false;
    s.Main.ViewSizeName = 1;
    s.Main.ViewSizeType = 2;
    s.Main.ViewSizeLastRun = 3;
    s.Main.ViewSizeNextRun = 4;
    s.Main.ViewSizeSource = 5;
    s.Main.ViewSizeDestination = 6;
    // Brace initialisation fills the members in declaration order, so inserting a member shifts
    // these values. The round trip checks the 0xC153 hot key and the false splash flag.
    s.Startup = {true, true, false, false, true, 0xC153, false};
    s.Performance = {true, false, 17, false, QStringLiteral("/var/tmp/x")};
    auto& l = s.LogDisplay;
    // The sixteen colours get consecutive values starting at 0x00010203, so the sixteenth,
    // LogConsoleColorFg, gets 0x00010212. Two names swapped on save or load would show as wrong
    // values.
    quint32 colour = 0x00010203;
    for (quint32* c :
         {&l.LogSummaryColorBg, &l.LogSummaryColorFg, &l.LogFilesColorBg, &l.LogFilesColorFg,
          &l.LogSkippingColorBg, &l.LogSkippingColorFg, &l.LogWarningsColorBg, &l.LogWarningsColorFg,
          &l.LogErrorsColorBg, &l.LogErrorsColorFg, &l.LogFtpSendColorBg, &l.LogFtpSendColorFg,
          &l.LogFtpRecvColorBg, &l.LogFtpRecvColorFg, &l.LogConsoleColorBg, &l.LogConsoleColorFg})
        *c = colour++;
    l.LogFontSize = 11;
    l.LogFontName = QStringLiteral("DejaVu Sans");
    l.LogGrid = true;
    l.LogViewSizeNum = 1;
    l.LogViewSizeDate = 2;
    l.LogViewSizeTime = 3;
    l.LogViewSizeEvent = 4;
    s.Language = QStringLiteral("Dutch.lng");
    auto& t = s.TasksDefaults;
    t.RunBefore = t.RunBeforeWaitProgram = t.RunAfter = t.RunAfterWaitProgram = true;
    t.RunBeforeProgramName = QStringLiteral("before.sh");
    t.RunAfterProgramName = QStringLiteral("after.sh");
    t.DialEntry = QStringLiteral("vpn");
    t.DialDisconnectAfter = true;
    t.HardwareSkipList = QStringLiteral("Docked,Undocked");
    t.BandwidthUse = true;
    t.BandwidthValue = 300;
    t.BandwidthMeasure = QStringLiteral("KBits");
    t.Password = QStringLiteral("pw");
    t.PasswordReminder = QStringLiteral("hint");
    t.LogEnabled = false;
    t.LogFileName = QStringLiteral("other.log");
    t.LogMaxSize = 1024;
    t.LogIncludeSummary = t.LogIncludeFiles = t.LogIncludeSkipping = t.LogIncludeWarnings = false;
    t.LogIncludeErrors = t.LogIncludeFtp = t.LogIncludeConsole = false;
    t.CpuPerformance = 6;
    t.PowerDontStartOnBatteries = t.PowerWakeToRun = true;
    t.PowerBatteryMode = QStringLiteral("A");
    t.EmailSmtpServer = QStringLiteral("mail.example.org");
    t.EmailSmtpServerPort = 587;
    t.EmailSmtpServerAuthUse = true;
    t.EmailSmtpServerAuthUser = QStringLiteral("ann");
    t.EmailSmtpServerAuthPassword = QStringLiteral("secret");
    t.EmailTo = QStringLiteral("to@example.org");
    t.EmailFrom = QStringLiteral("from@example.org");
    t.EmailSubject = QStringLiteral("Report");
    // `n` keeps counting across both loops, so every sound file name and alert address differs.
    int n = 0;
    for (auto& set : t.Events) {
        for (auto& a : set) {
            // Each flag is flipped from its default, so a value that is not written comes back as
            // the default and breaks the comparison.
            a.Dialog = !a.Dialog;
            a.Balloon = !a.Balloon;
            a.Sound = !a.Sound;
            a.SoundFile = QStringLiteral("Media\\x%1.wav").arg(n++);
        }
    }
    // Only the channels that are stored can survive a round trip.
    for (auto& set : t.Events) {
        // The File event stores no email values, so its email channels must keep their defaults
        // for the round trip to compare equal.
        for (int e = 0; e < kAlertEventCount; ++e) {
            if (e == int(TAlertEventKind::File))
                continue;
            set[e].EmailUse = true;
            set[e].Email = QStringLiteral("alert%1@example.org").arg(n++);
        }
        // Only the Finish event's send-log flag is stored, one per mode, so it is the only one
        // changed.
        set[int(TAlertEventKind::Finish)].EmailSendLog = false;
    }
}

}  // namespace

TEST_F(GlobalSettingsTest, EmptyStoreGivesEveryDefault) {
    // Non-default values placed in memory first prove that loading an empty store writes the
    // defaults rather than leaving the memory as it was.
    GlobalSettings().Main.ViewStyle = 0;
    GlobalSettings().TasksDefaults.Events[0][0].SoundFile.clear();
    LoadGlobalSettings();
    const TGlobalSettings& s = GlobalSettings();
    EXPECT_EQ(s.Main.ViewStyle, 3);
    EXPECT_EQ(s.Main.CurrentGroup, "All Tasks");
    EXPECT_TRUE(s.Main.FirstStart);
    EXPECT_EQ(s.LogDisplay.LogSummaryColorBg, 0x00E6CCCCu);
    EXPECT_EQ(s.LogDisplay.LogFilesColorBg, 0xFF000005u);
    EXPECT_EQ(s.LogDisplay.LogFontName, "Tahoma");
    EXPECT_TRUE(s.Performance.TempDirDefault);
    EXPECT_EQ(s.Performance.SchedulePauseMin, 5);
    EXPECT_EQ(s.TasksDefaults.CpuPerformance, 2);
    EXPECT_EQ(s.TasksDefaults.BandwidthMeasure, "MBits");
    EXPECT_EQ(s.TasksDefaults.PowerBatteryMode, "C");
    EXPECT_EQ(s.TasksDefaults.EmailSmtpServerPort, 25);
    EXPECT_EQ(s.TasksDefaults.EmailSubject, "Backup Notification");
    // No language is the default.
    EXPECT_TRUE(s.Language.isEmpty());
}

TEST_F(GlobalSettingsTest, EventAlertDefaultsFollowTheTable) {
    const TEventAlerts ev = TTasksDefaults::DefaultEventAlerts();
    const auto& schedStart = AlertOf(ev, TAlertSet::Scheduled, TAlertEventKind::Start);
    EXPECT_FALSE(schedStart.Dialog);
    EXPECT_TRUE(schedStart.Balloon);
    EXPECT_TRUE(schedStart.Sound);
    EXPECT_EQ(schedStart.SoundFile, QStringLiteral("Media\\Male Voice\\MaleTaskStarted.wav"));
    const auto& manualStart = AlertOf(ev, TAlertSet::Manual, TAlertEventKind::Start);
    EXPECT_FALSE(manualStart.Balloon);
    EXPECT_TRUE(manualStart.Sound);
    EXPECT_EQ(AlertOf(ev, TAlertSet::Manual, TAlertEventKind::Finish).SoundFile,
              QStringLiteral("Media\\Male Voice\\MaleTaskFinished.wav"));
    const auto& silentSpan = AlertOf(ev, TAlertSet::Silent, TAlertEventKind::DiskSpan);
    EXPECT_TRUE(silentSpan.Dialog);
    EXPECT_TRUE(silentSpan.Balloon);
    EXPECT_FALSE(silentSpan.Sound);
    EXPECT_TRUE(silentSpan.SoundFile.isEmpty());
    int dialogs = 0;
    for (const auto& set : ev) {
        // The File event has every channel at its empty default in each of the three sets.
        EXPECT_EQ(set[int(TAlertEventKind::File)], TAlertChannels{});
        for (const auto& a : set) {
            dialogs += a.Dialog;
            EXPECT_FALSE(a.EmailUse);
            EXPECT_TRUE(a.Email.isEmpty());
            EXPECT_TRUE(a.EmailSendLog);
        }
    }
    // Three dialogs: the disk-span event in each of the three sets.
    EXPECT_EQ(dialogs, 3);  // only the disk-span dialogs
    // After a reset, the settings carry exactly this table.
    EXPECT_EQ(GlobalSettings().TasksDefaults.Events, ev);
}

TEST_F(GlobalSettingsTest, SaveWritesEveryValueUnderItsName) {
    SaveGlobalSettings();
    QStringList events;
    for (const QString& name : ValueNames(QStringLiteral("Tasks Defaults")))
        if (name.startsWith(QLatin1String("Events")))
            events << name;
    // The store keeps 35 event values per mode and three modes, giving 105. Start has six values
    // (indexes 0-5, EmailUse at 4) and File four (6-9), so DiskSpan starts at 10. The mode's one
    // send-log flag is its last value, at 34.
    ASSERT_EQ(events.size(), 105);
    // The 36 other values are the non-event fields ChangeEverything sets in TasksDefaults.
    EXPECT_EQ(ValueNames(QStringLiteral("Tasks Defaults")).size(), 36 + 105);
    // Mode, event, then channel; the send-log flag closes each mode.
    EXPECT_EQ(events.first(), "EventsScheduledStartDialog");
    EXPECT_EQ(events[4], "EventsScheduledStartEmailUse");
    EXPECT_EQ(events[6], "EventsScheduledFileDialog");
    EXPECT_EQ(events[10], "EventsScheduledDiskSpanDialog");
    EXPECT_EQ(events[34], "EventsScheduledFinishEmailSendLog");
    EXPECT_EQ(events[35], "EventsManualStartDialog");
    EXPECT_EQ(events.last(), "EventsSilentFinishEmailSendLog");
    EXPECT_FALSE(events.contains("EventsManualFileEmail"));
    // The counts per key match the fields ChangeEverything sets: 15 in Main, 7 for start-up, 5 for
    // performance, and 23 for the log display (16 colours and 7 others).
    EXPECT_EQ(ValueNames(QStringLiteral("Main")).size(), 15);
    EXPECT_FALSE(ValueNames(QStringLiteral("Main")).contains("WindowFlags"));
    EXPECT_EQ(ValueNames(QStringLiteral("Startup and Shutdown")).size(), 7);
    EXPECT_EQ(ValueNames(QStringLiteral("Global Performance")).size(), 5);
    EXPECT_EQ(ValueNames(QStringLiteral("Log Display")).size(), 23);
    EXPECT_EQ(ValueNames(QStringLiteral("Interface Language")), QStringList{"Language"});

    const QString tasks = KeyPath(QStringLiteral("Tasks Defaults"));
    // The stored defaults are real values: a sound file from the table and the Silent disk-span
    // dialog.
    EXPECT_EQ(TSafeRegistry::ReadStringAt(tasks, "EventsManualErrorSoundFile", {}),
              QStringLiteral("Media\\Male Voice\\MaleError.wav"));
    EXPECT_TRUE(TSafeRegistry::ReadBoolAt(tasks, "EventsSilentDiskSpanDialog", false));
}

TEST_F(GlobalSettingsTest, BinaryValuesHaveTheirByteCountsAndLittleEndianOrder) {
    GlobalSettings().Startup.StartupHotKey = 0x1234;
    GlobalSettings().LogDisplay.LogErrorsColorBg = 0xA1B2C3D4;
    SaveGlobalSettings();
    TSafeRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(KeyPath(QStringLiteral("Main"))));
    // ViewStyle is a one-byte binary value, not an integer.
    EXPECT_EQ(reg.GetDataType("ViewStyle"), TRegDataType::rdBinary);
    EXPECT_EQ(reg.GetDataSize("ViewStyle"), 1);
    ASSERT_TRUE(reg.OpenKeyReadOnly(KeyPath(QStringLiteral("Startup and Shutdown"))));
    TRegValue hotKey;
    ASSERT_TRUE(reg.ReadRawValue("StartupHotKey", hotKey));
    // The hot key 0x1234 is stored as two bytes, low byte first.
    EXPECT_EQ(hotKey.bytes, QByteArray("\x34\x12", 2));
    ASSERT_TRUE(reg.OpenKeyReadOnly(KeyPath(QStringLiteral("Log Display"))));
    TRegValue colour;
    ASSERT_TRUE(reg.ReadRawValue("LogErrorsColorBg", colour));
    // A colour is stored as four bytes, low byte first.
    EXPECT_EQ(colour.bytes, QByteArray("\xD4\xC3\xB2\xA1", 4));
    ASSERT_TRUE(reg.OpenKeyReadOnly(KeyPath(QStringLiteral("Tasks Defaults"))));
    EXPECT_EQ(reg.GetDataSize("CpuPerformance"), 1);
    // Event flags, unlike the Main values, are written as integers.
    EXPECT_EQ(reg.GetDataType("EventsScheduledStartDialog"), TRegDataType::rdInteger);
}

TEST_F(GlobalSettingsTest, SaveThenLoadKeepsEveryValue) {
    ChangeEverything(GlobalSettings());
    // The copy is taken before saving; resetting before the load ensures every compared value
    // comes from the store, not from memory.
    const TGlobalSettings saved = GlobalSettings();
    SaveGlobalSettings();
    ResetGlobalSettings();
    LoadGlobalSettings();
    const TGlobalSettings& s = GlobalSettings();
    EXPECT_EQ(s.Main.ViewStyle, saved.Main.ViewStyle);
    EXPECT_EQ(s.Main.CurrentProject, saved.Main.CurrentProject);
    EXPECT_EQ(s.Main.ViewSizeDestination, saved.Main.ViewSizeDestination);
    EXPECT_EQ(s.Main.FirstStart, saved.Main.FirstStart);
    EXPECT_EQ(s.Startup.StartupHotKey, 0xC153);
    EXPECT_FALSE(s.Startup.StartupShowSplash);
    EXPECT_EQ(s.Performance.SchedulePauseMin, 17);
    EXPECT_EQ(s.Performance.TempDirCustom, "/var/tmp/x");
    EXPECT_EQ(s.LogDisplay.LogSummaryColorBg, 0x00010203u);
    // The sixteenth colour, 0x00010203 + 15.
    EXPECT_EQ(s.LogDisplay.LogConsoleColorFg, 0x00010212u);
    EXPECT_EQ(s.LogDisplay.LogFontName, "DejaVu Sans");
    EXPECT_EQ(s.LogDisplay.LogViewSizeEvent, 4);
    EXPECT_EQ(s.Language, "Dutch.lng");
    EXPECT_EQ(s.TasksDefaults.CpuPerformance, 6);
    EXPECT_EQ(s.TasksDefaults.HardwareSkipList, "Docked,Undocked");
    EXPECT_EQ(s.TasksDefaults.EmailSmtpServerAuthPassword, "secret");
    EXPECT_FALSE(s.TasksDefaults.LogIncludeConsole);
    EXPECT_EQ(s.TasksDefaults.EmailSubject, "Report");
    EXPECT_EQ(s.TasksDefaults.Events, saved.TasksDefaults.Events);
}

TEST_F(GlobalSettingsTest, LoadReplacesInMemoryChangesWithTheStore) {
    SaveGlobalSettings();
    GlobalSettings().Main.Suspend = true;
    // The flag is changed only in memory; the store still holds the default saved just before.
    GlobalSettings().TasksDefaults.Events[2][5].Sound = true;
    LoadGlobalSettings();
    EXPECT_FALSE(GlobalSettings().Main.Suspend);
    EXPECT_FALSE(GlobalSettings().TasksDefaults.Events[2][5].Sound);
}

TEST_F(GlobalSettingsTest, ValueOfAnotherTypeOrSizeGivesTheDefault) {
    {
        // The writer is scoped so its key is closed before the settings are loaded.
        TSafeRegistry reg;
        ASSERT_TRUE(reg.OpenKey(KeyPath(QStringLiteral("Main")), true));
        reg.WriteString("SortOrderAZ", "no");
        reg.WriteInteger("ViewStyle", 0);  // should be 1-byte binary
        reg.WriteString("SortColumn", "7");
        ASSERT_TRUE(reg.OpenKey(KeyPath(QStringLiteral("Log Display")), true));
        // Two bytes are too few for the four-byte colour.
        reg.WriteBinary("LogSummaryColorBg", "\x01\x02", 2);  // too short for a colour
        reg.WriteInteger("LogFontName", 3);
        ASSERT_TRUE(reg.OpenKey(KeyPath(QStringLiteral("Tasks Defaults")), true));
        // Four bytes are too many for the one-byte value.
        reg.WriteBinary("CpuPerformance", "\x05\x00\x00\x00", 4);
        reg.WriteString("EventsManualDiskSpanDialog", "x");
    }
    LoadGlobalSettings();
    const TGlobalSettings& s = GlobalSettings();
    // Each wrongly typed or sized value falls back to its own default, not to zero or to the
    // stored text. For example, the string "7" gives SortColumn 0, not 7.
    EXPECT_TRUE(s.Main.SortOrderAZ);
    EXPECT_EQ(s.Main.ViewStyle, 3);
    EXPECT_EQ(s.Main.SortColumn, 0);
    EXPECT_EQ(s.LogDisplay.LogSummaryColorBg, 0x00E6CCCCu);
    EXPECT_EQ(s.LogDisplay.LogFontName, "Tahoma");
    EXPECT_EQ(s.TasksDefaults.CpuPerformance, 2);
    // A string where an integer flag is expected leaves the Manual disk-span dialog at its table
    // default, on.
    EXPECT_TRUE(AlertOf(s.TasksDefaults.Events, TAlertSet::Manual, TAlertEventKind::DiskSpan).Dialog);
}

TEST_F(GlobalSettingsTest, LoadCreatesNoKeysAndIgnoresValuesAtTheTop) {
    {
        // A missing key must not make the reader fall back to whatever key it was on.
        TSafeRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kProgramRoot, true));
        reg.WriteInteger("SortColumn", 9);
        // Values placed at the root itself, with no Main or Interface Language subkey below it.
        reg.WriteString("Language", "Top.lng");
    }
    LoadGlobalSettings();
    // The values at the root are not read in place of the missing keys.
    EXPECT_EQ(GlobalSettings().Main.SortColumn, 0);
    EXPECT_TRUE(GlobalSettings().Language.isEmpty());
    TSafeRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kProgramRoot));
    QStringList keys;
    reg.GetKeyNames(keys);
    // Loading created no subkeys; the names are printed if any appear.
    EXPECT_TRUE(keys.isEmpty()) << keys.join(',').toStdString();
}

TEST_F(GlobalSettingsTest, RegisteredTablesRunAfterLoadAndSave) {
    int loads = 0;
    int saves = 0;
    bool savedSeesValues = false;
    RegisterGlobalSettingsTable(
        "Test Table", [&] { ++loads; },
        [&] {
            ++saves;
            // Checks that the save hook runs after the settings values are already in the store.
            savedSeesValues =
                TSafeRegistry::ReadIntegerAt(KeyPath(QStringLiteral("Main")), "LastTip", 0) == 42;
        });
    // Registering the same name again replaces the hooks rather than running both.
    RegisterGlobalSettingsTable(
        "Test Table", [&] { loads += 10; },
        [&] {
            ++saves;
            savedSeesValues =
                TSafeRegistry::ReadIntegerAt(KeyPath(QStringLiteral("Main")), "LastTip", 0) == 42;
        });
    // A value the save hook can only see if the main values were written before it ran.
    GlobalSettings().Main.LastTip = 42;
    SaveGlobalSettings();
    LoadGlobalSettings();
    // 10 and not 11: only the replacing load hook ran, once, and the first registration's hook
    // never did.
    EXPECT_EQ(loads, 10);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(savedSeesValues);
    // Empty hooks under the same name stop the hooks from running, and leave no registered hook
    // holding references to this test's locals.
    RegisterGlobalSettingsTable("Test Table", {}, {});
    LoadGlobalSettings();
    EXPECT_EQ(loads, 10);
}

TEST_F(GlobalSettingsTest, RunTempFolderUsesTheCustomFolderWithASlash) {
    GlobalSettings().Performance.TempDirDefault = false;
    // The base has no trailing slash and does not exist yet; MakeRunTempFolder must create it and
    // add the separator.
    GlobalSettings().Performance.TempDirCustom = home.Path() + "custom/deeper";
    const QString folder = MakeRunTempFolder();
    ASSERT_FALSE(folder.isEmpty());
    const QString prefix = home.Path() + "custom/deeper/~Tarnovex-";
    ASSERT_TRUE(folder.startsWith(prefix)) << folder.toStdString();
    ASSERT_TRUE(folder.endsWith('/'));
    bool numeric = false;
    // Dropping the trailing slash leaves only the number, which must parse whole.
    folder.mid(prefix.size()).chopped(1).toLongLong(&numeric);
    EXPECT_TRUE(numeric) << folder.toStdString();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    QDir(folder).removeRecursively();
}

TEST_F(GlobalSettingsTest, RunTempFolderBaseFallsBackToTmp) {
    GlobalSettings().Performance.TempDirDefault = false;
    GlobalSettings().Performance.TempDirCustom.clear();
    const QString folder = MakeRunTempFolder();
    // With the default turned off and no custom folder, the base falls back to /tmp.
    ASSERT_TRUE(folder.startsWith("/tmp/~Tarnovex-")) << folder.toStdString();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    QDir().rmdir(folder);

    GlobalSettings().Performance.TempDirDefault = true;
    GlobalSettings().Performance.TempDirCustom = home.Path() + "unused";
    // With the default on, the system temp path is used and the custom folder is ignored.
    const QString system = MakeRunTempFolder();
    EXPECT_TRUE(system.startsWith(QDir::tempPath() + "/~Tarnovex-")) << system.toStdString();
    QDir().rmdir(system);
}

TEST_F(GlobalSettingsTest, RunTempFoldersAreDistinctAndSkipTakenNumbers) {
    GlobalSettings().Performance.TempDirDefault = false;
    GlobalSettings().Performance.TempDirCustom = home.Path() + "runs/";
    const QString first = MakeRunTempFolder();
    const QString second = MakeRunTempFolder();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    // Folders another process may already have made for the next numbers are not reused.
    const QString prefix = home.Path() + "runs/~Tarnovex-";
    const qint64 last = second.mid(prefix.size()).chopped(1).toLongLong();
    // Folders last+1 to last+999 are created, as if another process had taken them.
    for (qint64 n = last + 1; n < last + 1000; ++n)
        QDir().mkdir(prefix + QString::number(n));
    const QString third = MakeRunTempFolder();
    ASSERT_FALSE(third.isEmpty());
    // The next number still free is at least last+1000.
    EXPECT_GE(third.mid(prefix.size()).chopped(1).toLongLong(), last + 1000);
}

TEST_F(GlobalSettingsTest, StagedRunTempFolderAppearsOnlyWithWhatWasPutInIt) {
    GlobalSettings().Performance.TempDirDefault = false;
    GlobalSettings().Performance.TempDirCustom = home.Path() + "staged/";
    const QString prefix = home.Path() + "staged/~Tarnovex-";
    const QString probe = MakeRunTempFolder();
    const qint64 last = probe.mid(prefix.size()).chopped(1).toLongLong();
    // These 49 folders, together with the probe folder at `last`, make 50 numbered folders before
    // the staged call.
    for (qint64 n = last + 1; n < last + 50; ++n)
        QDir().mkdir(prefix + QString::number(n));
    QStringList seenWhileFilling;
    const QString folder = MakeRunTempFolder(".stage", [&](const QString& staging) {
        // Lists the base while the callback runs, hidden folders included, so the staging folder
        // is seen.
        seenWhileFilling =
            QDir(home.Path() + "staged").entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        // The file is created in the staging path and must be found later under the final name,
        // proving the folder was moved as a whole.
        QFile file(staging + "mark");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    });
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_GE(folder.mid(prefix.size()).chopped(1).toLongLong(), last + 50);
    EXPECT_TRUE(QFileInfo::exists(folder + "mark"));
    // The staging name is gone once the folder has its final number.
    EXPECT_FALSE(QFileInfo::exists(home.Path() + "staged/.stage"));
    // While it was filled, the folder was there under its staging name only.
    EXPECT_TRUE(seenWhileFilling.contains(".stage"));
    // During filling, only the 50 earlier numbered folders exist, and none yet for the new one.
    EXPECT_EQ(seenWhileFilling.filter("~Tarnovex-").size(), 50);
    // The final folder is not readable by group or others.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST_F(GlobalSettingsTest, RunTempFolderFailsWhenTheBaseCannotBeMade) {
    home.WriteFile("plain-file", "x");
    GlobalSettings().Performance.TempDirDefault = false;
    // The base would sit below a regular file, so it cannot be created and the call returns an
    // empty string.
    GlobalSettings().Performance.TempDirCustom = home.File("plain-file") + "/sub";
    EXPECT_TRUE(MakeRunTempFolder().isEmpty());
}

// The preferences are shared with other processes of the user (a restored backup, the window while a
// service runs): a save writes the values this process changed and leaves the others as stored.
TEST_F(GlobalSettingsTest, ASaveKeepsPreferencesAnotherWriterChangedMeanwhile) {
    // Loading then saving gives an in-memory copy that matches a store holding every value.
    LoadGlobalSettings();
    SaveGlobalSettings();  // a fresh store gets every value
    EXPECT_TRUE(ValueNames(QStringLiteral("Main")).contains(QStringLiteral("DisableScheduler")));
    {
        // Another writer (the store is the same file for every process).
        TSafeRegistry reg;
        ASSERT_TRUE(reg.OpenKey(KeyPath(QStringLiteral("Main")), false));
        // Changed behind this process's back; this process leaves it untouched.
        reg.WriteBool(QStringLiteral("DisableScheduler"), true);
        ASSERT_TRUE(reg.OpenKey(KeyPath(QStringLiteral("Global Performance")), false));
        reg.WriteInteger(QStringLiteral("SchedulePauseMin"), 42);
    }
    GlobalSettings().Main.Suspend = true;
    // Suspend is changed only here. SchedulePauseMin was changed by both, and the value written
    // last, this process's 9, is what the store keeps.
    GlobalSettings().Performance.SchedulePauseMin = 9;  // both changed it: this process's save wins
    SaveGlobalSettings();
    EXPECT_TRUE(TSafeRegistry::ReadBoolAt(KeyPath(QStringLiteral("Main")), QStringLiteral("DisableScheduler"),
                                          false));
    EXPECT_TRUE(TSafeRegistry::ReadBoolAt(KeyPath(QStringLiteral("Main")), QStringLiteral("Suspend"), false));
    EXPECT_EQ(TSafeRegistry::ReadIntegerAt(KeyPath(QStringLiteral("Global Performance")),
                                           QStringLiteral("SchedulePauseMin"), 0),
              9);
    LoadGlobalSettings();
    // The other writer's DisableScheduler survived the save and is loaded back.
    EXPECT_TRUE(GlobalSettings().Main.DisableScheduler);
}
