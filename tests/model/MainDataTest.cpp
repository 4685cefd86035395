/*
 * Tests TMainData against the settings store, read through TSafeRegistry under kProgramRoot with
 * its Groups and Tasks keys. Fakes stand in for run control, hot keys, the host window and volume
 * info, and record what TMainData asks of them. The tests cover the stored forms of groups and
 * tasks, group and task commands, hot key registration, expiring error flags, duplication, media
 * arrival and reached roots. The SharedStore tests change the store from another process between
 * LoadAll and SaveAll or FollowStore, and check that both sides' changes survive.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <map>

#include "fixtures/OtherProcess.h"
#include "fixtures/TempHome.h"
#include "model/MainData.h"
#include "platform/HotKeys.h"
#include "platform/Volumes.h"
#include "settings/GlobalSettings.h"
#include "store/SafeRegistry.h"
#include "store/SettingsStore.h"

namespace {

// Store keys of the group list and of the per-task subkeys, below kProgramRoot.
const QString kGroups = kProgramRoot + QStringLiteral("\\Groups");
const QString kTasks = kProgramRoot + QStringLiteral("\\Tasks");

// Records the names of tasks asked to run or stop and the last manual flag. Like a real run,
// RequestRun marks the task as running, so later calls in a test see it busy. Suspension is kept
// per task ID.
class TFakeRunControl final : public TRunControl {
public:
    void RequestRun(TTask& task, bool manual) override {
        started.push_back(task.Name);
        lastManual = manual;
        task.IsRunning = true;
    }
    void RequestStop(TTask& task) override { stopped.push_back(task.Name); }
    void SetSuspended(TTask& task, bool value) override {
        suspended[task.ID] = value;
        ++suspendCalls;
    }
    bool IsSuspended(const TTask& task) const override {
        auto it = suspended.find(task.ID);
        return it != suspended.end() && it->second;
    }
    std::vector<QString> started, stopped;
    std::map<QString, bool> suspended;
    int suspendCalls = 0;
    bool lastManual = false;
};

// Grants each combination once, like a desktop where another grab holds it afterwards.
class TFakeHotKeys final : public THotKeyService {
public:
    // A key already taken by any number fails. `numbers` maps each registration number to its key
    // so Release can free that key again.
    bool Register(int number, quint16 key) override {
        if (taken.contains(key)) return false;
        taken.insert(key);
        numbers[number] = key;
        return true;
    }
    void Release(int number) override {
        auto it = numbers.find(number);
        if (it == numbers.end()) return;
        taken.remove(it->second);
        numbers.erase(it);
    }
    QSet<quint16> taken;
    std::map<int, quint16> numbers;
};

class TFakeHost final : public TMainDataHost {
public:
    // Errors are collected for checks, and Confirm always agrees so confirmed actions go ahead.
    void ShowError(const QString& text) override { errors.push_back(text); }
    bool Confirm(const QString&) override { return true; }
    void BringMainWindowToFront() override { ++broughtToFront; }
    std::vector<QString> errors;
    int broughtToFront = 0;
};

class MainData : public TarnovexTest {
protected:
    void SetUp() override { ResetGlobalSettings(); }

    TTask& AddTask(TMainData& data, const QString& name, const QString& group = QString()) {
        auto task = std::make_unique<TTask>();
        task->Name = name;
        task->BelongToGroup = group;
        // Returns the task as stored in `data`, so tests change its fields in place.
        return data.AddTask(std::move(task));
    }

    QStringList ValueNames(const QString& key) {
        TSafeRegistry reg;
        QStringList names;
        // A key that does not exist gives an empty list.
        if (reg.OpenKeyReadOnly(key)) reg.GetValueNames(names);
        return names;
    }

    QStringList KeyNames(const QString& key) {
        TSafeRegistry reg;
        QStringList names;
        if (reg.OpenKeyReadOnly(key)) reg.GetKeyNames(names);
        return names;
    }
};

}  // namespace

TEST_F(MainData, OldGroupFormLoadsInListedOrderAndIsRewrittenIndexed) {
    {
        TSafeRegistry reg;
        // The older form stores group names as value names with empty data. LoadAll keeps their
        // listed order, and SaveAll rewrites them as values "0", "1" holding the names.
        ASSERT_TRUE(reg.OpenKey(kGroups, true));
        reg.WriteString(QStringLiteral("Office"), QString());
        reg.WriteString(QStringLiteral("Home"), QString());
    }
    TMainData data;
    data.LoadAll();
    EXPECT_EQ(data.Groups, (QStringList{"Office", "Home"}));
    data.SaveAll();
    EXPECT_EQ(ValueNames(kGroups), (QStringList{"0", "1"}));
    EXPECT_EQ(TSafeRegistry::ReadStringAt(kGroups, QStringLiteral("0"), {}), QStringLiteral("Office"));
    EXPECT_EQ(TSafeRegistry::ReadStringAt(kGroups, QStringLiteral("1"), {}), QStringLiteral("Home"));
}

TEST_F(MainData, DeletingAGroupLeavesExactlyTheRemainingIndexedValues) {
    TMainData data;
    data.Groups = QStringList{"A", "B", "C"};
    data.SaveAll();
    data.DeleteGroup(QStringLiteral("B"));
    data.SaveAll();
    // After the save only "0" and "1" remain; no stale value "2" is left behind.
    EXPECT_EQ(ValueNames(kGroups), (QStringList{"0", "1"}));
    TMainData reloaded;
    reloaded.LoadAll();
    EXPECT_EQ(reloaded.Groups, (QStringList{"A", "C"}));
}

TEST_F(MainData, DeletingAGroupMakesThePreviousOneCurrentOrAllTasks) {
    TMainData data;
    data.Groups = QStringList{"A", "B"};
    // DeleteGroup returns the group that becomes current: the one before it in the list, or "All
    // Tasks" once none is left. It also stores this in Main.CurrentGroup.
    EXPECT_EQ(data.DeleteGroup(QStringLiteral("B")), QStringLiteral("A"));
    EXPECT_EQ(data.DeleteGroup(QStringLiteral("A")), QStringLiteral("All Tasks"));
    EXPECT_EQ(GlobalSettings().Main.CurrentGroup, QStringLiteral("All Tasks"));
}

TEST_F(MainData, TasksReloadInTheOrderOfTheirIdsAndDeletedTasksLeaveTheStore) {
    TMainData data;
    TTask& b = AddTask(data, "second");
    // IDs are set after adding, so the insertion order (second, first, third) differs from ID
    // order. The reload comes back in ID order.
    b.ID = QStringLiteral("BBBBBBBBBBBBBBBBBBBBB");
    TTask& a = AddTask(data, "first");
    a.ID = QStringLiteral("AAAAAAAAAAAAAAAAAAAAA");
    TTask& c = AddTask(data, "third");
    c.ID = QStringLiteral("CCCCCCCCCCCCCCCCCCCCC");
    data.SaveAll();

    TMainData reloaded;
    reloaded.LoadAll();
    ASSERT_EQ(reloaded.Tasks.Count(), 3);
    EXPECT_EQ(reloaded.Tasks[0].Name, QStringLiteral("first"));
    EXPECT_EQ(reloaded.Tasks[1].Name, QStringLiteral("second"));
    EXPECT_EQ(reloaded.Tasks[2].Name, QStringLiteral("third"));

    ASSERT_TRUE(reloaded.DeleteTask(reloaded.Tasks[1]));
    reloaded.SaveAll();
    // The deleted task's key is gone from the store after the save.
    EXPECT_EQ(KeyNames(kTasks), (QStringList{"AAAAAAAAAAAAAAAAAAAAA", "CCCCCCCCCCCCCCCCCCCCC"}));
}

TEST_F(MainData, ARunningTaskCannotBeDeleted) {
    TMainData data;
    TTask& task = AddTask(data, "busy");
    task.IsRunning = true;
    QString error;
    // A running task is refused with a message and stays in the list.
    EXPECT_FALSE(data.DeleteTask(task, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("You can't delete running Task.")));
    EXPECT_EQ(data.Tasks.Count(), 1);
}

TEST_F(MainData, TasksWithoutOrWithClashingIdsKeepTheirOwnKeysOnTheNextSave) {
    {
        TSafeRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kTasks + QStringLiteral("\\K1"), true));
        reg.WriteString(QStringLiteral("Name"), QStringLiteral("no id"));
        ASSERT_TRUE(reg.OpenKey(kTasks + QStringLiteral("\\K2"), true));
        reg.WriteString(QStringLiteral("Name"), QStringLiteral("one"));
        reg.WriteString(QStringLiteral("ID"), QStringLiteral("SAME"));
        ASSERT_TRUE(reg.OpenKey(kTasks + QStringLiteral("\\K3"), true));
        reg.WriteString(QStringLiteral("Name"), QStringLiteral("two"));
        reg.WriteString(QStringLiteral("ID"), QStringLiteral("SAME"));
    }
    TMainData data;
    data.LoadAll();
    ASSERT_EQ(data.Tasks.Count(), 3);
    // K1 has no ID, so its key name becomes the ID. K2 and K3 both say SAME: K2 keeps it and K3
    // gets another, so the save writes three separate keys.
    EXPECT_EQ(data.Tasks[0].ID, QStringLiteral("K1"));
    EXPECT_EQ(data.Tasks[1].ID, QStringLiteral("SAME"));
    EXPECT_NE(data.Tasks[2].ID, QStringLiteral("SAME"));
    data.SaveAll();

    TMainData reloaded;
    reloaded.LoadAll();
    QStringList names;
    for (const auto& task : reloaded.Tasks) names.append(task->Name);
    names.sort();
    EXPECT_EQ(names, (QStringList{"no id", "one", "two"}));
}

TEST_F(MainData, GroupRunsSelectAllTasksNamedGroupsOrTasksWithoutGroup) {
    TMainData data;
    TFakeRunControl control;
    data.RunControl = &control;
    AddTask(data, "free");
    AddTask(data, "office1", "Office");
    AddTask(data, "office2", "Office");
    TTask& running = AddTask(data, "home", "Home");
    running.IsRunning = true;

    // An empty group name selects only tasks without a group.
    data.RunGroup(QString(), false);
    EXPECT_EQ(control.started, (std::vector<QString>{"free"}));
    EXPECT_FALSE(control.lastManual);

    // The fake marked every started task as running, so all are set idle again except "home".
    for (const auto& task : data.Tasks) task->IsRunning = false;
    running.IsRunning = true;
    control.started.clear();
    // "All Tasks" selects every task but skips the running one, and the manual flag is passed
    // through.
    data.RunGroup(QStringLiteral("All Tasks"), true);
    EXPECT_EQ(control.started, (std::vector<QString>{"free", "office1", "office2"}));
    EXPECT_TRUE(control.lastManual);
    // The fake marked office1 and office2 running; an empty group counts the one task without a
    // group, and no task in the list is idle.
    EXPECT_EQ(data.CountRunning(QStringLiteral("Office")), 2);
    EXPECT_EQ(data.CountTasks(QString()), 1);
    EXPECT_FALSE(data.HasIdleTask(QStringLiteral("All Tasks")));
}

TEST_F(MainData, RunByNameAndIdSkipRunningAndUnknownTasks) {
    TMainData data;
    TFakeRunControl control;
    data.RunControl = &control;
    TTask& a = AddTask(data, "same");
    AddTask(data, "same");
    a.IsRunning = true;
    // Of the two tasks named "same", the first is running, so only the second starts.
    data.RunByName(QStringLiteral("same"), false);
    EXPECT_EQ(control.started.size(), 1u);
    // The differently cased name, the unknown ID and the ID of a running task start nothing more.
    data.RunByName(QStringLiteral("SAME"), false);  // names compare exactly
    data.RunById(QStringLiteral("nope"), false);
    data.RunById(a.ID, false);  // already running
    EXPECT_EQ(control.started.size(), 1u);
}

TEST_F(MainData, PauseGroupOnlySuspendsRunningTasksAndNeverResumes) {
    TMainData data;
    TFakeRunControl control;
    data.RunControl = &control;
    TTask& a = AddTask(data, "a", "G");
    TTask& b = AddTask(data, "b", "G");
    // With both tasks idle, pausing makes no suspend call.
    data.PauseGroup(QStringLiteral("G"));
    EXPECT_EQ(control.suspendCalls, 0);
    a.IsRunning = b.IsRunning = true;
    // Once both run, the first pause suspends each (2 calls), and the repeat adds no call.
    data.PauseGroup(QStringLiteral("G"));
    data.PauseGroup(QStringLiteral("G"));
    EXPECT_EQ(control.suspendCalls, 2);
    EXPECT_TRUE(control.IsSuspended(a));
    EXPECT_TRUE(control.IsSuspended(b));

    GlobalSettings().Main.Suspend = false;
    // ApplyGlobalSuspend with Main.Suspend off resumes the task.
    data.ApplyGlobalSuspend();
    EXPECT_FALSE(control.IsSuspended(a));
}

TEST_F(MainData, TheFirstOfTwoTasksWithTheSameHotKeyGetsItAndTheSecondReportsFailure) {
    TMainData data;
    TFakeHotKeys keys;
    TFakeHost host;
    TFakeRunControl control;
    data.HotKeyService = &keys;
    data.Host = &host;
    data.RunControl = &control;
    TTask& first = AddTask(data, "first");
    TTask& second = AddTask(data, "second");
    first.HotKey = second.HotKey = kHotKeyCtrl | 0x41;
    first.HotKeyBringToFront = true;

    // Both tasks want the same combination: the first gets it, the second fails, and the host
    // shows one error.
    data.RegisterHotKeys();
    ASSERT_EQ(data.HotKeyCount, 1);
    EXPECT_EQ(data.HotKeys[0].ID, first.ID);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], QStringLiteral("Hoy key registering failed!"));
    // The combination now held by the fake cannot be registered again, while another one can.
    EXPECT_FALSE(data.CanRegisterHotKey(kHotKeyCtrl | 0x41));
    EXPECT_TRUE(data.CanRegisterHotKey(kHotKeyAlt | 0x42));

    // Registering again releases the earlier grabs first, so the result is the same.
    data.RegisterHotKeys();
    EXPECT_EQ(data.HotKeyCount, 1);

    // Hot key number 0 runs the first task as a manual run. It also brings the main window to
    // front, because that task asks for it. Number 5 was never registered.
    EXPECT_TRUE(data.OnHotKey(0));
    EXPECT_EQ(control.started, (std::vector<QString>{"first"}));
    EXPECT_TRUE(control.lastManual);
    EXPECT_EQ(host.broughtToFront, 1);
    EXPECT_FALSE(data.OnHotKey(5));
}

TEST_F(MainData, AnExpiredErrorFlagIsClearedByTheFirstCheckAtOrAfterItsTime) {
    TMainData data;
    TTask& task = AddTask(data, "flagged");
    task.ErrorFlag = true;
    task.ErrorFlagTime = DateTime::Encode(2026, 3, 2, 10, 0, 0);
    // The flag set at 10:00:00 survives a check at 10:59:59 and is cleared at 11:00:00, when its
    // time is also reset to 0. The return value tells whether any flag was cleared.
    DateTime::SetClock([] { return DateTime::Encode(2026, 3, 2, 10, 59, 59); });
    EXPECT_FALSE(data.ResetExpiredErrorFlags());
    EXPECT_TRUE(task.ErrorFlag);
    DateTime::SetClock([] { return DateTime::Encode(2026, 3, 2, 11, 0, 0); });
    EXPECT_TRUE(data.ResetExpiredErrorFlags());
    EXPECT_FALSE(task.ErrorFlag);
    EXPECT_EQ(task.ErrorFlagTime, 0.0);
}

TEST_F(MainData, DuplicateGetsANewIdTheDuplicateNameAndNoHotKey) {
    TMainData data;
    TTask& source = AddTask(data, "Photos", "Home");
    source.HotKey = kHotKeyCtrl | 0x50;
    source.DestLocal = QStringLiteral("/backup/photos");
    TSourceFolder folder;
    folder.Folder = QStringLiteral("/home/ann/Pictures");
    source.SourceFolders.push_back(folder);

    // The copy gets a new ID, " duplicate" after the name and no hot key. It keeps group,
    // destination and source folders, and becomes the current project.
    TTask& copy = data.DuplicateTask(source);
    EXPECT_EQ(data.Tasks.Count(), 2);
    EXPECT_NE(copy.ID, source.ID);
    EXPECT_EQ(copy.Name, QStringLiteral("Photos duplicate"));
    EXPECT_EQ(copy.HotKey, 0);
    EXPECT_EQ(copy.BelongToGroup, QStringLiteral("Home"));
    EXPECT_EQ(copy.DestLocal, QStringLiteral("/backup/photos"));
    ASSERT_EQ(copy.SourceFolders.size(), 1u);
    EXPECT_EQ(copy.SourceFolders[0].Folder, QStringLiteral("/home/ann/Pictures"));
    EXPECT_EQ(GlobalSettings().Main.CurrentProject, copy.ID);
}

TEST_F(MainData, RenamingAGroupMovesItsTasksAndRefusesExistingNames) {
    TMainData data;
    data.Groups = QStringList{"Office", "Home"};
    TTask& task = AddTask(data, "t", "Office");
    TTask& other = AddTask(data, "u", "office");
    QString error;
    // Renaming to a name already in the list fails with a message.
    EXPECT_FALSE(data.RenameGroup(QStringLiteral("Office"), QStringLiteral("Home"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Cannot rename \"Office\"")));
    // The renamed group keeps its place in the list, and only tasks whose group matches exactly
    // move ("office" stays).
    EXPECT_TRUE(data.RenameGroup(QStringLiteral("Office"), QStringLiteral("Work")));
    EXPECT_EQ(data.Groups, (QStringList{"Work", "Home"}));
    EXPECT_EQ(task.BelongToGroup, QStringLiteral("Work"));
    EXPECT_EQ(other.BelongToGroup, QStringLiteral("office"));
    // CreateGroup refuses an existing name and "All Tasks", but accepts a name differing only in
    // case.
    EXPECT_FALSE(data.CreateGroup(QStringLiteral("Home")));
    EXPECT_FALSE(data.CreateGroup(QStringLiteral("All Tasks")));
    EXPECT_TRUE(data.CreateGroup(QStringLiteral("home")));  // names are case-sensitive
}

TEST_F(MainData, MediaArrivalPassesLabelAndSerialToEveryTask) {
    class TFixedVolume final : public TVolumeInfoSource {
    public:
        // Reports the same label and serial for any drive.
        bool Read(const QString&, TVolumeInfo& info) override {
            info.label = QStringLiteral("BACKUP");
            info.serial = QStringLiteral("1A2B3C4D");
            return true;
        }
    } volume;
    TMainData data;
    data.VolumeInfo = &volume;
    AddTask(data, "a");
    AddTask(data, "b");
    std::vector<QString> heard;
    // MediaArrived calls MediaCheck once per task, in list order, with the drive path as given
    // plus the volume's label and serial.
    data.MediaCheck = [&](TTask& task, const QString& drive, const QString& label, const QString& serial) {
        heard.push_back(task.Name + QLatin1Char('|') + drive + QLatin1Char('|') + label + QLatin1Char('|') + serial);
    };
    data.MediaArrived(QStringLiteral("/media/usb/"));
    EXPECT_EQ(heard, (std::vector<QString>{"a|/media/usb/|BACKUP|1A2B3C4D", "b|/media/usb/|BACKUP|1A2B3C4D"}));
}

// The roots a task's runs reached are run state beside LastRun: written on their own, only for a stored
// task, kept by a save of the whole list, read back whatever the paths hold.
TEST_F(MainData, ReachedRootsAreStoredBesideLastRunAndSurviveASaveOfTheTasks) {
    TMainData data;
    TTask& task = AddTask(data, "Docs");
    TReachedRoots roots;
    // The paths hold quotes and a newline, to show they come back unchanged.
    roots.SetReached(QStringLiteral("/media/ann/My \"Stick\"\n/B/"),
                     QStringLiteral("/media/ann/My \"Stick\"\n/"));
    // Before the task is first saved, SaveReachedRoots stores nothing, so loading gives an empty
    // set.
    TMainData::SaveReachedRoots(task, roots);
    EXPECT_TRUE(TMainData::LoadReachedRoots(task).Empty());
    data.SaveAll();
    // Once the task is in the store the roots are written, and a later save of all tasks with a
    // renamed task keeps them.
    TMainData::SaveReachedRoots(task, roots);
    task.Name = QStringLiteral("Renamed");
    data.SaveAll();
    EXPECT_EQ(TMainData::LoadReachedRoots(task), roots);

    // A damaged value costs only what earlier runs knew.
    TSafeRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kTasks + QLatin1Char('\\') + task.ID + QStringLiteral("\\ExtendedData"), false));
    // Invalid JSON is read back as an empty set, not as an error.
    reg.WriteString(QStringLiteral("ReachedRoots"), QStringLiteral("[{\"Root\": 7}, \"x\""));
    EXPECT_TRUE(TMainData::LoadReachedRoots(task).Empty());
}

// --- the store shared with other processes ------------------------------------------------------------

namespace {

// A REGEDIT4 text of keys below the program root; each entry is a key path relative to the root and its
// value lines.
QByteArray RegText(const std::vector<std::pair<QString, QString>>& keys) {
    // Each key becomes a header "[HKEY_CURRENT_USER" + kProgramRoot + "\" + key + "]" followed by
    // its value lines. Lines end in CRLF, with an empty line before each key.
    QString text = QStringLiteral("REGEDIT4\r\n");
    for (const auto& [key, values] : keys)
        text += QStringLiteral("\r\n[HKEY_CURRENT_USER") + kProgramRoot + QLatin1Char('\\') + key +
                QStringLiteral("]\r\n") + values;
    return text.toUtf8();
}

QString Id(char letter) {
    // Twenty-one copies of the letter, the same length as the IDs in the tests above.
    return QString(21, QLatin1Char(letter));
}

QString TaskKey(char letter) {
    return QStringLiteral("Tasks\\") + Id(letter);
}

QString StoredString(const QString& key, const QString& name) {
    return TSafeRegistry::ReadStringAt(kProgramRoot + QLatin1Char('\\') + key, name,
                                       QStringLiteral("(none)"));
}

TTask* Named(const TMainData& data, const QString& name) {
    // Null unless exactly one task has the name, so a missing or repeated name fails the test
    // through the null pointer.
    const std::vector<TTask*> found = data.FindTasksByName(name);
    return found.size() == 1 ? found.front() : nullptr;
}

}  // namespace

class SharedStore : public MainData {
protected:
    // Tasks A, B, C and E in the store, and the group Office.
    void SetUp() override {
        MainData::SetUp();
        // A separate TMainData saves the starting store. Each test then loads its own instance,
        // which is what another process could later change.
        TMainData first;
        first.Groups = QStringList{"Office"};
        for (const char letter : {'A', 'B', 'C', 'E'}) {
            TTask& task = AddTask(first, QString(QLatin1Char(letter)));
            task.ID = Id(letter);
            TSourceFolder folder;
            folder.Folder = QStringLiteral("/data/") + QLatin1Char(letter);
            task.SourceFolders.push_back(folder);
        }
        ASSERT_TRUE(first.SaveAll());
    }
};

// The process keeps its tasks in memory while another one adds, renames and deletes tasks; its save
// writes only what it changed itself.
TEST_F(SharedStore, ASaveWritesOnlyWhatThisProcessChangedAndKeepsTheChangesOfOthers) {
    TMainData data;
    data.LoadAll();
    ASSERT_EQ(data.Tasks.Count(), 4);
    // The other process adds D, renames A and adds a second source folder to B. It also adds the
    // group "Theirs" and deletes C's key.
    ASSERT_TRUE(ChangeStoreInOtherProcess(
        RegText({{TaskKey('D'), QStringLiteral("\"Name\"=\"D\"\r\n\"ID\"=\"%1\"\r\n").arg(Id('D'))},
                 {TaskKey('A'), QStringLiteral("\"Name\"=\"A renamed\"\r\n")},
                 {TaskKey('B') + QStringLiteral("\\Source\\SourceFolders\\1"),
                  QStringLiteral("\"Folder\"=\"/theirs/B\"\r\n")},
                 {QStringLiteral("Groups"), QStringLiteral("\"1\"=\"Theirs\"\r\n")}}),
        {kTasks + QLatin1Char('\\') + Id('C')}));

    // This process renames B, changes C (deleted elsewhere) and deletes E. It also adds F and the
    // group "Ours".
    Named(data, "B")->Name = QStringLiteral("B renamed");
    Named(data, "C")->DestLocal = QStringLiteral("/changed/here");
    ASSERT_TRUE(data.DeleteTask(*Named(data, "E")));
    TTask& added = AddTask(data, "F");
    data.Groups.append(QStringLiteral("Ours"));
    ASSERT_TRUE(data.SaveAll());

    // Expected keys are A, B, D and the new F: C is not recreated by its local change, and E is
    // gone. Key names are compared sorted.
    QStringList expected{Id('A'), Id('B'), Id('D'), added.ID};
    expected.sort();
    EXPECT_EQ(KeyNames(kTasks), expected);
    EXPECT_EQ(StoredString(TaskKey('A'), "Name"), QStringLiteral("A renamed"));  // not reverted
    EXPECT_EQ(StoredString(TaskKey('B'), "Name"), QStringLiteral("B renamed"));  // ours ...
    EXPECT_EQ(StoredString(TaskKey('B') + QStringLiteral("\\Source\\SourceFolders\\1"), "Folder"),
              QStringLiteral("/theirs/B"));                              // ... beside theirs
    EXPECT_EQ(StoredString(TaskKey('D'), "Name"), QStringLiteral("D"));  // not erased
    TMainData reloaded;
    reloaded.LoadAll();
    EXPECT_EQ(reloaded.Groups, (QStringList{"Office", "Theirs", "Ours"}));
}

// Following the store: the tasks others changed are read again (this process's own changes saved first,
// so none is lost), the ones they created are added, the ones they deleted dropped; a busy task waits
// until it is idle.
TEST_F(SharedStore, FollowingTheStoreReadsOthersChangesAndLeavesBusyTasksAloneUntilIdle) {
    TMainData data;
    data.LoadAll();
    TTask* a = Named(data, "A");
    TTask* b = Named(data, "B");
    TTask* c = Named(data, "C");
    ASSERT_TRUE(a && b && c);
    // With nothing changed elsewhere, FollowStore reports nothing.
    EXPECT_FALSE(data.FollowStore().Any());  // nothing changed elsewhere

    ASSERT_TRUE(ChangeStoreInOtherProcess(
        RegText({{TaskKey('D'), QStringLiteral("\"Name\"=\"D\"\r\n\"ID\"=\"%1\"\r\n").arg(Id('D'))},
                 {TaskKey('A'), QStringLiteral("\"Name\"=\"A renamed\"\r\n")},
                 {TaskKey('B') + QStringLiteral("\\Destination"),
                  QStringLiteral("\"DestLocal\"=\"/theirs\"\r\n")},
                 {TaskKey('C'), QStringLiteral("\"Name\"=\"C renamed\"\r\n")}}),
        {kTasks + QLatin1Char('\\') + Id('E')}));
    b->Name = QStringLiteral("B renamed here");
    a->IsRunning = true;
    c->EditLock = true;

    // B has a local rename, which is saved first, then B is reloaded. It keeps its own name and
    // takes the other side's destination.
    TStoreFollowing following = data.FollowStore();
    ASSERT_EQ(following.added.size(), 1u);
    EXPECT_EQ(following.added[0]->Name, QStringLiteral("D"));
    EXPECT_EQ(following.removedIds, QStringList{Id('E')});
    ASSERT_EQ(following.reloaded, std::vector<TTask*>{b});
    EXPECT_EQ(b->Name, QStringLiteral("B renamed here"));
    EXPECT_EQ(b->DestLocal, QStringLiteral("/theirs"));
    EXPECT_EQ(a->Name, QStringLiteral("A"));  // runs: not replaced under its worker
    EXPECT_EQ(c->Name, QStringLiteral("C"));  // its properties are open
    // E left and D came, so the count stays 4.
    EXPECT_EQ(data.Tasks.Count(), 4);

    a->IsRunning = false;
    c->EditLock = false;
    // Once A is idle and C's properties are closed, both are reloaded, and a third call finds
    // nothing left to do.
    following = data.FollowStore();
    EXPECT_EQ(following.reloaded.size(), 2u);
    EXPECT_EQ(a->Name, QStringLiteral("A renamed"));
    EXPECT_EQ(c->Name, QStringLiteral("C renamed"));
    EXPECT_FALSE(data.FollowStore().Any());
}

TEST_F(SharedStore, ATaskDeletedElsewhereWhileItRunsIsNotWrittenBackAndLeavesOnceIdle) {
    TMainData data;
    data.LoadAll();
    TTask* c = Named(data, "C");
    c->IsRunning = true;
    ASSERT_TRUE(ChangeStoreInOtherProcess({}, {kTasks + QLatin1Char('\\') + Id('C')}));
    c->LastRun = 46000;  // the run changes it
    // While C runs, its deletion elsewhere is not applied.
    EXPECT_TRUE(data.FollowStore().removedIds.isEmpty());
    EXPECT_EQ(data.Tasks.Count(), 4);
    // The save does not write C's key back, even though the run changed LastRun.
    ASSERT_TRUE(data.SaveAll());
    EXPECT_FALSE(KeyNames(kTasks).contains(Id('C')));
    c->IsRunning = false;
    // Once C is idle, the next FollowStore removes it.
    EXPECT_EQ(data.FollowStore().removedIds, QStringList{Id('C')});
    EXPECT_EQ(data.Tasks.Count(), 3);
}

// --- IDs and groups as loaded ----------------------------------------------------------------------------

TEST_F(MainData, IdsThatCannotNameAKeyAreReplacedWithAWarningAndTheTasksSurviveASave) {
    {
        TSafeRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kTasks + QStringLiteral("\\K1"), true));
        reg.WriteString(QStringLiteral("Name"), QStringLiteral("Slash"));
        // A backslash cannot be part of a key name.
        reg.WriteString(QStringLiteral("ID"), QStringLiteral("a\\b"));
        // Key names compare without regard to case: these two IDs would share one key.
        ASSERT_TRUE(reg.OpenKey(kTasks + QStringLiteral("\\K2"), true));
        reg.WriteString(QStringLiteral("Name"), QStringLiteral("lower"));
        reg.WriteString(QStringLiteral("ID"), QStringLiteral("abc"));
        ASSERT_TRUE(reg.OpenKey(kTasks + QStringLiteral("\\K3"), true));
        reg.WriteString(QStringLiteral("Name"), QStringLiteral("upper"));
        reg.WriteString(QStringLiteral("ID"), QStringLiteral("ABC"));
        // K1 also has run state under ExtendedData, to show that it moves with the new ID.
        ASSERT_TRUE(reg.OpenKey(kTasks + QStringLiteral("\\K1\\ExtendedData"), true));
        reg.WriteString(QStringLiteral("ReachedRoots"), QStringLiteral("[]"));
    }
    // Stderr is captured to check that the warning is also printed.
    testing::internal::CaptureStderr();
    TMainData data;
    data.LoadAll();
    const std::string warnings = testing::internal::GetCapturedStderr();
    ASSERT_EQ(data.Tasks.Count(), 3);
    for (const auto& task : data.Tasks)
        EXPECT_TRUE(TMainData::IdCanNameKey(task->ID)) << task->ID.toStdString();
    // After loading, the two IDs differ even when case is ignored.
    EXPECT_NE(Named(data, "lower")->ID.toCaseFolded(), Named(data, "upper")->ID.toCaseFolded());
    // Only the backslash ID gives a warning; the case clash is resolved without one.
    ASSERT_EQ(data.LoadWarnings.size(), 1);
    EXPECT_TRUE(data.LoadWarnings[0].contains(QStringLiteral("\"a\\b\"")))
        << data.LoadWarnings[0].toStdString();
    EXPECT_NE(warnings.find("a\\b"), std::string::npos) << warnings;
    const QString slashId = Named(data, "Slash")->ID;
    ASSERT_TRUE(data.SaveAll());

    TMainData reloaded;
    reloaded.LoadAll();
    QStringList names;
    for (const auto& task : reloaded.Tasks)
        names.append(task->Name);
    names.sort();
    EXPECT_EQ(names, (QStringList{"Slash", "lower", "upper"}));
    // The saved IDs are all valid, so the reload warns about nothing.
    EXPECT_TRUE(reloaded.LoadWarnings.isEmpty());
    // The old key K1 is gone; the task now lives under its new ID.
    EXPECT_FALSE(KeyNames(kTasks).contains(QStringLiteral("K1")));
    // The task moved with what only runs write.
    EXPECT_EQ(
        StoredString(QStringLiteral("Tasks\\") + slashId + QStringLiteral("\\ExtendedData"), "ReachedRoots"),
        QStringLiteral("[]"));

    // An added (imported) task with such an ID gets a fresh one too.
    auto imported = std::make_unique<TTask>();
    imported->ID = QStringLiteral("x\\y");
    EXPECT_TRUE(TMainData::IdCanNameKey(reloaded.AddTask(std::move(imported)).ID));
}

TEST_F(MainData, AllTasksStoredAsAGroupOrANameStoredTwiceIsNotLoadedAsAGroup) {
    {
        TSafeRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kGroups, true));
        reg.WriteString(QStringLiteral("0"), QStringLiteral("Office"));
        reg.WriteString(QStringLiteral("1"), QStringLiteral("All Tasks"));
        reg.WriteString(QStringLiteral("2"), QStringLiteral("Office"));
        reg.WriteString(QStringLiteral("3"), QStringLiteral("Home"));
    }
    TMainData data;
    data.LoadAll();
    // "All Tasks" and the second "Office" are dropped, and the rest keep their order.
    EXPECT_EQ(data.Groups, (QStringList{"Office", "Home"}));
}

TEST_F(MainData, LoadingTheOlderGroupFormWritesNothingSoAReadOnlyCommandKeepsTheGroups) {
    {
        TSafeRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kGroups, true));
        reg.WriteString(QStringLiteral("Office"), QString());
        reg.WriteString(QStringLiteral("Home"), QString());
    }
    {
        TMainData data;
        data.LoadAll();
    }
    // The store is closed between the two loads, so the second one reads whatever the first left
    // behind.
    SettingsStore::Close();
    TMainData again;
    again.LoadAll();
    EXPECT_EQ(again.Groups, (QStringList{"Office", "Home"}));
}
