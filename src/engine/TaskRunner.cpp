/*
 * Starts, queues, suspends and stops the runs of tasks, all on the main thread. Request puts a
 * task through its checks (already running, required medium, error flag, hardware profile, start
 * alert, validation) and makes a worker thread, which it either starts or puts in waiting_ when
 * simultaneous runs are disallowed and one is running. Each worker's finished signal comes back to
 * this thread, where OnThreadFinished lowers running_, EndRun records the outcome, clears the
 * task's running state and deletes the thread, and StartFromQueue lets waiting runs go. active_
 * holds every thread made and not yet ended, waiting_ those not yet started, and running_ counts
 * the started ones.
 */
#include "engine/TaskRunner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#include "engine/TaskThread.h"
#include "logging/Alerts.h"
#include "logging/TaskLogger.h"
#include "logging/UserInterface.h"
#include "model/Task.h"
#include "platform/DateTime.h"
#include "platform/Drives.h"
#include "platform/Volumes.h"
#include "settings/FormatText.h"
#include "settings/GlobalSettings.h"
#include "settings/Language.h"

namespace {

QString Text(const char* english, const char* key, std::initializer_list<QString> args = {}) {
    return FormatText(Translate(QString::fromUtf8(english), QString::fromUtf8(key)), args);
}

// At least one character is kept, so "/" stays "/" while "/mnt/usb//" becomes "/mnt/usb".
QString WithoutTrailingSlash(const QString& path) {
    QString result = path;
    while (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

// Entries are trimmed but entry is not: "Dock, Undock" holds "Undock".
bool InCommaList(const QString& list, const QString& entry) {
    const QStringList entries = list.split(QLatin1Char(','));
    return std::any_of(entries.begin(), entries.end(),
                       [&entry](const QString& e) { return e.trimmed() == entry; });
}

}  // namespace

// Each criterion that is set replaces the result, so a serial decides alone, else a label, else
// the drive; all empty matches any drive. Drives are compared without trailing slashes, so
// "/mnt/usb/" equals "/mnt/usb".
bool MediaCriteriaMatch(const QString& wantDrive, const QString& wantLabel, const QString& wantSerial,
                        const QString& drive, const QString& label, const QString& serial) {
    bool match = wantDrive.isEmpty() || WithoutTrailingSlash(wantDrive) == WithoutTrailingSlash(drive);
    if (!wantLabel.isEmpty())
        match = wantLabel == label;
    if (!wantSerial.isEmpty())
        match = wantSerial == serial;
    return match;
}

bool SmartDetectMatch(const TTask& task, const QString& drive, const QString& label, const QString& serial) {
    return MediaCriteriaMatch(task.SmartDetectDriveLetter, task.SmartDetectVolumeInfo,
                              task.SmartDetectSerialNumber, drive, label, serial);
}

// Reads the label and serial of each listed drive and is true at the first that matches; an empty
// drive list gives false.
bool RequiredDiskPresent(const TTask& task) {
    TSystemVolumeInfo volumes;
    const QStringList drives = Drives::DriveList();
    return std::any_of(drives.begin(), drives.end(), [&](const QString& drive) {
        TVolumeInfo info;
        volumes.Read(drive, info);
        return SmartDetectMatch(task, drive, info.label, info.serial);
    });
}

// With the default profile always empty, the hardware skip list never holds a scheduled run back
// until HardwareProfile is replaced.
TTaskRunner::TTaskRunner(QObject* parent)
    : QObject(parent), HardwareProfile([] { return QString(); }), DiskPresent(RequiredDiskPresent) {}

// Queued runs end at once; started ones are waited for in an event loop so that their end handlers
// run before the runner goes.
TTaskRunner::~TTaskRunner() {
    StopAll();
    WaitUntilIdle();
}

void TTaskRunner::Log(TTask& task, TLogKind kind, const QString& text) {
    LoggerOf(task).Log(kind, text);
}

TRunRequestResult TTaskRunner::Request(TTask& task, bool manual) {
    // Worker is set for a queued run too, so a run waiting in the queue also refuses a second
    // request.
    if (task.IsRunning || task.Worker != nullptr) {
        Log(task, TLogKind::lkWarning, Text("Already running.", "strTaskAlreadyRunning"));
        return TRunRequestResult::Refused;
    }
    // An unset DiskPresent counts as the disk being absent.
    if (task.SmartDetectUse && task.SmartDetectNoMediaNoRun && !(DiskPresent && DiskPresent(task))) {
        Log(task, TLogKind::lkWarning,
            Text("Task not started - required disk not present (as per settings in \"Task Properties -> "
                 "Media SmartDetect\")",
                 "strTaskRequiredDiskAbsent"));
        return TRunRequestResult::Refused;
    }
    task.StartedManually = manual;
    task.Worker = nullptr;
    // Because a manual run clears the flag first, the check below refuses only scheduled runs of a
    // task whose error flag stands.
    if (manual)
        task.ClearErrorFlag();
    if (task.ErrorFlag)
        return TRunRequestResult::Refused;
    if (!manual) {
        const QString profile = HardwareProfile ? HardwareProfile() : QString();
        // Only scheduled runs are skipped by profile; LastRun is set as though the run happened.
        if (!profile.isEmpty() && InCommaList(task.EffectiveHardwareSkipList(), profile)) {
            task.LastRun = DateTime::Now();
            Log(task, TLogKind::lkWarning,
                Text("Skipping scheduled Task run because current hardware profile is \"%s\"!",
                     "strBackupHardwareSkip", {profile}));
            UserInterface().RefreshTasks();
            return TRunRequestResult::Refused;
        }
    }
    task.ClearPathCaches();
    // The validation error is kept and acted on only after the start alert, so the alert is shown
    // even for a task that then fails.
    const QString error = task.Validate();
    if (task.EditLock)
        return TRunRequestResult::Refused;

    task.IsRunning = true;
    Log(task, TLogKind::lkTaskStarted, QString());
    const int answer =
        ShowAlert(task, TAlertEvent::aeStart, Text("Task started.", "strTaskStartup"), QStringLiteral("CS"));
    if (answer == AlertAnswer::Stop) {
        task.IsRunning = false;
        task.LastRun = DateTime::Now();
        Log(task, TLogKind::lkTaskAborted, QString());
        UserInterface().RefreshTasks();
        return TRunRequestResult::Refused;
    }
    // Raising the error flag makes later scheduled requests refused at the flag check until a
    // manual run clears it.
    if (!error.isEmpty()) {
        task.IsRunning = false;
        task.RaiseErrorFlag(DateTime::Now());
        Log(task, TLogKind::lkError, error);
        Log(task, TLogKind::lkTaskAborted, QString());
        ShowAlert(task, TAlertEvent::aeError, error, QStringLiteral("S"));
        UserInterface().RefreshTasks();
        return TRunRequestResult::Refused;
    }

    task.LastRun = DateTime::Now();
    UserInterface().RefreshTasks();
    // Made but not started: Start or StartFromQueue starts it.
    auto* thread = new TTaskThread(task);
    // Read for every run: another process may have run the task since this one loaded it.
    thread->Job().ReachedRoots = TMainData::LoadReachedRoots(task);
    task.Worker = thread;
    active_.push_back(thread);
    // The end handler runs on this (the main) thread once the worker's body has returned.
    connect(
        thread, &QThread::finished, this, [this, thread] { OnThreadFinished(thread); }, Qt::QueuedConnection);

    TRunRequestResult result = TRunRequestResult::Started;
    // The queue is used only while another run is started; otherwise the run starts at once.
    if (GlobalSettings().Performance.DisallowSimultaneousBackup && running_ > 0) {
        Log(task, TLogKind::lkSummary, Text("Waiting for the queue.", "strBackupQueueWaiting"));
        waiting_.push_back(thread);
        result = TRunRequestResult::Queued;
    } else {
        Start(thread);
    }
    UserInterface().RefreshTasks();
    return result;
}

void TTaskRunner::Start(TTaskThread* thread) {
    // The global suspension is looked at when the run leaves the queue, as the thread is made only then:
    // its warning follows "Queue OK.", and a suspension switched off meanwhile does not hold the run.
    if (GlobalSettings().Main.Suspend) {
        auto& task = const_cast<TTask&>(thread->Task());
        thread->SetSuspended(true);
        task.Suspended = true;
        Log(task, TLogKind::lkWarning,
            Text("Starting Task in Suspended Mode! Click \"Global Suspend\" on the toolbar to resume "
                 "suspended operations.",
                 "strTaskStartSuspended"));
    }
    // Counted before start so the decrement in OnThreadFinished always pairs with it.
    ++running_;
    thread->start();
}

void TTaskRunner::StartFromQueue() {
    // With the setting switched off meanwhile, every waiting run may go; otherwise the one requested
    // last goes once nothing runs.
    while (!waiting_.empty() && (running_ == 0 || !GlobalSettings().Performance.DisallowSimultaneousBackup)) {
        TTaskThread* thread = waiting_.back();
        waiting_.pop_back();
        Log(const_cast<TTask&>(thread->Task()), TLogKind::lkSummary, Text("Queue OK.", "strBackupQueueOK"));
        Start(thread);
    }
}

void TTaskRunner::OnThreadFinished(TTaskThread* thread) {
    // Lowered before StartFromQueue so that the slot this run held is seen as free.
    --running_;
    EndRun(thread);
    StartFromQueue();
}

void TTaskRunner::EndRun(TTaskThread* thread) {
    auto& task = const_cast<TTask&>(thread->Task());
    // Taken before the thread is deleted, as is the outcome handed to RunEnded afterwards.
    const bool aborted = thread->StopFlag();
    TRunOutcome outcome{aborted, thread->ErrorCount(), thread->WarningCount()};
    if (aborted) {
        Log(task, TLogKind::lkTaskAborted, QString());
    } else {
        Log(task, TLogKind::lkTaskFinished, QString());
        ShowAlert(task, TAlertEvent::aeFinish, Text("Task finished.", "strTaskFinish"), QStringLiteral("O"));
    }
    // Saved only when the run changed them, so a run that reached nothing new leaves the stored
    // record alone.
    if (thread->Job().ReachedRootsChanged)
        TMainData::SaveReachedRoots(task, thread->Job().ReachedRoots);
    task.IsRunning = false;
    task.Suspended = false;
    task.Worker = nullptr;
    // Removed from active_ before deletion; a queued run ended by RequestStop comes here without
    // ever having been started or counted in running_.
    active_.erase(std::remove(active_.begin(), active_.end(), thread), active_.end());
    delete thread;
    UserInterface().RefreshTasks();
    if (RunEnded)
        RunEnded(task, outcome);
}

void TTaskRunner::RequestStop(TTask& task) {
    auto* thread = task.Worker;
    if (!task.IsRunning || thread == nullptr)
        return;
    // A started run only gets the flag here; it ends later through its finished signal.
    thread->RequestStop();
    // A run still waiting in the queue has done nothing yet: it ends here instead of starting later
    // only to stop at once (it would still dial and run its before-program).
    const auto queued = std::find(waiting_.begin(), waiting_.end(), thread);
    if (queued != waiting_.end()) {
        waiting_.erase(queued);
        EndRun(thread);
    }
}

void TTaskRunner::SetSuspended(TTask& task, bool suspended) {
    auto* thread = task.Worker;
    if (!task.IsRunning || thread == nullptr)
        return;
    // An unchanged state returns early, so a repeated request logs nothing and leaves the task as
    // it is.
    if (!thread->SetSuspended(suspended))
        return;
    task.Suspended = suspended;
    if (suspended)
        Log(task, TLogKind::lkWarning,
            Text("The Task is suspended! Click \"Suspend/Resume\" on the toolbar to resume Task.",
                 "strTaskSuspended"));
    else
        Log(task, TLogKind::lkWarning, Text("The Task is unsuspended!", "strTaskUnsuspended"));
    UserInterface().RefreshTasks();
}

bool TTaskRunner::IsSuspended(const TTask& task) const {
    return task.Worker != nullptr && task.Worker->IsSuspended();
}

// Unlike SetSuspended, this writes no log and no refresh, and sets the state even when it is
// unchanged.
void TTaskRunner::ApplyGlobalSuspend(TTask& task, bool suspended) {
    auto* thread = task.Worker;
    if (!task.IsRunning || thread == nullptr)
        return;
    thread->SetSuspended(suspended);
    task.Suspended = suspended;
}

void TTaskRunner::StopAll() {
    // A copy, since RequestStop ends queued runs and so erases them from active_ while this loops.
    const std::vector<TTaskThread*> threads = active_;
    for (TTaskThread* thread : threads)
        RequestStop(const_cast<TTask&>(thread->Task()));
}

bool TTaskRunner::WaitUntilIdle(int timeoutMs) {
    // A negative timeout waits without end; the result is false only when the deadline passes
    // first, and true at once when already idle.
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    // The workers' hand-overs and the end handlers arrive as events of this thread; the timer wakes the
    // wait now and then so that the deadline is seen.
    QTimer tick;
    tick.start(50);
    while (!Idle()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}
