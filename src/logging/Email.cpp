/*
 * Composes the notification e-mails of tasks and sends them through one outbox that has its own
 * thread. A task's effective settings or the task defaults become a TEmailSettings, and the
 * subject and body are built on the caller's thread. The message is then posted to the outbox,
 * which hands every outcome back to the application's thread through queued calls on a QObject
 * that lives there. A failed notification is logged as an error record of its task, guarded so
 * that this record cannot post another e-mail. It then reaches the failure observer. The test
 * e-mail uses the same settings and is sent either blocking or through the outbox.
 */
#include "logging/Email.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "logging/TaskLogger.h"
#include "logging/UserInterface.h"
#include "model/Task.h"
#include "platform/LocaleFormats.h"
#include "settings/GlobalSettings.h"
#include "settings/Language.h"

namespace {

// The task whose failure record this thread is logging: that record must not ask for another e-mail,
// or an unreachable server would be asked again and again.
thread_local const TTask* loggingFailureFor = nullptr;

// Set and called on the main thread only.
TNotificationFailureObserver failureObserver;

// This is also true when no QCoreApplication exists, so outcomes are then delivered on whatever
// thread waits or stops the outbox.
bool OnMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

// Runs inside a failed notification's done callback. Only the task's address and ID were captured,
// so the task is looked up again through the logger registry, which compares addresses only,
// before it is touched.
void LogNotificationFailure(const TTask* task, const QString& taskId) {
    // The task may have been deleted while its notification was on its way; a deleted task has no
    // logger any more, and a new task that happens to sit at the same address has another ID.
    TTaskLogger* logger = FindLogger(*task);
    if (logger == nullptr || logger->Task() != task || task->ID != taskId)
        return;
    loggingFailureFor = task;
    logger->Log(TLogKind::lkError, EmailFailureRecordText());
    // Cleared at once so that later records of the same task can send notifications again.
    loggingFailureFor = nullptr;
}

}  // namespace

// --- settings and texts -------------------------------------------------------------------------------

TSmtpServer TEmailSettings::Server() const {
    // Positional initialisation, so the order must follow the member order of TSmtpServer: server,
    // port, authentication flag, user, password.
    return {SmtpServer, SmtpServerPort, SmtpServerAuthUse, SmtpServerAuthUser, SmtpServerAuthPassword};
}

TEmailSettings TaskEmailSettings(const TTask& task) {
    const TEffectiveEmailSettings e = task.EffectiveEmailSettings();
    // Positional as well, following TEmailSettings: the five server values, then To, From and
    // Subject.
    return {e.SmtpServer,
            e.SmtpServerPort,
            e.SmtpServerAuthUse,
            e.SmtpServerAuthUser,
            e.SmtpServerAuthPassword,
            e.To,
            e.From,
            e.Subject};
}

TEmailSettings DefaultEmailSettings() {
    return EmailSettingsOf(GlobalSettings().TasksDefaults);
}

// SetEmailSettings below is its inverse, so a round trip through both functions leaves the
// defaults unchanged.
TEmailSettings EmailSettingsOf(const TTasksDefaults& d) {
    return {d.EmailSmtpServer,
            d.EmailSmtpServerPort,
            d.EmailSmtpServerAuthUse,
            d.EmailSmtpServerAuthUser,
            d.EmailSmtpServerAuthPassword,
            d.EmailTo,
            d.EmailFrom,
            d.EmailSubject};
}

void SetEmailSettings(TTasksDefaults& d, const TEmailSettings& settings) {
    d.EmailSmtpServer = settings.SmtpServer;
    d.EmailSmtpServerPort = settings.SmtpServerPort;
    d.EmailSmtpServerAuthUse = settings.SmtpServerAuthUse;
    d.EmailSmtpServerAuthUser = settings.SmtpServerAuthUser;
    d.EmailSmtpServerAuthPassword = settings.SmtpServerAuthPassword;
    d.EmailTo = settings.To;
    d.EmailFrom = settings.From;
    d.EmailSubject = settings.Subject;
}

QString AlertEmailCaption(TLogKind kind) {
    switch (kind) {
        case TLogKind::lkTaskStarted:
            return Translate(QStringLiteral("Task Startup"), QStringLiteral("strAlerterStartup"));
        case TLogKind::lkTaskFinished:
            return Translate(QStringLiteral("Task Finished"), QStringLiteral("strAlerterFinish"));
        case TLogKind::lkTaskAborted:
            return Translate(QStringLiteral("Task Aborted"), QStringLiteral("strAlerterAbort"));
        case TLogKind::lkFile:
            return Translate(QStringLiteral("File/Folder Operation"),
                             QStringLiteral("strAlerterFileOrFolder"));
        case TLogKind::lkWarning:
            return Translate(QStringLiteral("Warning"), QStringLiteral("strAlerterWarning"));
        case TLogKind::lkError:
            return Translate(QStringLiteral("Error"), QStringLiteral("strAlerterError"));
        default:
            return QString();
    }
}

// For example, subject "Nightly" with lkError gives "Nightly (Error)". A kind without a caption,
// such as lkSummary, gives "Nightly ()".
QString AlertEmailSubject(const QString& subject, TLogKind kind) {
    return subject + QStringLiteral(" (") + AlertEmailCaption(kind) + QLatin1Char(')');
}

QString AlertEmailBody(const TTask& task, TLogKind kind, const QString& recordText, bool sendLog) {
    // The time is taken when the message is composed, not when the outbox gets to send it.
    const TDateTime now = DateTime::Now();
    // The name is one line of the body, whatever it holds, escaped as in the log; the record texts are
    // escaped already.
    QString body = QStringLiteral("Task name: ") + EscapeLogText(task.Name) + QLatin1Char('\n');
    body += LocaleFormats::FormatShortDate(now) + QLatin1Char(' ') + LocaleFormats::FormatLongTime(now) +
            QStringLiteral(": ") + recordText + QLatin1Char('\n');
    // Silent mode is checked before StartedManually, so a manual start in silent mode is reported
    // as silent.
    if (kind == TLogKind::lkTaskStarted) {
        if (UserInterface().IsSilentMode())
            body += QStringLiteral("The Task started in Silent mode.\n");
        else if (task.StartedManually)
            body += QStringLiteral("The Task started Manually.\n");
        else
            body += QStringLiteral("The Task started by Schedule.\n");
    }
    if (sendLog && (kind == TLogKind::lkTaskFinished || kind == TLogKind::lkTaskAborted)) {
        body += QStringLiteral("\n\nDetailed backup log: \n");
        // The records come from the task's in-memory logger, starting at its run start index.
        // Without a logger, only the heading is appended.
        if (const TTaskLogger* logger = FindLogger(task)) {
            for (const QString& line : logger->CurrentRunItemTexts())
                body += line + QLatin1Char('\n');
        }
    }
    return body;
}

QString EmailFailureRecordText() {
    return QStringLiteral("Can't send email notification.");
}

// Blocks the calling thread and bypasses the outbox queue and its thread; only the outbox's
// current options are borrowed. Note the argument order: password comes before user, unlike
// TSmtpServer.
TSmtpResult SendEmail(const QString& to, const QString& from, const QString& subject, const QString& password,
                      const QString& user, bool authenticate, const QString& server, int port,
                      const QString& body) {
    return SendSmtpMessage({server, port, authenticate, user, password}, {from, to, subject, body},
                           EmailOutbox().Options());
}

// --- outbox -------------------------------------------------------------------------------------------

struct TEmailOutbox::TImpl {
    // One queued sending; Done may be empty.
    struct TJob {
        TSmtpServer Server;
        TMailMessage Message;
        TDone Done;
    };

    // Guards jobs, sending, stopping, options, maxQueued, outcomes and mainContext; cancel alone
    // is atomic instead.
    mutable std::mutex mutex;
    std::condition_variable wake;  // the sending thread waits for work
    std::condition_variable idle;  // WaitUntilIdle waits for an empty queue
    std::deque<TJob> jobs;
    // True while Run holds a job that has left the queue, so Pending and WaitUntilIdle still count
    // it.
    bool sending = false;
    bool stopping = false;
    std::thread thread;
    // Reached by SendSmtpMessage through the Cancel pointer of the options. Stop and the
    // destructor set it to cut a send in progress short.
    std::atomic<bool> cancel{false};
    TSmtpOptions options;
    int maxQueued = kDefaultMaxQueued;
    std::vector<std::pair<TDone, TSmtpResult>> outcomes;  // waiting for the main thread
    // Created lazily by Post; it is the target of the queued DeliverOutcomes calls.
    std::unique_ptr<QObject> mainContext;                 // lives in the main thread

    void Run(TEmailOutbox* owner);
    void Deliver(TEmailOutbox* owner, TDone done, const TSmtpResult& result);
};

void TEmailOutbox::TImpl::Run(TEmailOutbox* owner) {
    for (;;) {
        TJob job;
        TSmtpOptions current;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (stopping)
                return;
            job = std::move(jobs.front());
            jobs.pop_front();
            sending = true;
            // Copied under the lock, so SetOptions takes effect from the next message on, never
            // for the one being sent.
            current = options;
        }
        current.Cancel = &cancel;
        const TSmtpResult result = SendSmtpMessage(job.Server, job.Message, current);
        // Deliver runs before sending is cleared. When WaitUntilIdle sees idle, the outcome has
        // therefore already been run or queued in outcomes, where its own DeliverOutcomes call
        // finds it.
        Deliver(owner, std::move(job.Done), result);
        {
            std::lock_guard lock(mutex);
            sending = false;
        }
        idle.notify_all();
    }
}

void TEmailOutbox::TImpl::Deliver(TEmailOutbox* owner, TDone done, const TSmtpResult& result) {
    if (!done)
        return;
    QObject* context = nullptr;
    {
        std::lock_guard lock(mutex);
        context = mainContext.get();
        // The outcome is queued under the same lock as the context read, so DeliverOutcomes cannot
        // swap the list between the two steps.
        if (context != nullptr)
            outcomes.emplace_back(std::move(done), result);
    }
    if (context == nullptr) {
        // No application object: nothing to hand over to, the outcome is handled here.
        done(result);
        return;
    }
    // Never a blocking hand-over: the main thread may itself be waiting for this outbox at exit.
    QMetaObject::invokeMethod(
        context, [owner] { owner->DeliverOutcomes(); }, Qt::QueuedConnection);
}

TEmailOutbox::TEmailOutbox() : impl_(new TImpl) {}

// Works like Stop without waiting. Outcomes still in the outcomes list are destroyed with impl_,
// and their callbacks are never run.
TEmailOutbox::~TEmailOutbox() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        impl_->jobs.clear();
    }
    impl_->cancel.store(true);
    impl_->wake.notify_all();
    if (impl_->thread.joinable())
        impl_->thread.join();
    delete impl_;
}

void TEmailOutbox::Post(const TSmtpServer& server, const TMailMessage& message, TDone done) {
    // Set up on the caller's thread, not on the sending thread: a library set up from a worker keeps
    // that worker's state, and its set-up is not safe beside other threads.
    InitCurlOnce();
    bool full = false;
    {
        std::lock_guard lock(impl_->mutex);
        // The QObject is moved to the application thread, so queued calls run there even when the
        // first Post came from a worker thread.
        if (impl_->mainContext == nullptr) {
            if (QCoreApplication* app = QCoreApplication::instance()) {
                impl_->mainContext = std::make_unique<QObject>();
                if (impl_->mainContext->thread() != app->thread())
                    impl_->mainContext->moveToThread(app->thread());
            }
        }
        // Only waiting jobs count, not the one being sent. With the default of 200, that means 200
        // queued plus one in flight.
        if (static_cast<int>(impl_->jobs.size()) >= impl_->maxQueued) {
            full = true;
        } else {
            // Not joinable at first use or after Stop has joined the thread. Stop left stopping
            // and cancel set, so both are reset first.
            if (!impl_->thread.joinable()) {
                impl_->stopping = false;
                impl_->cancel.store(false);
                impl_->thread = std::thread([this] { impl_->Run(this); });
            }
            impl_->jobs.push_back({server, message, std::move(done)});
        }
    }
    if (full) {
        // A server that cannot keep up must not make the queue grow without bound; the message is lost
        // like one the server refused.
        if (done)
            done({false, QStringLiteral("too many e-mails are waiting to be sent")});
        return;
    }
    impl_->wake.notify_one();
}

bool TEmailOutbox::WaitUntilIdle(std::chrono::milliseconds limit) {
    bool done = false;
    {
        std::unique_lock lock(impl_->mutex);
        done = impl_->idle.wait_for(lock, limit, [this] { return impl_->jobs.empty() && !impl_->sending; });
    }
    // Away from the main thread, outcomes stay queued for the pending invocation instead of
    // running on the wrong thread.
    if (OnMainThread())
        DeliverOutcomes();
    return done;
}

bool TEmailOutbox::Stop(std::chrono::milliseconds limit) {
    const bool drained = WaitUntilIdle(limit);
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        // Whatever is still queued after the limit passed is dropped without its callback running.
        impl_->jobs.clear();
    }
    // Cuts the send in progress short. Run still delivers its outcome before it checks stopping
    // again.
    impl_->cancel.store(true);
    impl_->wake.notify_all();
    if (impl_->thread.joinable())
        impl_->thread.join();
    if (OnMainThread())
        DeliverOutcomes();
    return drained;
}

int TEmailOutbox::Pending() const {
    std::lock_guard lock(impl_->mutex);
    // For example, three waiting while one is being sent gives 4.
    return static_cast<int>(impl_->jobs.size()) + (impl_->sending ? 1 : 0);
}

void TEmailOutbox::SetOptions(const TSmtpOptions& options) {
    std::lock_guard lock(impl_->mutex);
    impl_->options = options;
}

TSmtpOptions TEmailOutbox::Options() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->options;
}

void TEmailOutbox::SetMaxQueued(int count) {
    std::lock_guard lock(impl_->mutex);
    // A count of 0 or -5 becomes 1. Lowering the limit keeps what is already queued and refuses
    // new posts until the queue shrinks.
    impl_->maxQueued = std::max(1, count);
}

void TEmailOutbox::DeliverOutcomes() {
    std::vector<std::pair<TDone, TSmtpResult>> ready;
    {
        std::lock_guard lock(impl_->mutex);
        // The callbacks run outside the lock, so a done may post again without deadlocking.
        ready.swap(impl_->outcomes);
    }
    for (auto& [done, result] : ready)
        done(result);
}

TEmailOutbox& EmailOutbox() {
    // Built on first use; its destructor stops the thread at program exit.
    static TEmailOutbox outbox;
    return outbox;
}

// --- notifier -----------------------------------------------------------------------------------------

void TQueuedEmailNotifier::SendNotification(const TTask& task, TLogKind kind, const QString& recordText,
                                            bool sendLog, const QString& address) {
    // True only while LogNotificationFailure logs this task's error record on this thread.
    if (loggingFailureFor == &task)
        return;
    const TEmailSettings settings = TaskEmailSettings(task);
    const TMailMessage message{settings.From, address, AlertEmailSubject(settings.Subject, kind),
                               AlertEmailBody(task, kind, recordText, sendLog)};
    // The address and ID are kept rather than a reference, because the task may be deleted before
    // the callback runs.
    const TTask* taskPointer = &task;
    const QString taskId = task.ID;
    EmailOutbox().Post(settings.Server(), message, [taskPointer, taskId](const TSmtpResult& result) {
        if (result.Success)
            return;
        LogNotificationFailure(taskPointer, taskId);
        // Runs after the error record was written, which is why the header says that record comes
        // first.
        if (failureObserver)
            failureObserver(taskId, result.ErrorText);
    });
}

namespace {
TQueuedEmailNotifier programNotifier;
}

void InstallEmailNotifier() {
    SetEmailNotifier(&programNotifier);
}

bool UninstallEmailNotifier(std::chrono::milliseconds limit) {
    // Removes the notifier only while it is still this one, and stops the outbox in either case.
    // The result tells whether the queue drained within limit.
    if (EmailNotifier() == &programNotifier)
        SetEmailNotifier(nullptr);
    return EmailOutbox().Stop(limit);
}

bool WaitForEmails(std::chrono::milliseconds limit) {
    return EmailOutbox().WaitUntilIdle(limit);
}

void SetNotificationFailureObserver(TNotificationFailureObserver observer) {
    failureObserver = std::move(observer);
}

// --- test e-mail --------------------------------------------------------------------------------------

QString TTestEmailResult::Caption() const {
    return Success ? Translate(QStringLiteral("Information"), QStringLiteral("strInformation"))
                   : Translate(QStringLiteral("Error"), QStringLiteral("strError"));
}

QString TTestEmailResult::Message() const {
    return Success ? Translate(QStringLiteral("It seems that email was successfully sent. Please check your "
                                              "mailbox using your foworite email client to !"),
                               QStringLiteral("strEmailCheckMailbox"))
                   : Translate(QStringLiteral("Email can't be sent!"), QStringLiteral("strEmailCantSend"));
}

QString TestEmailBody() {
    return Translate(QStringLiteral("If you see this text in your email client - \nthe test message from "
                                    "Tarnovex delivered successfully!"),
                     QStringLiteral("strEmailTest"));
}

TTestEmailResult SendTestEmail(const TEmailSettings& settings) {
    // The subject is used as given, without an event suffix, and the call blocks the caller for
    // the whole attempt.
    const TSmtpResult result =
        SendEmail(settings.To, settings.From, settings.Subject, settings.SmtpServerAuthPassword,
                  settings.SmtpServerAuthUser, settings.SmtpServerAuthUse, settings.SmtpServer,
                  settings.SmtpServerPort, TestEmailBody());
    return {result.Success, result.ErrorText};
}

void SendTestEmailAsync(const TEmailSettings& settings, std::function<void(const TTestEmailResult&)> done) {
    EmailOutbox().Post(settings.Server(), {settings.From, settings.To, settings.Subject, TestEmailBody()},
                       [done = std::move(done)](const TSmtpResult& result) {
                           if (done)
                               done({result.Success, result.ErrorText});
                       });
}
