// Runs through the worker thread and the runner: the run request's checks, the end handler, the queue,
// stop and suspension, and whole backup runs against real folders.
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <memory>
#include <thread>

#include "engine/RunClaim.h"
#include "engine/TaskRunner.h"
#include "engine/TaskThread.h"
#include "fixtures/TempHome.h"
#include "logging/TaskLogger.h"
#include "logging/UserInterface.h"
#include "model/Filters.h"
#include "model/Task.h"
#include "platform/DateTime.h"
#include "platform/FileSystem.h"
#include "platform/ThreadPriority.h"
#include "settings/GlobalSettings.h"
#include "storage/Transfer.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Answers alert dialogs from a script (per event) and counts what the engine asked of the window.
class TScriptedUserInterface : public THeadlessUserInterface {
public:
    // Records every dialog the engine asks for and answers it from answers. An event with no
    // scripted answer returns NotShown.
    int ShowAlertDialog(const TTask&, TAlertEvent event, const QString&, const QString& message,
                        const QString& buttons) override {
        dialogs.push_back({event, message, buttons});
        const auto it = answers.find(event);
        return it == answers.end() ? AlertAnswer::NotShown : it->second;
    }
    // Counted atomically; the tests read the count with load() once the run is idle.
    void RefreshTasks() override { refreshes.fetch_add(1); }

    struct TDialog {
        TAlertEvent event;
        QString message;
        QString buttons;
    };
    std::vector<TDialog> dialogs;
    // The reply for each alert event, set by a test before the run that raises that event.
    std::map<TAlertEvent, int> answers;
    std::atomic<int> refreshes{0};
};

// One entry is added per RunEnded call, in the order the runs ended; the queue test checks that
// order.
struct TEnded {
    QString name;
    TRunOutcome outcome;
};

// Each test gets reset global settings, a runner whose disk check and end hook are tied to fields
// of this fixture, and a clock fixed at 2024-05-06 12:00:00, so LastRun can be compared exactly.
class TaskRunnerTest : public TarnovexTest {
protected:
    void SetUp() override {
        ResetGlobalSettings();
        GlobalSettings().Performance.TempDirDefault = false;
        // Temporary folders go under the test home, so tests can check that a run leaves none
        // behind.
        GlobalSettings().Performance.TempDirCustom = home.Path() + QStringLiteral("runtmp/");
        SetUserInterface(&ui);
        runner = std::make_unique<TTaskRunner>();
        // Media checks answer from diskPresent, which lets a test make the required disk absent.
        runner->DiskPresent = [this](const TTask&) { return diskPresent; };
        runner->RunEnded = [this](TTask& task, const TRunOutcome& outcome) {
            ended.push_back({task.Name, outcome});
        };
        DateTime::SetClock([] { return DateTime::Encode(2024, 5, 6, 12, 0, 0); });
    }
    void TearDown() override {
        runner.reset();  // stops and waits for what is left
        // Loggers are forgotten only after the runner has stopped and waited for its runs.
        for (auto& task : tasks)
            ForgetLogger(*task);
        SetUserInterface(nullptr);
        ResetGlobalSettings();
        TarnovexTest::TearDown();
    }

    // Builds home/name/src/ and home/name/dst/ with subfolders included, an include-all filter and
    // a log at home/name/task.log. Tasks are held through unique_ptr, so the returned reference
    // stays valid when later calls grow the vector.
    TTask& NewTask(const QString& name) {
        auto task = std::make_unique<TTask>();
        task->Name = name;
        const QString base = home.Path() + name + QLatin1Char('/');
        FileSystem::MakePath(base + QStringLiteral("src"));
        TSourceFolder folder;
        folder.Folder = base + QStringLiteral("src/");
        folder.IncludeSubfolders = true;
        task->SourceFolders.push_back(folder);
        task->DestType = TDestKind::dkLocal;
        task->DestLocal = base + QStringLiteral("dst/");
        task->Filters = {MakeIncludeAllFilter()};
        task->Dial_UseDefault = false;
        task->RunPrograms_UseDefault = false;
        task->Log_UseDefault = false;
        task->Log_Enabled = true;
        task->Log_FileName = base + QStringLiteral("task.log");
        tasks.push_back(std::move(task));
        return *tasks.back();
    }
    static QString Source(const TTask& task) { return task.SourceFolders[0].Folder; }
    // A failed ASSERT_TRUE returns only from this helper; the calling test goes on and fails later
    // on the missing file.
    static void WriteFile(const QString& path, const QByteArray& data) {
        FileSystem::MakePath(FileSystem::ParentFolder(path));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    // The log record kinds in order, used for checks on the first and last record.
    static std::vector<TLogKind> Kinds(const TTask& task) {
        std::vector<TLogKind> kinds;
        for (const TLogItem& item : LoggerOf(task).Items())
            kinds.push_back(item.Kind);
        return kinds;
    }
    // The messages of one kind, without the "WARNING: " or "ERROR: " the log puts before them.
    static QStringList Texts(const TTask& task, TLogKind kind) {
        QStringList texts;
        for (const TLogItem& item : LoggerOf(task).Items()) {
            if (item.Kind != kind)
                continue;
            QString text = item.Text;
            for (const char* prefix : {"WARNING: ", "ERROR: "})
                if (text.startsWith(QLatin1String(prefix)))
                    text.remove(0, static_cast<int>(qstrlen(prefix)));
            texts << text;
        }
        return texts;
    }
    // Serves events until pred holds (the workers need the main thread for every record).
    static bool ServeUntil(const std::function<bool()>& pred, int timeoutMs = 20000) {
        QElapsedTimer timer;
        timer.start();
        // Each round lets the event loop run for up to 20 ms and then sleeps 2 ms. After timeoutMs
        // (20 s by default) it returns false.
        while (!pred()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // A started run that is held suspended until the test lets it go.
    TTask& HeldRun(const QString& name) {
        // The global suspend is on only for this one Request. The run therefore starts suspended
        // and stays so until a test resumes or stops it, while later requests are not suspended.
        TTask& task = NewTask(name);
        WriteFile(Source(task) + QStringLiteral("a.txt"), "a");
        GlobalSettings().Main.Suspend = true;
        EXPECT_EQ(runner->Request(task, true), TRunRequestResult::Started);
        GlobalSettings().Main.Suspend = false;
        return task;
    }

    TScriptedUserInterface ui;
    std::unique_ptr<TTaskRunner> runner;
    std::vector<std::unique_ptr<TTask>> tasks;
    std::vector<TEnded> ended;
    bool diskPresent = true;
};

TEST_F(TaskRunnerTest, BackupRunCopiesFilesAndEndsAsFinished) {
    TTask& task = NewTask(QStringLiteral("Docs"));
    WriteFile(Source(task) + QStringLiteral("a.txt"), "alpha");
    WriteFile(Source(task) + QStringLiteral("sub/b.txt"), "beta");

    // A manual request starts at once: IsRunning, Worker and LastRun (the fixed clock) are set
    // before Request returns.
    EXPECT_EQ(runner->Request(task, true), TRunRequestResult::Started);
    EXPECT_TRUE(task.IsRunning);
    EXPECT_NE(task.Worker, nullptr);
    EXPECT_DOUBLE_EQ(task.LastRun, DateTime::Encode(2024, 5, 6, 12, 0, 0));
    ASSERT_TRUE(runner->WaitUntilIdle(30000));

    QFile copy(task.DestLocal + QStringLiteral("sub/b.txt"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "beta");
    // Once idle, the worker is cleared and the log runs from lkTaskStarted to lkTaskFinished, with
    // one file record per copied file.
    EXPECT_FALSE(task.IsRunning);
    EXPECT_EQ(task.Worker, nullptr);
    const std::vector<TLogKind> kinds = Kinds(task);
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front(), TLogKind::lkTaskStarted);
    EXPECT_EQ(kinds.back(), TLogKind::lkTaskFinished);
    const QStringList fileRecords = Texts(task, TLogKind::lkFile);
    EXPECT_EQ(fileRecords.filter(QStringLiteral("a.txt")).size(), 1) << fileRecords.join('\n').toStdString();
    EXPECT_EQ(fileRecords.filter(QStringLiteral("b.txt")).size(), 1) << fileRecords.join('\n').toStdString();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0].outcome.Aborted);
    EXPECT_EQ(ended[0].outcome.Errors, 0);
    // The run's private temporary folder is gone once it is empty.
    EXPECT_TRUE(QDir(GlobalSettings().Performance.TempDirCustom)
                    .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                    .isEmpty());
    EXPECT_GT(ui.refreshes.load(), 0);

    // A second run of an unchanged source copies nothing and still finishes.
    EXPECT_EQ(runner->Request(task, false), TRunRequestResult::Started);
    ASSERT_TRUE(runner->WaitUntilIdle(30000));
    EXPECT_EQ(LoggerOf(task).Items().back().Kind, TLogKind::lkTaskFinished);
    EXPECT_EQ(ended.size(), 2u);
}

TEST_F(TaskRunnerTest, ARunFirstRemovesWhatAKilledRunOfItsTaskLeft) {
    TTask& task = NewTask(QStringLiteral("Docs"));
    WriteFile(Source(task) + QStringLiteral("a.txt"), "alpha");
    // The record of a run that was killed: written by a process that has ended since.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    // The child writes its own run record to the pipe and exits, so the record names a process
    // that has ended before the run looks at it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The forked child ends through _exit, so it skips the exit handlers and test teardown it
        // shares with the parent.
        const QByteArray text = TRunRecord::OfThisProcess(task.ID).Format();
        (void)!::write(out[1], text.constData(), static_cast<size_t>(text.size()));
        ::_exit(0);
    }
    ::close(out[1]);
    // The parent has closed its write end, so read returns 0 once the child has exited, which ends
    // the loop; waitpid then reaps the child.
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    TRunRecord killed;
    ASSERT_TRUE(TRunRecord::Parse(text, killed));
    const QString tempBase = GlobalSettings().Performance.TempDirCustom;
    // The killed run gets a temporary folder holding its record and an index copy, plus a .run
    // record in the record folder and a half-written transfer file under the destination.
    killed.TempFolder = tempBase + QStringLiteral("~Tarnovex-12/");
    killed.CopyRoots = RunCopyRoots(task);
    WriteFile(killed.TempFolder + TempFolderRecordName(), killed.Format());
    WriteFile(killed.TempFolder + task.IndexFileName(), "index copy");
    WriteFile(RunRecordFolder() + TransferTempTag(task.ID) + QStringLiteral("-1-0000000000000000.run"),
              killed.Format());
    const QString part = TransferTempName(task.DestLocal + QStringLiteral("sub"), task.ID);
    WriteFile(part, "half a copy");

    EXPECT_EQ(runner->Request(task, true), TRunRequestResult::Started);
    ASSERT_TRUE(runner->WaitUntilIdle(30000));
    // The new run removes both leftovers before copying and logs two file records that mention the
    // interrupted run.
    EXPECT_FALSE(FileSystem::Exists(part));
    EXPECT_FALSE(FileSystem::Exists(killed.TempFolder));
    EXPECT_EQ(Texts(task, TLogKind::lkFile).filter(QStringLiteral("interrupted run")).size(), 2);
    QFile copy(task.DestLocal + QStringLiteral("a.txt"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "alpha");
    // The run that ended left neither a record nor its temporary folder.
    EXPECT_TRUE(
        QDir(RunRecordFolder()).entryList({QStringLiteral("*.run")}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(tempBase).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

// One run copies left.txt forward and right.txt back.
TEST_F(TaskRunnerTest, SynchronizationRunsInBothDirections) {
    TTask& task = NewTask(QStringLiteral("Sync"));
    task.TaskAction = TTaskAction::taSynchronize;
    WriteFile(Source(task) + QStringLiteral("left.txt"), "L");
    WriteFile(task.DestLocal + QStringLiteral("right.txt"), "R");
    ASSERT_EQ(runner->Request(task, true), TRunRequestResult::Started);
    ASSERT_TRUE(runner->WaitUntilIdle(30000));
    EXPECT_TRUE(QFile::exists(task.DestLocal + QStringLiteral("left.txt")));
    EXPECT_TRUE(QFile::exists(Source(task) + QStringLiteral("right.txt")));
    EXPECT_EQ(LoggerOf(task).Items().back().Kind, TLogKind::lkTaskFinished);
}

TEST_F(TaskRunnerTest, RequestsThatMayNotRunChangeNothing) {
    // Properties dialog open: nothing happens and nothing is written.
    TTask& locked = NewTask(QStringLiteral("Locked"));
    locked.EditLock = true;
    EXPECT_EQ(runner->Request(locked, true), TRunRequestResult::Refused);
    EXPECT_EQ(LoggerOf(locked).Count(), 0);
    EXPECT_FALSE(locked.IsRunning);

    // A scheduled run of a flagged task is ignored silently; a manual run clears the flag and runs.
    TTask& flagged = NewTask(QStringLiteral("Flagged"));
    flagged.RaiseErrorFlag(DateTime::Encode(2024, 5, 6, 11, 0, 0));
    EXPECT_EQ(runner->Request(flagged, false), TRunRequestResult::Refused);
    EXPECT_EQ(LoggerOf(flagged).Count(), 0);
    EXPECT_TRUE(flagged.ErrorFlag);
    EXPECT_EQ(runner->Request(flagged, true), TRunRequestResult::Started);
    EXPECT_FALSE(flagged.ErrorFlag);
    ASSERT_TRUE(runner->WaitUntilIdle(30000));

    // The required removable disk is absent.
    TTask& media = NewTask(QStringLiteral("Media"));
    media.SmartDetectUse = true;
    media.SmartDetectNoMediaNoRun = true;
    // This refusal writes one warning, unlike the two refusals above, which log nothing.
    diskPresent = false;
    EXPECT_EQ(runner->Request(media, false), TRunRequestResult::Refused);
    EXPECT_THAT(Texts(media, TLogKind::lkWarning),
                ElementsAre(QStringLiteral("Task not started - required disk not present (as per settings in "
                                           "\"Task Properties -> Media SmartDetect\")")));
    EXPECT_FALSE(media.IsRunning);
}

// An empty DestLocal makes Validate fail. The request logs start, that same error and abort,
// raises the error flag and refuses. With the flag up, a later scheduled request is refused
// without adding any record.
TEST_F(TaskRunnerTest, InvalidTaskRaisesTheErrorFlagAndAborts) {
    TTask& task = NewTask(QStringLiteral("Broken"));
    task.DestLocal.clear();
    const QString error = task.Validate();
    ASSERT_FALSE(error.isEmpty());
    EXPECT_EQ(runner->Request(task, true), TRunRequestResult::Refused);
    EXPECT_TRUE(task.ErrorFlag);
    EXPECT_FALSE(task.IsRunning);
    EXPECT_THAT(Kinds(task),
                ElementsAre(TLogKind::lkTaskStarted, TLogKind::lkError, TLogKind::lkTaskAborted));
    EXPECT_EQ(Texts(task, TLogKind::lkError).value(0), error);
    // A later scheduled run does nothing at all.
    const int records = LoggerOf(task).Count();
    EXPECT_EQ(runner->Request(task, false), TRunRequestResult::Refused);
    EXPECT_EQ(LoggerOf(task).Count(), records);
}

// The start dialog offers "CS". Answering Stop refuses the run before any copy, yet LastRun, reset
// to 0 here, is still set to the fixed clock.
TEST_F(TaskRunnerTest, StartAlertAnsweredStopEndsBeforeAnyWork) {
    TTask& task = NewTask(QStringLiteral("Asked"));
    WriteFile(Source(task) + QStringLiteral("a.txt"), "a");
    task.EventAlerts_UseDefault = false;
    AlertOf(task.EventAlerts, TAlertSet::Manual, TAlertEventKind::Start).Dialog = true;
    ui.answers[TAlertEvent::aeStart] = AlertAnswer::Stop;
    task.LastRun = 0;

    EXPECT_EQ(runner->Request(task, true), TRunRequestResult::Refused);
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0].buttons, QStringLiteral("CS"));
    EXPECT_EQ(ui.dialogs[0].message, QStringLiteral("Task started."));
    EXPECT_THAT(Kinds(task), ElementsAre(TLogKind::lkTaskStarted, TLogKind::lkTaskAborted));
    EXPECT_DOUBLE_EQ(task.LastRun, DateTime::Encode(2024, 5, 6, 12, 0, 0));
    EXPECT_FALSE(task.IsRunning);
    EXPECT_FALSE(QFile::exists(task.DestLocal + QStringLiteral("a.txt")));
}

// The finish dialog is the last one shown and offers only "O". With no scripted answer it counts
// as not shown, and the run still reaches idle.
TEST_F(TaskRunnerTest, FinishAlertAndAnsweringStopInsideTheRun) {
    TTask& task = NewTask(QStringLiteral("Alerts"));
    WriteFile(Source(task) + QStringLiteral("a.txt"), "a");
    task.EventAlerts_UseDefault = false;
    AlertOf(task.EventAlerts, TAlertSet::Manual, TAlertEventKind::Finish).Dialog = true;
    ASSERT_EQ(runner->Request(task, true), TRunRequestResult::Started);
    ASSERT_TRUE(runner->WaitUntilIdle(30000));
    ASSERT_FALSE(ui.dialogs.empty());
    EXPECT_EQ(ui.dialogs.back().event, TAlertEvent::aeFinish);
    EXPECT_EQ(ui.dialogs.back().buttons, QStringLiteral("O"));
    EXPECT_EQ(ui.dialogs.back().message, QStringLiteral("Task finished."));
}

// While the held run is suspended, a second manual request is refused with one "Already running."
// warning and leaves the worker as it was.
TEST_F(TaskRunnerTest, SecondStartOfARunningTaskIsRefused) {
    TTask& task = HeldRun(QStringLiteral("Held"));
    EXPECT_THAT(
        Texts(task, TLogKind::lkWarning),
        Contains(QStringLiteral("Starting Task in Suspended Mode! Click \"Global Suspend\" on the toolbar "
                                "to resume suspended operations.")));
    TTaskThread* worker = task.Worker;
    EXPECT_EQ(runner->Request(task, true), TRunRequestResult::Refused);
    EXPECT_EQ(Texts(task, TLogKind::lkWarning).count(QStringLiteral("Already running.")), 1);
    EXPECT_EQ(task.Worker, worker);
    EXPECT_TRUE(task.IsRunning);

    // Resuming logs one warning and lets the held run finish.
    runner->SetSuspended(task, false);
    EXPECT_THAT(Texts(task, TLogKind::lkWarning), Contains(QStringLiteral("The Task is unsuspended!")));
    ASSERT_TRUE(runner->WaitUntilIdle(30000));
    EXPECT_EQ(LoggerOf(task).Items().back().Kind, TLogKind::lkTaskFinished);
}

TEST_F(TaskRunnerTest, SuspendedRunDoesNotProceedUntilResumedAndStopEndsIt) {
    TTask& task = HeldRun(QStringLiteral("Paused"));
    EXPECT_TRUE(runner->IsSuspended(task));
    // However long the main thread serves events, a suspended run copies nothing and does not end.
    EXPECT_FALSE(runner->WaitUntilIdle(300));
    EXPECT_FALSE(QFile::exists(task.DestLocal + QStringLiteral("a.txt")));
    EXPECT_TRUE(task.IsRunning);

    runner->RequestStop(task);  // wakes the suspended worker
    ASSERT_TRUE(runner->WaitUntilIdle(30000));
    EXPECT_EQ(LoggerOf(task).Items().back().Kind, TLogKind::lkTaskAborted);
    EXPECT_THAT(Kinds(task), Not(Contains(TLogKind::lkTaskFinished)));
    ASSERT_EQ(ended.size(), 1u);
    // A run ended by a stop reports Aborted to the end hook.
    EXPECT_TRUE(ended[0].outcome.Aborted);
    EXPECT_FALSE(task.IsRunning);
}

// Resuming and then suspending writes two warnings. The repeated suspend and the global switch add
// none.
TEST_F(TaskRunnerTest, PerTaskSuspendWritesItsWarningsOnce) {
    TTask& task = HeldRun(QStringLiteral("Toggle"));
    runner->SetSuspended(task, false);
    runner->SetSuspended(task, true);
    runner->SetSuspended(task, true);  // already suspended: nothing
    EXPECT_THAT(
        Texts(task, TLogKind::lkWarning).filter(QStringLiteral("The Task is")),
        ElementsAre(QStringLiteral("The Task is unsuspended!"),
                    QStringLiteral("The Task is suspended! Click \"Suspend/Resume\" on the toolbar to "
                                   "resume Task.")));
    runner->ApplyGlobalSuspend(task, false);  // the global switch writes no record
    EXPECT_EQ(Texts(task, TLogKind::lkWarning).filter(QStringLiteral("The Task is")).size(), 2);
    ASSERT_TRUE(runner->WaitUntilIdle(30000));
}

// With one run at a time, First holds the only slot while Second and Third wait and already count
// as running. When First ends, the latest request, Third, starts next and logs "Queue OK.", and
// Second runs last.
TEST_F(TaskRunnerTest, QueueStartsTheLastRequestFirstWhenOneRunAtATime) {
    GlobalSettings().Performance.DisallowSimultaneousBackup = true;
    TTask& first = HeldRun(QStringLiteral("First"));
    TTask& second = NewTask(QStringLiteral("Second"));
    TTask& third = NewTask(QStringLiteral("Third"));
    EXPECT_EQ(runner->Request(second, false), TRunRequestResult::Queued);
    EXPECT_EQ(runner->Request(third, false), TRunRequestResult::Queued);
    EXPECT_EQ(runner->RunningCount(), 1);
    EXPECT_EQ(runner->WaitingCount(), 2);
    EXPECT_THAT(Texts(second, TLogKind::lkSummary), ElementsAre(QStringLiteral("Waiting for the queue.")));
    EXPECT_TRUE(second.IsRunning);

    runner->SetSuspended(first, false);
    ASSERT_TRUE(runner->WaitUntilIdle(30000));
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_EQ(ended[0].name, QStringLiteral("First"));
    EXPECT_EQ(ended[1].name, QStringLiteral("Third"));
    EXPECT_EQ(ended[2].name, QStringLiteral("Second"));
    EXPECT_THAT(Texts(third, TLogKind::lkSummary), Contains(QStringLiteral("Queue OK.")));
    EXPECT_EQ(LoggerOf(second).Items().back().Kind, TLogKind::lkTaskFinished);
}

TEST_F(TaskRunnerTest, QueuedRunIsSuspendedWhenItLeavesTheQueueAndSaysSoAfterQueueOk) {
    GlobalSettings().Performance.DisallowSimultaneousBackup = true;
    TTask& first = HeldRun(QStringLiteral("First"));
    TTask& second = NewTask(QStringLiteral("Second"));
    WriteFile(Source(second) + QStringLiteral("b.txt"), "b");
    GlobalSettings().Main.Suspend = true;
    ASSERT_EQ(runner->Request(second, false), TRunRequestResult::Queued);
    // Collects the second task's records about the queue or a suspended start, cut at the first
    // '!'. These texts are read raw, so the warning keeps its "WARNING: " prefix.
    const auto queueAndSuspension = [&second] {
        QStringList texts;
        for (const TLogItem& item : LoggerOf(second).Items())
            if (item.Text.contains(QLatin1String("queue"), Qt::CaseInsensitive) ||
                item.Text.contains(QLatin1String("Suspended Mode")))
                texts << item.Text.section(QLatin1Char('!'), 0, 0);
        return texts;
    };
    // A run in the queue has not started: it is not said to start suspended yet.
    EXPECT_THAT(queueAndSuspension(), ElementsAre(QStringLiteral("Waiting for the queue.")));

    runner->SetSuspended(first, false);
    // ServeUntil is used because the second run leaves the queue suspended and would never go
    // idle. It waits until First has ended and Second holds the slot.
    ASSERT_TRUE(ServeUntil([&] { return ended.size() == 1; }));
    ASSERT_TRUE(ServeUntil([&] { return runner->RunningCount() == 1; }));
    // "Queue OK." comes before the suspended-start warning: the suspension is announced only when
    // the run really starts.
    EXPECT_THAT(queueAndSuspension(),
                ElementsAre(QStringLiteral("Waiting for the queue."), QStringLiteral("Queue OK."),
                            QStringLiteral("WARNING: Starting Task in Suspended Mode")));
    EXPECT_TRUE(runner->IsSuspended(second));
    EXPECT_FALSE(QFile::exists(second.DestLocal + QStringLiteral("b.txt")));

    GlobalSettings().Main.Suspend = false;
    runner->SetSuspended(second, false);
    ASSERT_TRUE(runner->WaitUntilIdle(30000));
    EXPECT_TRUE(QFile::exists(second.DestLocal + QStringLiteral("b.txt")));
}

// Clearing the global switch and applying it to the waiting run before it leaves the queue makes
// it start without a "Suspended Mode" warning.
TEST_F(TaskRunnerTest, RunThatWaitedWhileTheGlobalSuspendWasTurnedOffStartsUnsuspended) {
    GlobalSettings().Performance.DisallowSimultaneousBackup = true;
    TTask& first = HeldRun(QStringLiteral("First"));
    TTask& second = NewTask(QStringLiteral("Second"));
    GlobalSettings().Main.Suspend = true;
    ASSERT_EQ(runner->Request(second, false), TRunRequestResult::Queued);
    GlobalSettings().Main.Suspend = false;
    runner->ApplyGlobalSuspend(second, false);
    runner->SetSuspended(first, false);
    ASSERT_TRUE(runner->WaitUntilIdle(30000));
    for (const QString& text : Texts(second, TLogKind::lkWarning))
        EXPECT_FALSE(text.contains(QLatin1String("Suspended Mode"))) << text.toStdString();
    EXPECT_EQ(LoggerOf(second).Items().back().Kind, TLogKind::lkTaskFinished);
}

// Stopping a run that is still queued aborts it at once, leaving no worker and an empty queue. The
// missing marker after idle shows its before-program never ran.
TEST_F(TaskRunnerTest, StoppingAQueuedRunEndsItWithoutStartingIt) {
    GlobalSettings().Performance.DisallowSimultaneousBackup = true;
    TTask& first = HeldRun(QStringLiteral("Running"));
    TTask& waiting = NewTask(QStringLiteral("Waiting"));
    waiting.RunPrograms_UseDefault = false;
    waiting.Before = true;
    const QString marker = home.Path() + QStringLiteral("before-ran");
    waiting.BeforeProgramName = QStringLiteral("touch \"") + marker + QLatin1Char('"');
    ASSERT_EQ(runner->Request(waiting, false), TRunRequestResult::Queued);
    runner->RequestStop(waiting);
    EXPECT_FALSE(waiting.IsRunning);
    EXPECT_EQ(waiting.Worker, nullptr);
    EXPECT_EQ(LoggerOf(waiting).Items().back().Kind, TLogKind::lkTaskAborted);
    EXPECT_EQ(runner->WaitingCount(), 0);

    runner->SetSuspended(first, false);
    ASSERT_TRUE(runner->WaitUntilIdle(30000));
    EXPECT_FALSE(QFile::exists(marker));
}

// The login as another user fails here, yet the before-program, which the run waits for, still
// creates the marker. The run then aborts with the login error and copies nothing.
TEST_F(TaskRunnerTest, RunAsAnotherUserFailsButTheBeforeStepsRun) {
    TTask& task = NewTask(QStringLiteral("Other"));
    WriteFile(Source(task) + QStringLiteral("a.txt"), "a");
    task.AuthUser = QStringLiteral("someone");
    task.Before = true;
    const QString marker = home.Path() + QStringLiteral("before ran");
    task.BeforeProgramName = QStringLiteral("touch \"") + marker + QLatin1Char('"');
    task.BeforeWaitProgram = true;
    ASSERT_EQ(runner->Request(task, true), TRunRequestResult::Started);
    ASSERT_TRUE(runner->WaitUntilIdle(30000));
    EXPECT_THAT(Texts(task, TLogKind::lkError),
                ElementsAre(QStringLiteral(
                    "Login failed! running a task as another user is not supported on this system.")));
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_FALSE(QFile::exists(task.DestLocal + QStringLiteral("a.txt")));
    EXPECT_EQ(LoggerOf(task).Items().back().Kind, TLogKind::lkTaskAborted);
    // No temporary folder was made for the failed login.
    EXPECT_FALSE(QDir(GlobalSettings().Performance.TempDirCustom).exists() &&
                 !QDir(GlobalSettings().Performance.TempDirCustom)
                      .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                      .isEmpty());
}

// Both held runs are suspended; StopAll ends both as aborted and leaves none running.
TEST_F(TaskRunnerTest, StopAllEndsEveryRun) {
    TTask& a = HeldRun(QStringLiteral("A"));
    TTask& b = HeldRun(QStringLiteral("B"));
    EXPECT_EQ(runner->RunningCount(), 2);
    runner->StopAll();
    ASSERT_TRUE(runner->WaitUntilIdle(30000));
    EXPECT_EQ(LoggerOf(a).Items().back().Kind, TLogKind::lkTaskAborted);
    EXPECT_EQ(LoggerOf(b).Items().back().Kind, TLogKind::lkTaskAborted);
    EXPECT_EQ(runner->RunningCount(), 0);
}

// With no criterion set, any disk matches. A set mount point is compared, and a trailing slash
// makes no difference. A set label overrides it and is matched case-sensitively ("backup" fails
// against "BACKUP"), and a set serial number overrides both.
TEST(SmartDetect, TheLastCriterionThatIsSetDecidesAlone) {
    TTask task;
    EXPECT_TRUE(
        SmartDetectMatch(task, QStringLiteral("/media/usb"), QStringLiteral("X"), QStringLiteral("1")));
    task.SmartDetectDriveLetter = QStringLiteral("/media/usb/");
    EXPECT_TRUE(SmartDetectMatch(task, QStringLiteral("/media/usb"), QString(), QString()));
    EXPECT_FALSE(SmartDetectMatch(task, QStringLiteral("/media/other"), QString(), QString()));
    task.SmartDetectVolumeInfo = QStringLiteral("BACKUP");
    // The label decides, whatever the mount point.
    EXPECT_TRUE(SmartDetectMatch(task, QStringLiteral("/media/other"), QStringLiteral("BACKUP"), QString()));
    EXPECT_FALSE(SmartDetectMatch(task, QStringLiteral("/media/usb"), QStringLiteral("backup"), QString()));
    task.SmartDetectSerialNumber = QStringLiteral("1A2B3C4D");
    EXPECT_TRUE(
        SmartDetectMatch(task, QStringLiteral("/x"), QStringLiteral("other"), QStringLiteral("1A2B3C4D")));
    EXPECT_FALSE(
        SmartDetectMatch(task, QStringLiteral("/media/usb"), QStringLiteral("BACKUP"), QStringLiteral("0")));
}

// workerNice starts at 100, so the check fails if the worker never assigns it. The worker's call
// returns 10, and a later call on this thread returns something else, so the worker's change did
// not reach this thread.
TEST(ThreadPriority, LoweringTheWorkerLeavesOtherThreadsAlone) {
    int workerNice = 100;
    std::thread worker([&workerNice] { workerNice = SetCurrentThreadPriority(1); });
    worker.join();
    EXPECT_EQ(workerNice, 10);
    errno = 0;
    EXPECT_NE(SetCurrentThreadPriority(3), 10);  // this thread was never lowered
}

}  // namespace
