#include "cli/RunCommand.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <vector>

#include "cli/CliSupport.h"
#include "engine/Services.h"
#include "engine/TaskRunner.h"
#include "logging/Email.h"
#include "logging/TaskLogger.h"
#include "logging/UserInterface.h"
#include "model/MainData.h"
#include "model/Task.h"
#include "platform/Signals.h"
#include "settings/GlobalSettings.h"

using namespace Cli;

const char* const kRunHelp =
    "Usage: tarnovex-cli run [--silent] [--quiet] TASK [TASK ...]\n\n"
    "Runs the tasks in this process, as scheduled runs, and waits until every run has ended and its\n"
    "notification e-mails have been sent or have failed (each within the e-mail time-outs). Each log\n"
    "record is printed as the task's log file gets it, the failed notifications included (--quiet\n"
    "prints only the outcome of each run). --silent uses the tasks' alerts of the silent mode. Tasks run\n"
    "at the same time unless the preferences allow one run at a time. Ctrl+C (SIGINT) or SIGTERM stops\n"
    "the runs; they end as aborted. The last-run time of every run is stored.\n"
    "Exit status: 0 every run finished without error or warning records, 1 a run was refused, aborted\n"
    "or logged errors, 2 bad arguments or an unknown task, 3 the runs finished but logged warnings\n"
    "(a source folder that could not be read, for example) or a notification e-mail could not be sent.\n";

namespace {

QString OutcomeText(const TRunOutcome& outcome) {
    return QStringLiteral("%1 (%2 errors, %3 warnings)")
        .arg(outcome.Aborted ? QStringLiteral("aborted") : QStringLiteral("finished"))
        .arg(outcome.Errors)
        .arg(outcome.Warnings);
}

QString NotSentText(int count) {
    return count == 1 ? QStringLiteral("1 notification e-mail could not be sent")
                      : QStringLiteral("%1 notification e-mails could not be sent").arg(count);
}

struct TEndedRun {
    TTask* task = nullptr;
    TRunOutcome outcome;
};

// Waits for the notifications still on their way (the finish e-mail is posted by the end handler, so
// some always are), serving events meanwhile: their outcomes are logged on this thread, and Ctrl+C must
// still be heard. Each message is bounded by the e-mail time-outs, so the wait is too. Returns the
// number of messages that were still waiting when the wait ended (given up by a stop, or too slow).
int WaitForNotifications(const bool& stopping) {
    const int pending = EmailOutbox().Pending();
    if (pending == 0) {
        WaitForEmails(std::chrono::milliseconds(0));  // outcomes that already wait for this thread
        return 0;
    }
    const qint64 perMessage = qint64(EmailOutbox().Options().TotalTimeoutMs) + 2000;
    const QDeadlineTimer deadline(pending * perMessage);
    while (!stopping && !deadline.hasExpired() && EmailOutbox().Pending() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        WaitForEmails(std::chrono::milliseconds(100));
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    WaitForEmails(std::chrono::milliseconds(0));
    return EmailOutbox().Pending();
}

}  // namespace

int CmdRun(const QStringList& args) {
    bool quiet = false;
    bool silent = false;
    QStringList names;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--quiet"))
            quiet = true;
        else if (arg == QLatin1String("--silent"))
            silent = true;
        else if (arg.startsWith(QLatin1String("--"))) {
            Err(QStringLiteral("unknown option %1").arg(arg));
            return kExitUsage;
        } else
            names << arg;
    }
    if (names.isEmpty()) {
        Err(QStringLiteral("name at least one task to run"));
        return kExitUsage;
    }

    RegisterRunServices();
    LoadGlobalSettings();
    TMainData data;
    data.LoadAll();
    std::vector<TTask*> wanted;
    for (const QString& name : names) {
        TTask* task = ResolveTask(data, name);
        if (task == nullptr)
            return kExitUsage;
        if (std::find(wanted.begin(), wanted.end(), task) == wanted.end())
            wanted.push_back(task);
    }

    UserInterface().SetSilentMode(silent);
    SetLogObserver([quiet](const TTask& task, TLogKind, const QString& recordText, TDateTime time) {
        if (!quiet)
            Out(task.Name + QStringLiteral(" - ") + LogLineTimestamp(time) + QStringLiteral(": ") +
                recordText);
    });
    // A notification that failed leaves an error record in the task's log, but the run's own counts
    // cannot hold it: it may arrive after the run's end. It is counted here, and its reason, which the
    // record does not give, goes to standard error.
    QHash<QString, int> notSent;
    int notSentTotal = 0;
    SetNotificationFailureObserver([&](const QString& taskId, const QString& reason) {
        ++notSent[taskId];
        ++notSentTotal;
        const TTask* task = data.FindTask(taskId);
        Err(QStringLiteral("%1: a notification e-mail could not be sent: %2")
                .arg(task ? task->Name : taskId, reason));
    });

    TTaskRunner runner;
    data.RunControl = &runner;
    bool allWell = true;
    bool warned = false;
    std::vector<TEndedRun> ended;
    runner.RunEnded = [&](TTask& task, const TRunOutcome& outcome) {
        TMainData::SaveLastRun(task);
        if (outcome.Aborted || outcome.Errors > 0)
            allWell = false;
        if (outcome.Warnings > 0)
            warned = true;
        ended.push_back({&task, outcome});
    };

    bool stopping = false;
    TSignalWatcher signalWatch({SIGINT, SIGTERM}, [&](int) {
        if (stopping)
            return;
        stopping = true;
        Err(QStringLiteral("stopping the runs"));
        runner.StopAll();
    });

    for (TTask* task : wanted) {
        const TRunRequestResult result = runner.Request(*task, false);
        if (result == TRunRequestResult::Refused) {
            allWell = false;
            TMainData::SaveLastRun(*task);  // a refusal may have set it (start alert answered Stop)
            Out(task->Name + QStringLiteral(": not started"));
        }
    }
    runner.WaitUntilIdle();
    const int givenUp = WaitForNotifications(stopping);
    if (givenUp > 0) {
        Err(givenUp == 1
                ? QStringLiteral("1 notification e-mail was given up before it was sent")
                : QStringLiteral("%1 notification e-mails were given up before they were sent").arg(givenUp));
        // At once: the one being sent is cancelled (and counted below as not sent), the others dropped.
        UninstallEmailNotifier(std::chrono::milliseconds(0));
    }

    // The outcome of each run comes after its last record, the failed notifications counted in.
    const bool notificationsFailed = notSentTotal > 0 || givenUp > 0;
    for (const TEndedRun& run : ended) {
        const int failed = notSent.take(run.task->ID);
        Out(run.task->Name + QStringLiteral(": ") + OutcomeText(run.outcome) +
            (failed > 0 ? QStringLiteral("; ") + NotSentText(failed) : QString()));
    }
    for (auto it = notSent.cbegin(); it != notSent.cend(); ++it) {
        const TTask* task = data.FindTask(it.key());
        Out((task ? task->Name : it.key()) + QStringLiteral(": ") + NotSentText(it.value()));
    }

    ShutdownRunServices();
    SetNotificationFailureObserver({});
    SetLogObserver({});
    data.RunControl = nullptr;
    if (!allWell)
        return kExitFailed;
    return warned || notificationsFailed ? kExitWarnings : kExitOk;
}
