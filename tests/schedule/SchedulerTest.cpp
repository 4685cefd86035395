/*
 * Checks TScheduler against a fixed clock and a run control that only records requests. Each test
 * builds tasks in a TMainData, moves the shared `now` value by hand, then drives the scheduler
 * through its entry points: ticks, start-up and shutdown runs, volume arrivals, folder monitors
 * and store following. It then checks which run requests, stops, log warnings, pending delays and
 * monitors result. Because the clock reads `now`, every step of time is an explicit addition to
 * it. Runs never end by themselves: a test ends one by clearing the task's IsRunning.
 */
#include <QDir>
#include <QFile>
#include <map>
#include <vector>

#include "fixtures/OtherProcess.h"
#include "fixtures/TempHome.h"
#include "logging/TaskLogger.h"
#include "model/MainData.h"
#include "platform/Volumes.h"
#include "schedule/FoldersMonitor.h"
#include "schedule/MountWatcher.h"
#include "schedule/Scheduler.h"
#include "settings/GlobalSettings.h"
#include "store/SafeRegistry.h"

namespace {

// Durations are in milliseconds, the unit `now` and TickAfter work in.
constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;

// Records the run requests; a started task runs until the test ends it, and its LastRun becomes the
// clock's now, as the run request does.
class TRecordingRunControl final : public TRunControl {
public:
    // The clock is held by reference. The fixture declares its clock before this object, so the
    // clock is built first and outlives it.
    explicit TRecordingRunControl(const TScheduleClock& clock) : clock_(clock) {}
    // Every call is recorded, including those refused for a running or error-flagged task. So
    // `requests` counts attempts, and a refused call leaves LastRun as it was.
    void RequestRun(TTask& task, bool manual) override {
        requests.push_back({task.Name, manual});
        if (task.IsRunning || task.ErrorFlag)
            return;
        task.IsRunning = true;
        // Stamping LastRun with the wall time is what moves the next due time. For example, a
        // 30-minute item started at 08:30 is next due at 09:00.
        task.LastRun = clock_.NowWall();
    }
    // A stop is only recorded. The task keeps IsRunning until the test clears it, as the shutdown
    // test does once a stop is seen.
    void RequestStop(TTask& task) override { stops.push_back(task.Name); }
    void SetSuspended(TTask&, bool) override {}
    bool IsSuspended(const TTask&) const override { return false; }

    // Names come in request order, duplicates included, so a repeated start shows as a repeated
    // name.
    std::vector<QString> Names() const {
        std::vector<QString> names;
        for (const auto& r : requests)
            names.push_back(r.first);
        return names;
    }
    std::vector<std::pair<QString, bool>> requests;
    std::vector<QString> stops;

private:
    const TScheduleClock& clock_;
};

class TFixedVolumes final : public TVolumeInfoSource {
public:
    // An unknown mount point returns false and leaves `info` untouched. A known one copies the
    // stored info.
    bool Read(const QString& mountPoint, TVolumeInfo& info) override {
        const auto it = volumes.find(mountPoint);
        if (it == volumes.end())
            return false;
        info = it->second;
        return true;
    }
    // Keyed by the mount point exactly as passed to VolumeArrived, or as decoded from the mount
    // table.
    std::map<QString, TVolumeInfo> volumes;
};

class Scheduler : public TarnovexTest {
protected:
    // Resetting the settings keeps GlobalSettings changes from an earlier test out of this one.
    // `now` starts at 08:00 wall time of a fixed day in the clock's zone; TWallChoice::Earlier
    // picks the earlier instant should that wall time be ambiguous. RunControl is pointed at the
    // recorder so the scheduler's requests reach it.
    void SetUp() override {
        ResetGlobalSettings();
        now = clock.Zone->ToInstant(WallTime::Make(QDate(2025, 3, 3), 8 * 3600000), TWallChoice::Earlier);
        data.RunControl = &control;
    }
    void TearDown() override {
        ForgetAllLoggers();
        TarnovexTest::TearDown();
    }

    // LastRun is set to the start time, so interval items count from there: a 30-minute item first
    // becomes due 30 minutes after SetUp. The task is owned by `data`, and the reference stays
    // valid while the task stays in it.
    TTask& AddTask(const QString& name) {
        auto task = std::make_unique<TTask>();
        task->Name = name;
        task->LastRun = clock.NowWall();
        return data.AddTask(std::move(task));
    }
    // Only the kind is set; every other field keeps its default.
    static TTaskScheduleItem Item(TScheduleKind kind) {
        TTaskScheduleItem item;
        item.Kind = kind;
        return item;
    }
    // Moves the clock and ticks.
    void TickAfter(qint64 ms) {
        now += ms;
        scheduler.ProcessDelays();
        scheduler.ScheduleTimerTimer();
    }
    // Returns the texts of one kind from the task's log, in log order.
    static std::vector<QString> Texts(const TTask& task, TLogKind kind) {
        std::vector<QString> texts;
        for (const TLogItem& item : LoggerOf(task).Items())
            if (item.Kind == kind)
                texts.push_back(item.Text);
        return texts;
    }

    // Declaration order is construction order. `now` must exist before the clock takes its
    // address, and the clock and `data` before `control` and `scheduler`, which keep references to
    // them.
    qint64 now = 0;
    TScheduleClock clock = TScheduleClock::Fixed(&now, "Europe/Berlin");
    TMainData data;
    TRecordingRunControl control{clock};
    TScheduler scheduler{data, clock};
};

}  // namespace

TEST_F(Scheduler, DueItemsStartTheirTaskOnceAsScheduledStarts) {
    TTask& task = AddTask(QStringLiteral("Every half hour"));
    TTaskScheduleItem item = Item(TScheduleKind::skMinutelly);
    item.MinutellyValue = 30;
    // The same item twice checks that several due items in one tick lead to a single request.
    task.Schedule = {item, item};  // two due items in one tick start the task once
    TickAfter(29 * kMinute);
    EXPECT_TRUE(control.requests.empty());
    TickAfter(kMinute);
    ASSERT_EQ(control.requests.size(), 1u);
    EXPECT_FALSE(control.requests[0].second);  // not a start by hand
    // Still running: the due item is not due any more (LastRun moved), nothing more is requested.
    TickAfter(5 * kSecond);
    EXPECT_EQ(control.requests.size(), 1u);
    task.IsRunning = false;
    // LastRun was stamped at 08:30. With the task no longer running, at 09:00:05 the item is due
    // again, giving a second request.
    TickAfter(30 * kMinute);
    EXPECT_EQ(control.requests.size(), 2u);
}

TEST_F(Scheduler, LateRunIsSkippedAndLoggedWhenMissedRunsAreSkipped) {
    TTask& task = AddTask(QStringLiteral("Daily"));
    TTaskScheduleItem item = Item(TScheduleKind::skDaily);
    item.DailyUseStartTime = true;
    // The start time is a fraction of a day: 9/24 is 09:00.
    item.DailyStartTime = 9.0 / 24.0;
    task.Schedule = {item};
    task.ScheduleSkipMissed = true;
    // The program was not running at 09:00; at 09:01:01 the run is 61 seconds late.
    TickAfter(61 * kMinute + kSecond);
    EXPECT_TRUE(control.requests.empty());
    EXPECT_EQ(Texts(task, TLogKind::lkWarning).size(), 1u);
    // Skipping the late run still moves LastRun to now, so the missed 09:00 is not tried again on
    // the next tick.
    EXPECT_EQ(task.LastRun, clock.NowWall());
    // The next day's run is on time.
    TickAfter(24 * 3600 * kSecond - kMinute - kSecond);
    EXPECT_EQ(control.requests.size(), 1u);
}

TEST_F(Scheduler, DisabledSchedulerRefusesMovesLastRunAndLogsOncePerDueTime) {
    GlobalSettings().Main.DisableScheduler = true;
    TTask& task = AddTask(QStringLiteral("Refused"));
    TTaskScheduleItem item = Item(TScheduleKind::skMinutelly);
    item.MinutellyValue = 30;
    task.Schedule = {item};
    int refreshes = 0;
    // Counts list refreshes. A refused due time moves LastRun, and that must be reported once.
    scheduler.TaskListChanged = [&] { ++refreshes; };
    TickAfter(30 * kMinute);
    // Five seconds later the refused item is not due again, so neither a second warning nor a
    // second refresh appears.
    TickAfter(5 * kSecond);
    EXPECT_TRUE(control.requests.empty());
    EXPECT_EQ(Texts(task, TLogKind::lkWarning).size(), 1u);
    EXPECT_EQ(refreshes, 1);
    // This brings the clock to 09:00, 30 minutes after the LastRun the refusal stamped at 08:30,
    // so a second refusal is logged.
    TickAfter(30 * kMinute - 5 * kSecond);
    EXPECT_EQ(Texts(task, TLogKind::lkWarning).size(), 2u);
}

TEST_F(Scheduler, ErrorFlagIsResetWhenItsTimeHasComeAndTheDueItemStarts) {
    TTask& task = AddTask(QStringLiteral("Flagged"));
    task.Schedule = {Item(TScheduleKind::skMinutelly)};
    task.Schedule[0].MinutellyValue = 1;
    task.FlagAutoReset = true;
    task.FlagAutoResetValue = 10;
    task.FlagAutoResetUnit = TErrorResetUnit::ertuMinutes;
    // The reset time counts from now, so with a 10-minute auto reset the flag is due to clear at
    // 08:10.
    task.RaiseErrorFlag(clock.NowWall());
    task.ScheduleSkipMissed = false;
    TickAfter(9 * kMinute);
    EXPECT_TRUE(task.ErrorFlag);
    // The minutely item has been due, but while flagged the run control refuses the start, so the
    // task stays stopped.
    EXPECT_FALSE(task.IsRunning);
    TickAfter(kMinute);
    EXPECT_FALSE(task.ErrorFlag);
    // At 08:10 the flag is cleared in the same tick in which the due item's start is requested, so
    // the start succeeds.
    EXPECT_TRUE(task.IsRunning);
}

TEST_F(Scheduler, StartupItemsUseTheLastItemsWaitAndStartOnce) {
    TTask& waits = AddTask(QStringLiteral("Waits"));
    TTaskScheduleItem first = Item(TScheduleKind::skAtSystemStartup);
    first.AtSystemStartupWaitSecValue = 10;
    // A copy of the first item that differs only in its wait. The test checks that the last item's
    // 90 seconds decides, not the first item's 10.
    TTaskScheduleItem second = first;
    second.AtSystemStartupWaitSecValue = 90;
    waits.Schedule = {first, second};
    TTask& atOnce = AddTask(QStringLiteral("At once"));
    TTaskScheduleItem program = Item(TScheduleKind::skAtProgramStartup);
    program.AtProgramStartupWait = false;
    atOnce.Schedule = {program};
    TTask& running = AddTask(QStringLiteral("Running"));
    running.Schedule = {first};
    running.IsRunning = true;

    scheduler.RunStartupItems(TStartupKind::SystemStartup);
    scheduler.RunStartupItems(TStartupKind::ProgramStartup);
    // Only the program start-up item without a wait starts at once; the system start-up items are
    // left to their delay.
    EXPECT_EQ(control.Names(), std::vector<QString>{QStringLiteral("At once")});
    EXPECT_TRUE(scheduler.DelayPending(waits));
    // A task already running gets no start-up delay at all.
    EXPECT_FALSE(scheduler.DelayPending(running));
    // Wait 89 seconds: one second short of the last item's 90.
    now += 89 * kSecond;
    scheduler.ProcessDelays();
    EXPECT_EQ(control.requests.size(), 1u);
    now += kSecond;
    scheduler.ProcessDelays();
    // Exactly 90 seconds after the start-up run, the delayed task starts once.
    EXPECT_EQ(control.Names(), (std::vector<QString>{QStringLiteral("At once"), QStringLiteral("Waits")}));
    EXPECT_FALSE(scheduler.DelayPending(waits));
}

TEST_F(Scheduler, StartupPauseHoldsBackTimedItemsForItsMinutes) {
    GlobalSettings().Performance.SchedulePauseMin = 5;
    TTask& timed = AddTask(QStringLiteral("Timed"));
    timed.Schedule = {Item(TScheduleKind::skMinutelly)};
    timed.Schedule[0].MinutellyValue = 1;
    timed.ScheduleSkipMissed = false;
    TTask& atLogon = AddTask(QStringLiteral("At logon"));
    // With the item's default wait of 90 seconds, it fires within the 5-minute pause.
    atLogon.Schedule = {Item(TScheduleKind::skAtSystemStartup)};  // waits 90 seconds
    scheduler.SetSystemStartupMode(true);
    scheduler.RunStartupItems(TStartupKind::SystemStartup);
    for (int i = 0; i < 59; ++i)
        TickAfter(5 * kSecond);
    // The start-up item is not held back by the pause; the timed item is.
    EXPECT_EQ(control.Names(), std::vector<QString>{QStringLiteral("At logon")});
    // Sixty ticks of 5 seconds make 300 seconds, so the 5-minute pause ends on this tick.
    TickAfter(5 * kSecond);  // five minutes
    EXPECT_EQ(control.Names(), (std::vector<QString>{QStringLiteral("At logon"), QStringLiteral("Timed")}));
}

TEST_F(Scheduler, StartupPauseCountsTicksSoTheClockBeingSetDoesNotStretchOrEndIt) {
    GlobalSettings().Performance.SchedulePauseMin = 5;
    TTask& timed = AddTask(QStringLiteral("Timed"));
    timed.Schedule = {Item(TScheduleKind::skMinutelly)};
    timed.Schedule[0].MinutellyValue = 1;
    timed.ScheduleSkipMissed = false;
    scheduler.SetSystemStartupMode(true);
    // The time service sets the clock two hours forward just after the start: the pause goes on.
    TickAfter(5 * kSecond);
    // Second tick, with the clock jumped two hours ahead. A pause measured by the clock would end
    // here.
    TickAfter(2 * 3600 * kSecond);
    EXPECT_TRUE(control.requests.empty());
    // ... and an hour back: the pause still ends after its 60 ticks.
    TickAfter(-3600 * kSecond);
    // Ticks so far: 5 s, +2 h and -1 h make three, and these 56 make 59, still one short of the
    // pause.
    for (int i = 0; i < 56; ++i)
        TickAfter(5 * kSecond);
    EXPECT_TRUE(control.requests.empty());
    TickAfter(5 * kSecond);
    // The 60th tick ends the pause whatever the clock did.
    EXPECT_EQ(control.Names(), std::vector<QString>{QStringLiteral("Timed")});

    // A new start-up begins a new pause; without the setting there is none.
    control.requests.clear();
    // LastRun 0 makes the minutely item overdue at once, so only the pause can hold it back.
    timed.LastRun = 0;
    scheduler.SetSystemStartupMode(true);
    TickAfter(5 * kSecond);
    EXPECT_TRUE(control.requests.empty());
    // Turning the setting off ends the running pause immediately, so the next tick starts the
    // task.
    GlobalSettings().Performance.SchedulePauseUse = false;
    TickAfter(5 * kSecond);
    EXPECT_EQ(control.Names(), std::vector<QString>{QStringLiteral("Timed")});
}

TEST_F(Scheduler, ExitWhenIdleAfter31IdleTicksAndARunResetsTheCount) {
    TTask& task = AddTask(QStringLiteral("Idle"));
    int exits = 0;
    scheduler.ExitWhenIdle = [&] { ++exits; };
    scheduler.SetExitWhenIdle(true);
    for (int i = 0; i < 20; ++i)
        TickAfter(5 * kSecond);
    // One tick with a running task resets the idle count, so the 20 idle ticks before it do not
    // count toward the exit.
    task.IsRunning = true;
    TickAfter(5 * kSecond);
    EXPECT_EQ(scheduler.IdleTicks(), 0);
    task.IsRunning = false;
    for (int i = 0; i < 30; ++i)
        TickAfter(5 * kSecond);
    EXPECT_EQ(exits, 0);
    // The 31st idle tick in a row triggers the exit.
    TickAfter(5 * kSecond);
    EXPECT_EQ(exits, 1);
    // Further idle ticks do not call ExitWhenIdle again.
    TickAfter(5 * kSecond);
    EXPECT_EQ(exits, 1);
}

TEST_F(Scheduler, ShutdownRunsWaitForTasksWithoutGroupAndStopAtTheirLimit) {
    TTask& limited = AddTask(QStringLiteral("Limited"));
    TTaskScheduleItem item = Item(TScheduleKind::skAtSystemShutdown);
    item.SystemShutdownLimitExecTime = true;
    item.SystemShutdownMaxSec = 20;
    limited.Schedule = {item};
    TTask& grouped = AddTask(QStringLiteral("Grouped"));
    grouped.BelongToGroup = QStringLiteral("Office");
    grouped.IsRunning = true;
    int waits = 0;
    // Each wait moves the clock one second and processes delays, so the 20-second limit is reached
    // on the 20th call. The limited run ends only once its stop has been requested.
    scheduler.ProcessEventsWhileWaiting = [&] {
        ++waits;
        now += kSecond;
        scheduler.ProcessDelays();
        // The run ends once it has been asked to stop.
        if (!control.stops.empty())
            limited.IsRunning = false;
    };
    // Starts the shutdown items and waits only for running tasks without a group, so the grouped
    // task is neither waited for nor stopped.
    scheduler.SystemShutdown();
    EXPECT_EQ(control.Names(), std::vector<QString>{QStringLiteral("Limited")});
    EXPECT_EQ(control.stops, std::vector<QString>{QStringLiteral("Limited")});
    // Waited for the ungrouped run until its limit stopped it, not for the grouped one.
    EXPECT_EQ(waits, 20);
    EXPECT_TRUE(grouped.IsRunning);
}

TEST_F(Scheduler, DelaysOfTasksThatLeftTheListDoNotFire) {
    TTask& task = AddTask(QStringLiteral("Deleted"));
    task.Schedule = {Item(TScheduleKind::skAtProgramStartup)};
    // The program start-up item uses its default wait, which leaves a delay pending.
    scheduler.RunStartupItems(TStartupKind::ProgramStartup);
    ASSERT_TRUE(scheduler.DelayPending(task));
    ForgetLogger(task);
    ASSERT_TRUE(data.DeleteTask(task));
    // Sixty seconds is past that wait; the delay of the deleted task must produce no request.
    now += 60 * kSecond;
    scheduler.ProcessDelays();
    EXPECT_TRUE(control.requests.empty());
}

TEST_F(Scheduler, ForgetTaskDropsItsMonitorAndDelays) {
    const QString folder = home.Path() + QStringLiteral("forgotten");
    ASSERT_TRUE(QDir().mkpath(folder));
    TTask& task = AddTask(QStringLiteral("Forgotten"));
    TSourceFolder source;
    source.Folder = folder;
    task.SourceFolders = {source};
    task.FolderMonitor_Use = true;
    task.MonitorFileName = true;
    task.Schedule = {Item(TScheduleKind::skAtProgramStartup)};
    // The folder exists and the monitor options are on, so a monitor is built for the task.
    scheduler.RebuildFolderWatchers(task);
    scheduler.RunStartupItems(TStartupKind::ProgramStartup);
    ASSERT_NE(scheduler.FolderMonitorOf(task), nullptr);
    ASSERT_TRUE(scheduler.DelayPending(task));

    // ForgetTask removes both the task's monitor and its delays at once, without waiting for a
    // tick.
    scheduler.ForgetTask(task);
    EXPECT_EQ(scheduler.FolderMonitorOf(task), nullptr);
    EXPECT_FALSE(scheduler.DelayPending(task));
    now += kMinute;
    scheduler.ProcessDelays();
    EXPECT_TRUE(control.requests.empty());
}

// Another process (tarnovex-cli, the window) changes the store while the program runs: the tick lets
// the task list follow, and the schedules and folder monitors follow the tasks.
TEST_F(Scheduler, TheTickFollowsTasksAnotherProcessChangedOrCreated) {
    const QString folder = home.Path() + QStringLiteral("watched");
    ASSERT_TRUE(QDir().mkpath(folder));
    TTask& daily = AddTask(QStringLiteral("Every half hour"));
    TTaskScheduleItem item = Item(TScheduleKind::skMinutelly);
    item.MinutellyValue = 30;
    daily.Schedule = {item};
    // Saving first puts the task in the store, so the other process's edit changes an existing
    // task, which is then reloaded rather than added.
    ASSERT_TRUE(data.SaveAll());
    std::vector<size_t> followed;
    // Records how many tasks each follow added or reloaded.
    scheduler.StoreFollowed = [&followed](const TStoreFollowing& following) {
        followed.push_back(following.added.size() + following.reloaded.size());
    };

    // Every section header below starts with this key prefix plus a task ID and ends with ']'.
    const QString tasks = QStringLiteral("[HKEY_CURRENT_USER") + kProgramRoot + QStringLiteral("\\Tasks\\");
    // The text changes the existing task's first schedule item to every 10 minutes (dword 0x0a),
    // and creates the task WATCHED with one source folder and a file-name folder monitor.
    const QString text =
        QStringLiteral("REGEDIT4\r\n\r\n") + tasks + daily.ID +
        QStringLiteral("\\AutoRun\\Schedule\\1]\r\n\"MinutellyValue\"=dword:0000000a\r\n\r\n") + tasks +
        QStringLiteral("WATCHED]\r\n\"Name\"=\"Watched\"\r\n\"ID\"=\"WATCHED\"\r\n\r\n") + tasks +
        QStringLiteral("WATCHED\\Source\\SourceFolders\\1]\r\n\"Folder\"=\"%1\"\r\n\r\n").arg(folder) +
        tasks +
        QStringLiteral(
            "WATCHED\\AutoRun\\FolderMonitor]\r\n\"Use\"=dword:00000001\r\n\"MonitorFileName\"=dword:"
            "00000001\r\n");
    ASSERT_TRUE(ChangeStoreInOtherProcess(text.toUtf8()));

    // After 10 minutes, the reloaded task follows its new 10-minute interval and starts. The
    // single follow counts one reloaded and one added task.
    TickAfter(10 * kMinute);
    EXPECT_EQ(followed, std::vector<size_t>{2});
    EXPECT_EQ(control.Names(), std::vector<QString>{QStringLiteral("Every half hour")});
    TTask* watched = data.FindTask(QStringLiteral("WATCHED"));
    ASSERT_NE(watched, nullptr);
    // The added task's monitor is built as part of following it.
    EXPECT_NE(scheduler.FolderMonitorOf(*watched), nullptr);
    TickAfter(5 * kSecond);
    // An unchanged store produces no further follow.
    EXPECT_EQ(followed.size(), 1u);  // nothing new
    ForgetLogger(daily);
}

TEST_F(Scheduler, TickDropsWhatItKeptForTasksThatLeftTheList) {
    const QString folder = home.Path() + QStringLiteral("removed");
    ASSERT_TRUE(QDir().mkpath(folder));
    TTask& task = AddTask(QStringLiteral("Removed"));
    TSourceFolder source;
    source.Folder = folder;
    task.SourceFolders = {source};
    task.FolderMonitor_Use = true;
    task.MonitorFileName = true;
    task.Schedule = {Item(TScheduleKind::skAtProgramStartup)};
    scheduler.RebuildAllFolderWatchers();
    scheduler.RunStartupItems(TStartupKind::ProgramStartup);
    ASSERT_NE(scheduler.FolderMonitorOf(task), nullptr);

    // Taken out of the list but still alive, so that its address cannot be reused meanwhile.
    std::unique_ptr<TTask> removed = data.Tasks.Take(task);
    TickAfter(5 * kSecond);
    EXPECT_EQ(scheduler.FolderMonitorOf(*removed), nullptr);
    EXPECT_FALSE(scheduler.DelayPending(*removed));
    // Back in the list it is a task like any other: no old delay fires for it.
    data.Tasks.Add(std::move(removed));
    now += kMinute;
    scheduler.ProcessDelays();
    EXPECT_TRUE(control.requests.empty());
    // The reference is still valid because the object went back into the list.
    ForgetLogger(task);
}

TEST_F(Scheduler, ATaskAtTheAddressOfADeletedOneInheritsNothing) {
    const QString folder = home.Path() + QStringLiteral("reused");
    ASSERT_TRUE(QDir().mkpath(folder));
    TTask& task = AddTask(QStringLiteral("Old"));
    TSourceFolder source;
    source.Folder = folder;
    task.SourceFolders = {source};
    task.FolderMonitor_Use = true;
    task.MonitorFileName = true;
    task.Schedule = {Item(TScheduleKind::skAtProgramStartup)};
    scheduler.RebuildFolderWatchers(task);
    scheduler.RunStartupItems(TStartupKind::ProgramStartup);

    // What a new task created at the same address looks like to the scheduler: another ID.
    task.ID = QStringLiteral("NEWTASK");
    task.Name = QStringLiteral("New");
    task.Schedule.clear();
    // Without a wait, a change reported by the monitor starts the task at once, so the request is
    // visible right after ReadEvents.
    task.DoWait = false;
    EXPECT_FALSE(scheduler.DelayPending(task));
    EXPECT_EQ(scheduler.FolderMonitorOf(task), nullptr);
    now += kMinute;
    scheduler.ProcessDelays();
    EXPECT_TRUE(control.requests.empty());

    // Its own monitor reports its changes.
    scheduler.RebuildFolderWatchers(task);
    TTaskFoldersMonitor* monitor = scheduler.FolderMonitorOf(task);
    ASSERT_NE(monitor, nullptr);
    QFile file(folder + QStringLiteral("/new"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The new file is a file-name change in the watched folder, so events are read and the task is
    // started under its new name.
    EXPECT_GT(monitor->ReadEvents(), 0);
    EXPECT_EQ(control.Names(), std::vector<QString>{QStringLiteral("New")});
}

TEST_F(Scheduler, MediaArrivalStartsMatchingTasksAfterAShortPause) {
    TFixedVolumes volumes;
    volumes.volumes[QStringLiteral("/media/usb")] = {QStringLiteral("BACKUP"), QStringLiteral("1A2B3C4D")};
    volumes.volumes[QStringLiteral("/media/other")] = {QStringLiteral("OTHER"), QStringLiteral("99999999")};
    data.VolumeInfo = &volumes;
    TTask& bySerial = AddTask(QStringLiteral("By serial"));
    bySerial.SmartDetectUse = true;
    bySerial.SmartDetectDriveLetter = QStringLiteral("/media/other");
    // The mount point points elsewhere, yet the matching serial makes this task start on the
    // arrival of /media/usb.
    bySerial.SmartDetectSerialNumber = QStringLiteral("1A2B3C4D");  // the serial decides alone
    TTask& any = AddTask(QStringLiteral("Any"));
    // Media detection on with no criteria matches any volume.
    any.SmartDetectUse = true;
    TTask& off = AddTask(QStringLiteral("Off"));
    off.SmartDetectUse = false;
    TTask& flagged = AddTask(QStringLiteral("Flagged"));
    flagged.SmartDetectUse = true;
    // The flagged task is never requested: the recorded names show the scheduler skips it, not
    // just the run control.
    flagged.RaiseErrorFlag(clock.NowWall());

    scheduler.VolumeArrived(QStringLiteral("/media/usb"));
    // An arrival only schedules a delay; the starts come once kMediaStartDelayMs has passed.
    EXPECT_TRUE(control.requests.empty());
    now += TScheduler::kMediaStartDelayMs;
    scheduler.ProcessDelays();
    EXPECT_EQ(control.Names(), (std::vector<QString>{QStringLiteral("By serial"), QStringLiteral("Any")}));

    control.requests.clear();
    // Clearing IsRunning lets the second arrival start the tasks again.
    bySerial.IsRunning = any.IsRunning = false;
    // /media/other carries serial 99999999, so the serial task does not start even though its
    // mount point matches.
    scheduler.VolumeArrived(QStringLiteral("/media/other"));
    now += TScheduler::kMediaStartDelayMs;
    scheduler.ProcessDelays();
    EXPECT_EQ(control.Names(), std::vector<QString>{QStringLiteral("Any")});
}

TEST_F(Scheduler, MediaTestOnlyReportsMatchesOfTheTestCriteria) {
    TFixedVolumes volumes;
    volumes.volumes[QStringLiteral("/media/usb")] = {QStringLiteral("BACKUP"), QStringLiteral("1A2B3C4D")};
    data.VolumeInfo = &volumes;
    TTask& task = AddTask(QStringLiteral("Any"));
    task.SmartDetectUse = true;
    int successes = 0;
    scheduler.MediaTestSucceeded = [&] { ++successes; };
    // The first criteria match the volume's stored text exactly and count as a success. The
    // lower-case text given next does not match, so the comparison is case-sensitive.
    scheduler.SetMediaTestMode(true, {QString(), QStringLiteral("BACKUP"), QString()});
    scheduler.VolumeArrived(QStringLiteral("/media/usb"));
    scheduler.SetMediaTestMode(true, {QString(), QStringLiteral("backup"), QString()});
    scheduler.VolumeArrived(QStringLiteral("/media/usb"));
    now += kMinute;
    scheduler.ProcessDelays();
    EXPECT_EQ(successes, 1);
    // In test mode an arrival reports the match but starts no task, even after a minute.
    EXPECT_TRUE(control.requests.empty());
}

TEST_F(Scheduler, MediaTestEndsTwoSecondsAfterItsMessageIsClosed) {
    TFixedVolumes volumes;
    volumes.volumes[QStringLiteral("/media/usb")] = {QStringLiteral("BACKUP"), QStringLiteral("1A2B3C4D")};
    data.VolumeInfo = &volumes;
    TTask& task = AddTask(QStringLiteral("Any"));
    task.SmartDetectUse = true;
    int successes = 0;
    scheduler.MediaTestSucceeded = [&] { ++successes; };
    scheduler.SetMediaTestMode(true, {QStringLiteral("/media/usb"), QString(), QString()});
    // Nothing ends a test that was never closed.
    now += kMinute;
    scheduler.ProcessDelays();
    EXPECT_TRUE(scheduler.MediaTestMode());

    // The test ends only kMediaTestLingerMs after this call. Until then, arrivals still count as
    // test matches.
    scheduler.EndMediaTestAfter(TScheduler::kMediaTestLingerMs);
    EXPECT_TRUE(scheduler.MediaTestEndPending());
    now += TScheduler::kMediaTestLingerMs - 1;
    scheduler.ProcessDelays();
    EXPECT_TRUE(scheduler.MediaTestMode());
    scheduler.VolumeArrived(QStringLiteral("/media/usb"));
    EXPECT_EQ(successes, 1);
    // An arrival at the end's instant, before the timer has fired, is an ordinary arrival again.
    now += 1;
    // At the exact end time the arrival itself ends the test and clears the pending end. It is
    // then handled as an ordinary arrival, so it counts no success and starts the task after the
    // media delay.
    scheduler.VolumeArrived(QStringLiteral("/media/usb"));
    EXPECT_FALSE(scheduler.MediaTestMode());
    EXPECT_FALSE(scheduler.MediaTestEndPending());
    EXPECT_EQ(successes, 1);
    now += TScheduler::kMediaStartDelayMs;
    scheduler.ProcessDelays();
    EXPECT_EQ(control.Names(), std::vector<QString>{QStringLiteral("Any")});

    // A test started again while the last one lingers is not ended by the old end.
    scheduler.SetMediaTestMode(true);
    scheduler.EndMediaTestAfter(TScheduler::kMediaTestLingerMs);
    now += 1000;
    // Starting the test again drops the pending end, so processing delays 2.5 seconds after the
    // first end was set leaves the mode on.
    scheduler.SetMediaTestMode(true);
    now += 1500;
    scheduler.ProcessDelays();
    EXPECT_TRUE(scheduler.MediaTestMode());
    // Ending a test that is not on does nothing.
    scheduler.SetMediaTestMode(false);
    // With the mode off, even a zero-length end leaves nothing pending.
    scheduler.EndMediaTestAfter(0);
    EXPECT_FALSE(scheduler.MediaTestEndPending());
}

TEST_F(Scheduler, MountWatcherTellsOfEveryChangeOfTheMountedSet) {
    // The lines use the /proc/self/mountinfo layout, with the mount point as the fifth field.
    const QByteArray base = "26 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n";
    const QByteArray withStick = base + "40 26 8:17 / /media/stick rw,nosuid - vfat /dev/sdb1 rw\n";
    const QByteArray remounted = base + "40 26 8:17 / /media/stick ro,nosuid - vfat /dev/sdb1 ro\n";
    QStringList arrivals;
    int changes = 0;
    TMountWatcher watcher([&arrivals](const QString& point) { arrivals << point; });
    watcher.SetTableChanged([&] { ++changes; });
    // Reset takes the table as already known, so it reports neither change nor arrival.
    watcher.Reset(base);
    watcher.Update(base);
    EXPECT_EQ(changes, 0);
    watcher.Update(withStick);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(arrivals, QStringList{QStringLiteral("/media/stick")});
    // Only the options differ, so the set of mount points and the change count stay the same.
    watcher.Update(remounted);  // the same mount points
    EXPECT_EQ(changes, 1);
    watcher.Update(base);  // an unmount is no arrival, but a change
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(arrivals.size(), 1);
}

TEST_F(Scheduler, FolderChangesStartTheTaskAfterTheLastChangeOfABurst) {
    const QString folder = home.Path() + QStringLiteral("watched");
    ASSERT_TRUE(QDir().mkpath(folder));
    TTask& task = AddTask(QStringLiteral("Watcher"));
    TSourceFolder source;
    source.Folder = folder;
    source.IncludeSubfolders = true;
    task.SourceFolders = {source};
    task.FolderMonitor_Use = true;
    task.MonitorFileName = true;
    task.DoWait = true;
    task.WaitSeconds = 30;
    scheduler.RebuildAllFolderWatchers();
    TTaskFoldersMonitor* monitor = scheduler.FolderMonitorOf(task);
    ASSERT_NE(monitor, nullptr);
    // Only the folder itself exists yet, so there is one watch.
    ASSERT_EQ(monitor->WatchCount(), 1);
    for (int i = 0; i < 10; ++i) {
        QFile file(folder + QStringLiteral("/f%1").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        EXPECT_GT(monitor->ReadEvents(), 0);
        now += kSecond;
        // Each change is one second after the previous one. After the loop it is 10 seconds in,
        // and the tenth change was at 9 seconds.
        scheduler.ProcessDelays();
    }
    EXPECT_TRUE(control.requests.empty());
    now += 28 * kSecond;  // 29 seconds after the tenth change
    scheduler.ProcessDelays();
    EXPECT_TRUE(control.requests.empty());
    // Thirty seconds after the last change of the burst the wait ends, and the task starts once
    // for all ten changes.
    now += kSecond;
    scheduler.ProcessDelays();
    EXPECT_EQ(control.Names(), std::vector<QString>{QStringLiteral("Watcher")});

    // Without the wait every notification starts at once (a running task refuses in its own run request).
    task.DoWait = false;
    task.IsRunning = false;
    // Creating a folder is not a file-name change, so no events are read and nothing starts.
    ASSERT_TRUE(QDir().mkdir(folder + QStringLiteral("/sub")));  // a folder: not a file-name change
    EXPECT_EQ(monitor->ReadEvents(), 0);
    QFile(folder + QStringLiteral("/f0")).remove();
    // Removing a file is a file-name change. Without the wait it starts the task on the spot,
    // making the second request.
    EXPECT_GT(monitor->ReadEvents(), 0);
    EXPECT_EQ(control.requests.size(), 2u);
}

TEST_F(Scheduler, NewMountsInTheMountTableAreArrivalsAndOldOnesAreNot) {
    const QByteArray base =
        "26 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "42 26 0:50 / /mnt/nas rw - nfs4 nas:/export rw\n";
    const QByteArray withStick =
        base + "40 26 8:17 / /media/ann/My\\040Stick rw,nosuid - vfat /dev/sdb1 rw\n";
    TFixedVolumes volumes;
    volumes.volumes[QStringLiteral("/media/ann/My Stick")] = {QStringLiteral("STICK"),
                                                              QStringLiteral("0000ABCD")};
    data.VolumeInfo = &volumes;
    TTask& task = AddTask(QStringLiteral("Stick"));
    task.SmartDetectUse = true;
    task.SmartDetectVolumeInfo = QStringLiteral("STICK");

    // The table of a real process opens and holds no arrival by itself.
    ASSERT_TRUE(scheduler.StartMediaDetection());
    TMountWatcher& watcher = scheduler.MountWatcher();
    watcher.Reset(base);
    EXPECT_TRUE(watcher.Update(base).isEmpty());
    // Only the newly listed mount point is an arrival; /mnt/nas was already known.
    EXPECT_EQ(watcher.Update(withStick), QStringList{QStringLiteral("/media/ann/My Stick")});
    // The same table a second time yields nothing.
    EXPECT_TRUE(watcher.Update(withStick).isEmpty());
    now += TScheduler::kMediaStartDelayMs;
    scheduler.ProcessDelays();
    EXPECT_EQ(control.Names(), std::vector<QString>{QStringLiteral("Stick")});
    // Unplugged and plugged in again: a new arrival.
    task.IsRunning = false;
    EXPECT_TRUE(watcher.Update(base).isEmpty());
    EXPECT_EQ(watcher.Update(withStick).size(), 1);
    now += TScheduler::kMediaStartDelayMs;
    scheduler.ProcessDelays();
    EXPECT_EQ(control.requests.size(), 2u);
    // A table path that does not exist makes StartMediaDetection fail.
    EXPECT_FALSE(scheduler.StartMediaDetection(home.Path() + QStringLiteral("missing")));
}
