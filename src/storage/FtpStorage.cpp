/*
 * Carries out the server side of a backup, move or two-way synchronisation over FTP, FTPS or SFTP
 * on top of TFtpClient, and leaves source-side work to TLocalStorage. Each client operation is
 * wrapped in Call, which runs ConnectionLoop again after a lost connection and drops the cached
 * listing. The storage keeps the listing of one folder in listing_, keyed by name, for
 * currentFolder_. Remember and Forget keep it in step with its own changes, so RemoteEntry answers
 * most existence and size questions without asking the server. Uploads go to a temporary name and
 * are renamed into place; versions, obsolete and conflict copies are made by renames into folders
 * chosen by TRemoteCopyRule. Synchronisation weighs listing times and sizes against index records
 * before copying either way.
 */
#include "storage/FtpStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <vector>

#include "model/Task.h"
#include "model/TaskPaths.h"
#include "packing/Launcher.h"
#include "platform/FileSystem.h"
#include "settings/FormatText.h"
#include "settings/Language.h"
#include "storage/FileUtils.h"

namespace {

// While a copy name is taken, the clock is read again after this pause until the stamp moves on.
constexpr int kNameWaitMs = 100;
// Tags handed to VersionCopyName and StripVersionStamp: each kind of kept copy carries its own
// tag, so a quota count for versions never includes obsolete or conflict copies of the same file.
const QString kVersionTag = QStringLiteral("Version");
const QString kObsoleteTag = QStringLiteral("Obsolete");
const QString kConflictTag = QStringLiteral("Conflict");
// TFtpEntry::Modified of a file whose time was asked for and not given.
constexpr qint64 kTimeNotGiven = -2;
// Put in place of passwords in logged protocol lines; its length is fixed, so the log does not
// show how long a password is.
const QString kMask = QStringLiteral("************");

// Translates the English text under the given key and then fills in the %s and %d placeholders;
// Plain below does the same without translation.
QString Text(const char* english, const char* key, std::initializer_list<QString> args) {
    return FormatText(Translate(QString::fromUtf8(english), QString::fromUtf8(key)), args);
}

QString Plain(const char* english, std::initializer_list<QString> args) {
    return FormatText(QString::fromUtf8(english), args);
}

QString Num(qint64 value) {
    return QString::number(value);
}

// Turns any exception thrown by f into false, so failures inside the storage entry points come
// back to the caller as a plain failed result.
template <typename F>
bool Guarded(F&& f) {
    try {
        return f();
    } catch (...) {
        return false;
    }
}

// Remote path parts, with '/' as separator.
QString FolderPart(const QString& path) {
    // Keeps everything up to and including the last '/': "/a/b.txt" gives "/a/"; a path without
    // '/' gives an empty string, since lastIndexOf returns -1.
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString NamePart(const QString& path) {
    // Everything after the last '/': "/a/b.txt" gives "b.txt", "/a/" gives an empty name, and a
    // path without '/' is returned whole.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString WithSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString WithoutSlash(QString path) {
    // Stops at one character, so "/" and "///" both end as "/" and the root is never reduced to an
    // empty path.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// A folder path as the client uses it: normalized, with a trailing '/'.
QString RemoteFolder(const QString& path) {
    // A blank or whitespace-only path is taken as the server root before normalising; the trailing
    // '/' makes the result comparable with currentFolder_ and with FolderPart results.
    return WithSlash(NormalizeFtpPath(path.trimmed().isEmpty() ? QStringLiteral("/") : path));
}

// Whether path lies strictly below root without empty, "." or ".." components: paths come from index
// files, and a damaged one must not lead deletes and renames elsewhere on the server.
bool LiesBelow(const QString& path, const QString& root) {
    // Example: root "/data", path "/data/x/y/": prefix is "/data/", plain is "/data/x/y", the rest
    // "x/y" splits into two non-empty parts, so the result is true. The root itself ("/data/"
    // becomes "/data", not longer than the prefix) and "/data/../etc" both give false.
    const QString prefix = WithSlash(root);
    const QString plain = WithoutSlash(path);
    if (plain.size() <= prefix.size() || !plain.startsWith(prefix))
        return false;
    const QList<QStringView> parts = QStringView(plain).mid(prefix.size()).split(QLatin1Char('/'));
    return std::none_of(parts.begin(), parts.end(), [](QStringView part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

// Whole seconds of the local file's modification time; 0 when the file cannot be examined, which
// is what the upload then asks the server to set.
qint64 EpochSeconds(const QString& path) {
    FileSystem::TFileStatus status;
    if (FileSystem::Status(path, status, true) != 0)
        return 0;
    return status.modificationTime.tv_sec;
}

// Writes the text to the run log and raises an alert with the same text, so every message that
// goes through here appears in both places.
void LogAndAlert(TRunContext& context, TLogKind kind, TAlertEvent event, const QString& text) {
    context.LogMessage(kind, text);
    context.RaiseAlert(event, QStringLiteral("CS"), text);
}

// Shared by the one-way rules and the synchronisation verdicts so both paths log the size rule
// with the same wording.
QString SizeRuleSkipText(const QString& source) {
    return Plain(
        "Skipping file %s. Modification dates are equal, but destination size is less than source size.",
        {source});
}

QString SizeRuleCopyText(const QString& source) {
    return Plain(
        "Modification dates are equal, but according to Task's settings program overwriting destination "
        "file with bigger source file (%s).",
        {source});
}

// Exact comparison down to the nanosecond, used to tell whether a local file was touched between
// two status reads; the index comparisons use DateTime::SameTime instead.
bool SameTimes(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

// Example: "/a/b.txt" becomes "/a/.~b.txt.tnx-part", in the same folder, so the final rename never
// crosses folders.
QString FtpUploadTempPath(const QString& remotePath) {
    return FolderPart(remotePath) + QStringLiteral(".~") + NamePart(remotePath) + QStringLiteral(".tnx-part");
}

bool IsFtpUploadTempName(const QString& fileName) {
    // 11 is the combined length of ".~" and ".tnx-part", so only names with at least one character
    // between the two parts count as temporary uploads.
    return fileName.size() > 11 && fileName.startsWith(QLatin1String(".~")) &&
           fileName.endsWith(QLatin1String(".tnx-part"));
}

// Builds fresh client settings from the task for each connection cycle; a port of zero or less
// falls back to 22 for SFTP and 21 otherwise, and a timeout of zero or less falls back to 60
// seconds.
TFtpSettings TFtpStorage::SettingsOf(const TTask& task) {
    TFtpSettings settings;
    settings.Host = task.EffectiveFtpHost();
    settings.User = task.EffectiveFtpLogin();
    settings.Password = task.EffectiveFtpPassword();
    settings.Security = FtpSecurityFromName(task.DestFTP_Security);
    settings.AcceptSelfSigned = task.DestFTP_AcceptSelfSigned;
    settings.Port = task.EffectiveFtpPort();
    if (settings.Port <= 0)
        settings.Port = settings.Security == TFtpSecurity::Sftp ? 22 : 21;
    settings.Passive = task.DestFTP_PassiveMode;
    settings.ProxyUse = task.DestFTP_ProxyUse;
    settings.ProxyHost = task.DestFTP_ProxyAddress;
    settings.ProxyPort = task.DestFTP_ProxyPort;
    settings.ProxyUser = task.DestFTP_ProxyAuthLogin;
    settings.ProxyPassword = task.DestFTP_ProxyAuthPassword;
    settings.TimeoutSeconds = task.DestFTP_TimeOut > 0 ? task.DestFTP_TimeOut : 60;
    settings.MaxSendBytesPerSecond = TTransfer::ByteRateLimit(task.EffectiveBandwidth());
    return settings;
}

// Routes the client's protocol lines into the run log (through LogLine's masking) and its transfer
// progress into the run context, where a stop request aborts the transfer.
TFtpStorage::TFtpStorage(TRunContext& context) : TLocalStorage(context) {
    client_.SetLineHook([this](bool sent, const QString& line) { LogLine(sent, line); });
    client_.SetProgressHook([this](qint64 done, qint64 total) { return Progress(done, total); });
}

TFtpStorage::~TFtpStorage() = default;

// --- The connection --------------------------------------------------------------------------------------

void TFtpStorage::LogLine(bool sent, const QString& line) {
    // The line is changed only in this copy; the client's own text is never altered.
    QString text = line;
    // The password never reaches the log: the whole argument of PASS, and wherever else it occurs.
    if (sent && text.startsWith(QLatin1String("PASS "), Qt::CaseInsensitive))
        text = text.left(5) + kMask;
    if (!settings_.Password.isEmpty())
        text.replace(settings_.Password, kMask);
    if (!settings_.ProxyPassword.isEmpty())
        text.replace(settings_.ProxyPassword, kMask);
    // CR becomes ';' and LF a space so that one protocol line always makes exactly one log record.
    text.replace(QLatin1Char('\r'), QLatin1Char(';'));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    Context().LogMessage(TLogKind::lkFtp, (sent ? QStringLiteral("» ") : QStringLiteral("« ")) + text);
}

// total is ignored because the expected size was already given to SetProgress before the transfer;
// returning false tells the client to abort the transfer.
bool TFtpStorage::Progress(qint64 done, qint64 total) {
    (void)total;
    TRunContext& context = Context();
    if (context.StopRequested())
        return false;
    context.SetProgressDone(done);
    return true;
}

// Configures the client from the task each time, then tries to log in until it is connected, the
// run is stopped, or attempts_ reaches DestFTP_ReconnectRetries. With zero retries allowed, one
// failed attempt ends the loop. connecting_ stays set while this runs so Call does not start a
// second loop from inside it.
bool TFtpStorage::ConnectionLoop() {
    TRunContext& context = Context();
    const TTask& task = Task();
    connecting_ = true;
    settings_ = SettingsOf(task);
    client_.Configure(settings_);
    const int maxAttempts = task.DestFTP_ReconnectRetries;
    const int pause = task.DestFTP_PauseBeforeRetry;
    for (;;) {
        if (!client_.Connected()) {
            const QString text =
                Plain("Connecting to FTP server at '%s:%d'...", {settings_.Host, Num(settings_.Port)});
            context.SetProgress(text, 100);
            context.LogMessage(TLogKind::lkSummary, text);
            if (client_.Connect()) {
                for (const QString& line : client_.LoginMessage())
                    context.LogMessage(TLogKind::lkSummary, Plain("Login message: %s", {line}));
            }
        }
        if (!client_.Connected()) {
            ++attempts_;
            if (!client_.LastError().isEmpty())
                context.LogMessage(TLogKind::lkFtp, client_.LastError());
            context.LogMessage(TLogKind::lkError, Plain("Can't connect to %s. Retry attempts remained: %d.",
                                                        {settings_.Host, Num(maxAttempts - attempts_)}));
            if (attempts_ < maxAttempts && pause > 0) {
                context.LogMessage(TLogKind::lkWarning,
                                   Plain("Pause before next retry: %d seconds.", {Num(pause)}));
                // The pause is slept in half-second steps so a stop request is noticed quickly; a
                // pause of 3 seconds makes 7 steps, about 3.5 seconds.
                for (int i = 0; i < 2 * pause + 1; ++i)
                    if (!context.SleepUnlessStopped(500))
                        return false;
            }
            if (context.StopRequested())
                return false;
        }
        // Checked after the pause, so the last permitted attempt is followed by no pause wait only
        // when pause is zero or attempts ran out.
        if (attempts_ >= maxAttempts || client_.Connected())
            break;
    }
    // Success or failure both clear the counter, so each later loss of connection gets the full
    // number of retries again.
    attempts_ = 0;
    connecting_ = false;
    return client_.Connected();
}

// Reconnects after a lost connection but still returns ConnectionLost: the caller decides whether
// to repeat the operation, and can tell from client_.Connected() whether the new connection came
// up.
TFtpStatus TFtpStorage::Call(const std::function<TFtpStatus()>& operation) {
    const TFtpStatus status = operation();
    // No reconnect while ConnectionLoop itself is running or the run is stopping, which keeps the
    // loop from re-entering itself.
    if (status == TFtpStatus::ConnectionLost && !connecting_ && !Context().StopRequested()) {
        Context().LogMessage(TLogKind::lkError, Plain("Connection to %s failed!", {settings_.Host}));
        // A new connection starts in the login folder with no listing known.
        currentFolder_.clear();
        listing_.clear();
        ConnectionLoop();
    }
    return status;
}

// A connection that cannot be made stops the whole run, not just this call.
bool TFtpStorage::Connect() {
    return Guarded([&] {
        if (Context().StopRequested())
            return false;
        if (ConnectionLoop())
            return true;
        Context().RequestStop();
        return false;
    });
}

bool TFtpStorage::Disconnect() {
    // The connection ends when the storage goes.
    return true;
}

// --- Remote folders --------------------------------------------------------------------------------------

bool TFtpStorage::ChangeFolder(const QString& path) {
    // Listing the folder both proves it exists and fills the cache, so a successful change always
    // leaves listing_ matching currentFolder_ and no longer stale.
    const QString folder = RemoteFolder(path);
    std::vector<TFtpEntry> entries;
    if (Call([&] { return client_.List(folder, entries); }) != TFtpStatus::Ok)
        return false;
    currentFolder_ = folder;
    listingStale_ = false;
    listing_.clear();
    for (const TFtpEntry& entry : entries)
        listing_.insert(entry.Name, entry);
    return true;
}

bool TFtpStorage::CreateFolder(const QString& path, bool* madeLast) {
    // Example: "/a/b/" visits "/a" and then "/a/b"; the search starts after the leading '/', so
    // the root itself is never made.
    const QString folder = RemoteFolder(path);
    // Each level from the top: changed into when it exists, made when it does not.
    qsizetype slash = 0;
    bool ok = true;
    bool made = false;
    // made is reset for each level and stays true only when the deepest level had to be made,
    // which is what madeLast reports.
    while ((slash = folder.indexOf(QLatin1Char('/'), slash + 1)) > 0) {
        const QString level = folder.left(slash);
        made = false;
        if (Call([&] { return client_.ChangeFolder(level); }) == TFtpStatus::Ok)
            continue;
        ok = Call([&] { return client_.MakeFolder(level); }) == TFtpStatus::Ok;
        if (!ok)
            break;
        made = true;
        // A new folder made inside the cached folder is added to its listing, so later lookups see
        // it without listing again.
        if (FolderPart(level) == currentFolder_)
            Remember(level, true, -1);
    }
    if (madeLast)
        *madeLast = ok && made;
    return ok;
}

// Retries the whole chain while the run has retries left, reconnecting first when the connection
// is gone; failing after all retries stops the run.
bool TFtpStorage::CreateFolderWithRetries(const QString& path, bool* madeLast) {
    TRunContext& context = Context();
    const int pause = Task().DestFTP_PauseBeforeRetry;
    context.ResetRetryErrors();
    bool created = false;
    do {
        if (!client_.Connected())
            ConnectionLoop();
        if (context.StopRequested())
            return false;
        context.LogMessage(TLogKind::lkFile, Plain("Creating directory '%s'", {path}));
        created = CreateFolder(path, madeLast);
        if (created)
            break;
        context.LogMessage(TLogKind::lkError, Plain("Can't create directory %s. Retry attempts remained: %d.",
                                                    {path, Num(context.RetriesLeft())}));
        if (context.RetriesLeft() > 0 && pause > 0) {
            context.LogMessage(TLogKind::lkWarning,
                               Plain("Pause before next retry: %d seconds.", {Num(pause)}));
            for (int i = 0; i < 2 * pause + 1; ++i)
                if (!context.SleepUnlessStopped(500))
                    return false;
        }
    } while (context.RetriesLeft() > 0 && !created && !context.StopRequested());
    if (!created) {
        context.LogMessage(TLogKind::lkError, Plain("Error creating directory '%s'", {path}));
        context.RequestStop();
    }
    return created;
}

// listed is true when the caller has just failed to change into the folder itself, so that attempt
// is not repeated before creating it.
bool TFtpStorage::ChangeFolderCreating(const QString& path, bool listed) {
    TRunContext& context = Context();
    context.ResetRetryErrors();
    bool changed = false;
    // A folder that was made but still cannot be changed into (its listing fails) is not made again:
    // that would go round for ever.
    if (context.RetriesLeft() > 0 && !context.StopRequested()) {
        // A folder that already exists is simply changed into; creating is tried only when that
        // fails.
        changed = !listed && ChangeFolder(path);
        bool madeLast = false;
        if (!changed && CreateFolderWithRetries(path, &madeLast)) {
            if (madeLast) {
                // Just made, so empty: no listing to fetch (three commands less per new folder).
                currentFolder_ = RemoteFolder(path);
                listingStale_ = false;
                listing_.clear();
                changed = true;
            } else {
                changed = ChangeFolder(path);
            }
        }
    }
    if (!changed)
        context.LogMessage(TLogKind::lkFile,
                           Plain("Can't change to directory '%s' (Retry apptemts count: %d)",
                                 {path, Num(context.RetriesLeft())}));
    return changed;
}

// The returned pointer points into listing_ and is good only until the listing is next changed
// (another folder change, Remember, Forget or a reconnect). Null means the folder could not be
// listed or the name is not in it.
const TFtpEntry* TFtpStorage::RemoteEntry(const QString& path) {
    const QString folder = FolderPart(path);
    if (folder != currentFolder_ && !ChangeFolder(folder))
        return nullptr;
    const auto it = listing_.constFind(NamePart(path));
    return it == listing_.constEnd() ? nullptr : &*it;
}

bool TFtpStorage::RemoteFileExists(const QString& path) {
    const TFtpEntry* entry = RemoteEntry(path);
    return entry && !entry->Folder;
}

// Only the cached folder is tracked; changes in other folders are seen when their listing is next
// fetched.
void TFtpStorage::Forget(const QString& remotePath) {
    if (FolderPart(remotePath) == currentFolder_)
        listing_.remove(NamePart(remotePath));
}

// The new entry has no modification time, so a later time question asks the server; a size of -1
// means unknown.
void TFtpStorage::Remember(const QString& remotePath, bool folder, qint64 size) {
    if (FolderPart(remotePath) != currentFolder_)
        return;
    TFtpEntry entry;
    entry.Name = NamePart(remotePath);
    entry.Folder = folder;
    entry.Size = size;
    listing_.insert(entry.Name, entry);
}

// Creation errors are logged and may stop the run inside ChangeFolderCreating; only a stop request
// makes this return false.
bool TFtpStorage::ForceDestinationFolder(const QString& sourceFolder) {
    return Guarded([&] {
        if (Context().StopRequested())
            return false;
        ChangeFolderCreating(Task().FtpDestinationPathOf(sourceFolder));
        return !Context().StopRequested();
    });
}

bool TFtpStorage::ForceSourceFolder(const QString& destinationFolder) {
    return Guarded([&] {
        if (Context().StopRequested())
            return false;
        // A server folder has no times or permission bits to give: the source's folder is made plainly.
        return Transfer().ForceFolderLike(Task().SourcePathOf(RemoteFolder(destinationFolder)), QString());
    });
}

// --- Single files ----------------------------------------------------------------------------------------

bool TFtpStorage::UploadFile(const QString& localPath, const QString& remotePath) {
    // The upload goes to a temporary name in the same folder and is renamed, so a cut-off transfer
    // never replaces the previous copy.
    TRunContext& context = Context();
    const QString temp = FtpUploadTempPath(remotePath);
    const qint64 stamp = EpochSeconds(localPath);
    const qint64 size = FileSize(localPath);
    context.SetProgress(QStringLiteral("Upload"), size);
    TFtpStatus status = TFtpStatus::Refused;
    for (;;) {
        // The local file's time goes along so the server can give it to the new copy in the same
        // exchange.
        status = Call([&] { return client_.UploadAndRename(localPath, temp, remotePath, stamp); });
        // After a lost connection the file is sent again, as long as the run has retries left (every
        // loss wrote an error record, so this ends).
        if (status != TFtpStatus::ConnectionLost || !client_.Connected() || context.RetriesLeft() <= 0 ||
            context.StopRequested())
            break;
        context.LogMessage(TLogKind::lkFile, Plain("Uploading \"%s\" again.", {localPath}));
    }
    if (status == TFtpStatus::Refused && client_.Connected() && ChangeFolder(FolderPart(remotePath))) {
        // The exchange failed after the file arrived (the rename was refused): a server that does not
        // rename over an existing file gets the old one deleted first, but only once the new one is
        // complete under the temporary name.
        const auto sent = listing_.constFind(NamePart(temp));
        // The temporary file is trusted only when it is a file and its size matches the local one,
        // or the listing has no size.
        if (sent != listing_.constEnd() && !sent->Folder && (sent->Size < 0 || sent->Size == size)) {
            // The plain rename is tried first; only when it fails and a file of the final name is
            // listed is that file deleted and the rename repeated.
            bool renamed = client_.Rename(temp, remotePath) == TFtpStatus::Ok;
            const auto old = listing_.constFind(NamePart(remotePath));
            if (!renamed && old != listing_.constEnd() && !old->Folder &&
                client_.DeleteFile(remotePath) == TFtpStatus::Ok) {
                Forget(remotePath);
                renamed = client_.Rename(temp, remotePath) == TFtpStatus::Ok;
            }
            if (renamed)
                status = TFtpStatus::Ok;
        }
        Forget(temp);
    }
    if (status != TFtpStatus::Ok && client_.Connected())
        client_.DeleteFile(temp);  // whatever part of the file arrived
    if (status == TFtpStatus::Ok)
        Remember(remotePath, false, size);
    return status == TFtpStatus::Ok;
}

// Applies the one-way copy rules for one file: compares the source's time with the time recorded
// in the destination index, keeps a version where due, applies the size rule, then passes the file
// to SendFile. Without a loaded index a file that exists on the server is treated as older than
// the source (c = 1).
TFtpStorage::TOutcome TFtpStorage::CopyWithFtpRules(const QString& source, const QString& remote) {
    TRunContext& context = Context();
    const TTask& task = Task();
    const QString folder = FolderPart(remote);
    // Changes into the target folder, creating it when it is missing, so the lookup below reads
    // the right listing.
    if (folder != currentFolder_ && !ChangeFolder(folder))
        ChangeFolderCreating(folder, true);
    if (context.StopRequested())
        return TOutcome::Failed;

    const bool inUse = FileInUse(source);
    const qint64 size = FileSize(source);
    const TFtpEntry* entry = RemoteEntry(remote);
    bool exists = entry != nullptr;
    qint64 remoteSize = entry ? entry->Size : -1;

    if (exists) {
        int c = 1;
        if (IndexLoaded(TStorageSide::Destination)) {
            const TDateTime sourceTime = FileModificationTime(source);
            const TDateTime recorded = GetIndexTime(remote, TStorageSide::Destination);
            // c is 0 for equal times, 1 when the source is newer than the recorded time and -1
            // when it is older.
            c = DateTime::SameTime(sourceTime, recorded) ? 0 : sourceTime > recorded ? 1 : -1;
        }
        // A version is saved exactly when the copy below will overwrite: an older source with
        // overwriting allowed, or a newer source that is either not in use or allowed to be copied
        // in use.
        if ((c == -1 && task.BackupOverwriteNeverDestination) ||
            (c == 1 && (!inUse || task.BackupCopyInUseFiles))) {
            SaveFileVersion(remote);
            // The version may have moved the file away, and left another folder current.
            if (currentFolder_ != folder && !ChangeFolder(folder))
                ChangeFolderCreating(folder, true);
            entry = RemoteEntry(remote);
            exists = entry != nullptr;
            remoteSize = entry ? entry->Size : -1;
        }
        if (context.StopRequested())
            return TOutcome::Failed;
        // A listing taken for the index file, before the run turned to this folder, may be out of date
        // by now; the size decides here, so it is read again.
        if (listingStale_ && (c == 0 || size == 0) && ChangeFolder(folder)) {
            entry = RemoteEntry(remote);
            exists = entry != nullptr;
            remoteSize = entry ? entry->Size : -1;
        }
        if (c == 0) {
            // A server size of -1 (unknown) never triggers the size rule, so the file counts as
            // unchanged.
            if (remoteSize >= 0 && remoteSize < size) {
                if (!task.OptionsDontSkipIfDateEqButSrcBiggerDst) {
                    context.LogMessage(TLogKind::lkWarning, SizeRuleSkipText(source));
                    return TOutcome::Skipped;
                }
                context.LogMessage(TLogKind::lkWarning, SizeRuleCopyText(source));
            } else {
                context.LogMessage(TLogKind::lkSkipped, Text("Skipping unchanged \"%s\".",
                                                             "strBackupFileSkipUnchanged", {source}));
                return TOutcome::Skipped;
            }
        } else if (c == -1) {
            const bool overwrite = task.BackupOverwriteNeverDestination;
            const QString text = overwrite ? Text(
                                                 "Overwriting newer destination file \"%s\" by older source "
                                                 "file \"%s\".",
                                                 "strBackupFileOverwritingNewer", {source, remote})
                                           : Text("Skipping older file \"%s\" (than \"%s\").",
                                                  "strBackupFileSkipOlder", {source, remote});
            LogAndAlert(context, TLogKind::lkWarning, TAlertEvent::aeWarning, text);
            if (!overwrite)
                return TOutcome::Skipped;
        }
    }
    return SendFile(source, remote, exists, remoteSize, inUse);
}

// Carries out the checks that come just before sending: the empty-source rule, in-use files and
// unreadable files, then uploads. Stopped runs return Failed rather than Skipped so the index is
// not updated as if the file were done.
TFtpStorage::TOutcome TFtpStorage::SendFile(const QString& source, const QString& remote, bool exists,
                                            qint64 remoteSize, bool inUse) {
    TRunContext& context = Context();
    const TTask& task = Task();
    // Example: a 0-byte source over a 500-byte server file is copied only when
    // CopyIfSourceLengthIsZero is set; an unknown server size (-1) never triggers this rule.
    if (FileSize(source) == 0 && exists && remoteSize > 0) {
        const bool copyEmpty = task.CopyIfSourceLengthIsZero;
        const QString text =
            copyEmpty ? Text("Copying empty source file \"%s\" over non-empty destination \"%s\".",
                             "strBackupFileCopyEmptySource", {source, remote})
                      : Text("Skipping copying empty source file \"%s\" over non-empty destination \"%s\".",
                             "strBackupFileCopySkipEmptySource", {source, remote});
        LogAndAlert(context, TLogKind::lkWarning, TAlertEvent::aeWarning, text);
        if (!copyEmpty)
            return TOutcome::Skipped;
    }
    if (inUse) {
        // A file that cannot be opened is not in use: the record says why it cannot be read.
        if (const int readError = ReadOpenError(source); readError != 0) {
            LogAndAlert(context, TLogKind::lkWarning, TAlertEvent::aeWarning,
                        Text("Skipping \"%s\": the file cannot be read. (Description: %s; System error code: "
                             "%d).",
                             "strBackupFileSkipUnreadable",
                             {source, FileSystem::ErrorText(readError), Num(readError)}));
            return TOutcome::Skipped;
        }
        if (!task.BackupCopyInUseFiles) {
            LogAndAlert(context, TLogKind::lkWarning, TAlertEvent::aeWarning,
                        Text("Skipping in use file \"%s\".", "strBackupFileSkipInUse", {source}));
            return TOutcome::Skipped;
        }
        LogAndAlert(
            context, TLogKind::lkWarning, TAlertEvent::aeWarning,
            Text("Copying in use file \"%s\" to \"%s\".", "strBackupFileCopyInUse", {source, remote}));
    } else {
        LogAndAlert(context, TLogKind::lkFile, TAlertEvent::aeFile,
                    Text("Copying \"%s\" to \"%s\".", "strBackupFileCopy", {source, remote}));
    }
    if (context.StopRequested())
        return TOutcome::Failed;
    if (UploadFile(source, remote))
        return TOutcome::Copied;
    if (context.StopRequested())
        return TOutcome::Failed;
    const QString text = Text("Can't copy file \"%s\" to \"%s\"! (Description: %s; System error code: %d).",
                              "strBackupFileCopyError", {source, remote, client_.LastError(), Num(0)});
    LogAndAlert(context, TLogKind::lkError, TAlertEvent::aeError, text);
    return TOutcome::Failed;
}

// Entry point for one source file. In a synchronisation the file goes to SyncWithServer; otherwise
// the one-way rules decide, a move removes the source after a successful copy, and the destination
// index is updated.
bool TFtpStorage::PutFileToDestination(const QString& sourcePath) {
    return Guarded([&] {
        TRunContext& context = Context();
        const TTask& task = Task();
        if (context.StopRequested())
            return false;
        if (!MayTransfer(sourcePath, TStorageSide::Destination))
            return false;
        const QString remote = task.FtpDestinationPathOf(sourcePath);
        if (task.TaskAction == TTaskAction::taSynchronize)
            return SyncWithServer(sourcePath, remote, true);
        const TDateTime sourceTime = FileModificationTime(sourcePath);
        const qint64 size = FileSize(sourcePath);
        const TOutcome outcome = CopyWithFtpRules(sourcePath, remote);
        bool ok = outcome == TOutcome::Copied;
        // A move takes the source away once its copy is safely on the server.
        if (ok && task.TaskAction == TTaskAction::taMove && !SafeDeleteFile(sourcePath)) {
            LogAndAlert(
                context, TLogKind::lkError, TAlertEvent::aeError,
                Text("Can't move file \"%s\" to \"%s\"!", "strBackupFileMoveError", {sourcePath, remote}));
            ok = false;
        }
        // The file's bytes count towards progress whether it was copied, skipped or failed, so the
        // overall progress reaches its total.
        context.AddProgressBytes(size);
        if (!context.StopRequested()) {
            // A failed upload leaves the previous copy (and its recorded time) in place: recording the new
            // time would make the next run skip the file as unchanged.
            if (outcome == TOutcome::Failed)
                GetIndexTime(remote, TStorageSide::Destination);
            else
                SetIndexTime(remote, TStorageSide::Destination, sourceTime);
        }
        return ok;
    });
}

// Only a synchronisation copies from the server back to the source; for any other action nothing
// is done.
bool TFtpStorage::PutFileToSource(const QString& destinationPath) {
    return Guarded([&] {
        if (Context().StopRequested() || Task().TaskAction != TTaskAction::taSynchronize)
            return false;
        if (!MayTransfer(destinationPath, TStorageSide::Source))
            return false;
        return SyncWithServer(Task().SourcePathOf(destinationPath), destinationPath, false);
    });
}

// Decides whether a file with no counterpart may be copied in a synchronisation, or whether its
// absence on the other side is a deletion that must travel instead. Without a loaded index for
// that side, every file may be copied.
bool TFtpStorage::MayTransfer(const QString& path, TStorageSide side) {
    const TTask& task = Task();
    if (task.TaskAction != TTaskAction::taSynchronize || !IndexLoaded(side))
        return true;
    if (side == TStorageSide::Source) {
        // path is a server file; its counterpart lies in the first source folder.
        if (FileSystem::Exists(task.SourcePathOf(path)))
            return true;
        // Deleted at the source since the last synchronisation: the deletion travels to the server's
        // copy only while that is as it was then; an edit made there since is brought back.
        const TIndexFileItem* item = FindIndexItem(path, TStorageSide::Destination);
        // No record means the file is new on the server; a server time that differs from the
        // recorded one means it was edited since.
        return item == nullptr || !DateTime::SameTime(RemoteTime(path), item->Time);
    }
    // The counterpart on the server exists, so there is no deletion to weigh.
    if (RemoteEntry(task.FtpDestinationPathOf(path)))
        return true;
    // The copy on the server was deleted since the last synchronisation: the deletion travels back only
    // to a file that is as it was then; an edit made since is uploaded again.
    const TIndexFileItem* item = FindIndexItem(path, TStorageSide::Source);
    return item == nullptr || !DateTime::SameTime(FileModificationTime(path), item->Time);
}

// --- Packed files ----------------------------------------------------------------------------------------

QString TFtpStorage::ArchiveStagingPath() const {
    // Packed files are staged in whatever folder is current, so callers change into the target
    // folder first.
    return currentFolder_ + FileSystem::FileNameOf(Task().ArchiveFileName());
}

QString TFtpStorage::FileStagingPath(const QString& path) const {
    return currentFolder_ + FileSystem::FileNameOf(path);
}

// The local temporary file is removed in every case, including a stop or a failed upload, so it
// never outlives this call.
bool TFtpStorage::UploadPacked(const QString& tempFile, const QString& remotePath) {
    TRunContext& context = Context();
    bool ok = false;
    if (!context.StopRequested()) {
        const QString text = Text("Uploading temporary file from \"%s\" to \"%s\".",
                                  "strBackupFtpTmpFileUpload", {tempFile, remotePath});
        context.LogMessage(TLogKind::lkFile, text);
        // The alert can answer Stop, which stops the run before the upload begins.
        if (context.RaiseAlert(TAlertEvent::aeFile, QStringLiteral("CS"), text) == AlertAnswer::Stop)
            context.RequestStop();
        if (!context.StopRequested())
            ok = UploadFile(tempFile, remotePath);
    }
    FileSystem::RemoveFile(tempFile);
    return ok;
}

bool TFtpStorage::StoreEncryptedFile(const QString&, const QString& tempFile) {
    // The first argument is not used: the packed file lands in the current folder under the
    // temporary file's own name.
    return Guarded([&] { return UploadPacked(tempFile, FileStagingPath(tempFile)); });
}

bool TFtpStorage::StoreCompressedFile(const QString&, const QString& tempFile) {
    return Guarded([&] { return UploadPacked(tempFile, FileStagingPath(tempFile)); });
}

bool TFtpStorage::StoreArchive(const QString& tempArchive) {
    return Guarded([&] { return UploadPacked(tempArchive, FileStagingPath(tempArchive)); });
}

bool TFtpStorage::StoreEncryptedArchive(const QString& tempArchive) {
    return Guarded([&] { return UploadPacked(tempArchive, FileStagingPath(tempArchive)); });
}

// --- Index files -----------------------------------------------------------------------------------------

bool TFtpStorage::FetchIndexFile(const QString& fileName, QString& path, TStorageSide side) {
    if (side == TStorageSide::Source)
        return TLocalStorage::FetchIndexFile(fileName, path, side);
    return Guarded([&] {
        if (Context().StopRequested() || fileName.isEmpty() || path.isEmpty())
            return false;
        const QString root = RemoteFolder(Task().FtpDestinationFolder(-1));
        ChangeFolderCreating(root);
        if (Context().StopRequested())
            return false;
        const TFtpEntry* entry = RemoteEntry(root + fileName);
        // The root listing was taken for the index file, before the run reached the files; marking
        // it stale makes the size and sync decisions list it again.
        listingStale_ = true;
        if (entry && !entry->Folder) {
            // A server that gives no size makes the expected total 0 (unknown) rather than
            // negative.
            Context().SetProgress(QStringLiteral("Download"), std::max<qint64>(entry->Size, 0));
            if (Call([&] { return client_.Download(root + fileName, path); }) == TFtpStatus::Ok)
                return true;
        }
        // A failed or missing download leaves no partial index file behind at path.
        FileSystem::RemoveFile(path);
        return false;
    });
}

bool TFtpStorage::LocateIndexFile(const QString& fileName, QString& path, TStorageSide side) {
    if (side == TStorageSide::Source)
        return TLocalStorage::LocateIndexFile(fileName, path, side);
    return Guarded([&] {
        if (Context().StopRequested())
            return false;
        ChangeFolderCreating(RemoteFolder(Task().FtpDestinationFolder(-1)));
        listingStale_ = true;
        return !Context().StopRequested();
    });
}

// The index goes up through UploadFile, so a broken transfer leaves the previous index on the
// server; the local temporary copy is removed either way.
bool TFtpStorage::StoreIndexFile(const QString& tempFile, TStorageSide side) {
    if (side == TStorageSide::Source)
        return TLocalStorage::StoreIndexFile(tempFile, side);
    return Guarded([&] {
        const QString target =
            RemoteFolder(Task().FtpDestinationFolder(-1)) + FileSystem::FileNameOf(tempFile);
        const bool ok = UploadFile(tempFile, target);
        if (!ok)
            Context().LogMessage(TLogKind::lkError, Text("Can't copy file \"%s\" to \"%s\"!",
                                                         "strBackupFileCopyErrorNoDesc", {tempFile, target}));
        FileSystem::RemoveFile(tempFile);
        return ok;
    });
}

bool TFtpStorage::DeleteIndexFile(TStorageSide side) {
    if (side == TStorageSide::Source)
        return TLocalStorage::DeleteIndexFile(side);
    return Guarded([&] {
        // The name comes from the task, not from a fetched file, so the delete is tried even when
        // no index exists there and then simply fails.
        const QString path = RemoteFolder(Task().FtpDestinationFolder(-1)) + Task().IndexFileName();
        const bool ok = Call([&] { return client_.DeleteFile(path); }) == TFtpStatus::Ok;
        if (ok)
            Forget(path);
        return ok;
    });
}

// --- Versions and obsolete copies ------------------------------------------------------------------------

namespace {

// How one kind of kept copy is placed: beside the file or in an archive folder (optionally
// mirroring the folder tree below the root), and how many copies of one file may exist.
struct TRemoteCopyRule {
    QString tag;
    bool sameFolder = true;
    QString archiveFolder;
    bool keepStructure = false;
    int quota = 0;
};

// Example: path "/root/a/b/f.txt", root "/root", archive folder "/arch" with keepStructure gives
// "/arch/a/b/". A path outside the root goes straight into the archive folder.
QString RemoteTargetFolder(const QString& path, const QString& root, const TRemoteCopyRule& rule) {
    const QString own = FolderPart(path);
    if (rule.sameFolder)
        return own;
    const QString archive = RemoteFolder(rule.archiveFolder);
    if (!rule.keepStructure || !LiesBelow(path, root))
        return archive;
    return archive + own.mid(WithSlash(root).size());
}

}  // namespace

// Returns the full server path a new version of remotePath should be renamed to, or an empty
// string when no version is due or it cannot be placed. It leaves the versions folder current, and
// deletes old versions so that the new one keeps the count within the quota.
QString TFtpStorage::MakeFtpVersionPath(const QString& remotePath) {
    const TTask& task = Task();
    TRunContext& context = Context();
    if (task.VersionsKeepType == TVersionsKeepKind::vkNone || context.StopRequested())
        return QString();
    TRemoteCopyRule rule;
    rule.tag = kVersionTag;
    rule.sameFolder = task.VersionsKeepType == TVersionsKeepKind::vkSameFolder;
    if (!rule.sameFolder)
        rule.archiveFolder = task.VersionsArchiveFolder();
    rule.keepStructure = task.VersionsKeepArcFolderKeepStruct;
    rule.quota = task.VersionsKeepFilesNum;
    const QString root = RemoteFolder(task.FtpDestinationFolder(-1));
    const QString folder = RemoteTargetFolder(remotePath, root, rule);
    // A versions folder that can be neither entered nor made stops the whole run.
    if (!ChangeFolder(folder) && !(CreateFolder(folder) && ChangeFolder(folder))) {
        const QString text =
            Text("Invalid versions folder \"%s\"!", "strBackupVersionsFolderInvalid", {folder});
        context.LogMessage(TLogKind::lkError, text);
        context.RaiseAlert(TAlertEvent::aeError, QStringLiteral("S"), text);
        context.RequestStop();
        return QString();
    }
    const QString name = NamePart(remotePath);
    for (;;) {
        // The copy name carries the current time; when that name is already listed, the loop waits
        // until the stamp moves on and tries again.
        const QString copy = VersionCopyName(name, rule.tag, DateTime::ToQDateTime(DateTime::Now()));
        if (!listing_.contains(copy)) {
            if (rule.quota > 0) {
                std::vector<QString> group;
                for (const TFtpEntry& entry : std::as_const(listing_)) {
                    if (entry.Folder)
                        continue;
                    const QString original = StripVersionStamp(entry.Name, rule.tag);
                    // Counts only names that carry a stamp with this tag and strip back to exactly
                    // this file's name.
                    if (original != entry.Name && original == name)
                        group.push_back(entry.Name);
                }
                // The oldest versions are deleted first, which relies on the stamps sorting in
                // time order as text.
                std::sort(group.begin(), group.end());
                const std::size_t quota = static_cast<std::size_t>(rule.quota);
                // Deletes from the oldest until fewer than quota remain, leaving room for the new
                // one: with quota 3 and five versions, three are deleted and the new copy makes
                // three.
                for (std::size_t first = 0; group.size() - first >= quota; ++first) {
                    const QString victim = folder + group[first];
                    context.LogMessage(
                        TLogKind::lkWarning,
                        Plain("Deleting old file version stored over quota \"%s\".", {victim}));
                    if (Call([&] { return client_.DeleteFile(victim); }) == TFtpStatus::Ok)
                        Forget(victim);
                    else
                        context.LogMessage(TLogKind::lkError, Text("Cannot delete file \"%s\"!",
                                                                   "strBackupFileDeleteError", {victim}));
                }
            }
            // A stop during the quota deletes returns an empty path, so no rename follows.
            return context.StopRequested() ? QString() : folder + copy;
        }
        if (!context.SleepUnlessStopped(kNameWaitMs))
            return QString();
    }
}

// The same as MakeFtpVersionPath for obsolete files, driven by the deletion settings; here failure
// to create the folder goes through the retrying creation, and its message carries the server's
// last reply code.
QString TFtpStorage::MakeFtpObsoleteArchivePath(const QString& remotePath, const QString& root) {
    const TTask& task = Task();
    TRunContext& context = Context();
    if (task.DeleteKind != TDeleteKind::adkMoveSameFolder && task.DeleteKind != TDeleteKind::adkMoveArcFolder)
        return QString();
    if (context.StopRequested())
        return QString();
    TRemoteCopyRule rule;
    rule.tag = kObsoleteTag;
    rule.sameFolder = task.DeleteKind == TDeleteKind::adkMoveSameFolder;
    if (!rule.sameFolder)
        rule.archiveFolder = task.DeletedArchiveFolder();
    rule.keepStructure = task.ArchiveFolderKeepStruct;
    rule.quota = task.KeepDeletedFilesNum;
    const QString folder = RemoteTargetFolder(remotePath, root, rule);
    // The archive folder is created with retries; if it still cannot be entered the run is
    // stopped.
    if (!ChangeFolder(folder) && !(CreateFolderWithRetries(folder) && ChangeFolder(folder))) {
        const QString text = Text("Invalid obsolete files archive folder \"%s\" (Description: %s, Code: %d).",
                                  "strBackupObsoleteFolderInvalid",
                                  {folder, client_.LastError(), Num(client_.LastReplyCode())});
        context.LogMessage(TLogKind::lkError, text);
        context.RaiseAlert(TAlertEvent::aeError, QStringLiteral("S"), text);
        context.RequestStop();
        return QString();
    }
    const QString name = NamePart(remotePath);
    for (;;) {
        const QString copy = VersionCopyName(name, rule.tag, DateTime::ToQDateTime(DateTime::Now()));
        if (!listing_.contains(copy)) {
            if (rule.quota > 0) {
                std::vector<QString> group;
                for (const TFtpEntry& entry : std::as_const(listing_)) {
                    const QString original = StripVersionStamp(entry.Name, rule.tag);
                    if (!entry.Folder && original != entry.Name && original == name)
                        group.push_back(entry.Name);
                }
                std::sort(group.begin(), group.end());
                const std::size_t quota = static_cast<std::size_t>(rule.quota);
                for (std::size_t first = 0; group.size() - first >= quota; ++first) {
                    const QString victim = folder + group[first];
                    context.LogMessage(TLogKind::lkWarning,
                                       Text("Deleting obsolete file stored over quota \"%s\".",
                                            "strBackupObsoleteFileDeleteOverQuota", {victim}));
                    // A failed delete over quota is not reported here; the copy is still made.
                    if (Call([&] { return client_.DeleteFile(victim); }) == TFtpStatus::Ok)
                        Forget(victim);
                }
            }
            return context.StopRequested() ? QString() : folder + copy;
        }
        if (!context.SleepUnlessStopped(kNameWaitMs))
            return QString();
    }
}

void TFtpStorage::SaveFileVersion(const QString& path) {
    // The result is not needed by the one-way rules; a failed version is already logged and
    // alerted by KeepFtpVersion.
    KeepFtpVersion(path);
}

// Renames the existing server file to a new version name before it is overwritten. Nothing to keep
// (versions off, archives not applicable, or no such file) counts as success; false means the file
// must not be overwritten.
bool TFtpStorage::KeepFtpVersion(const QString& path) {
    try {
        TRunContext& context = Context();
        const TTask& task = Task();
        if (context.StopRequested())
            return false;
        if (!task.ArchivesApplicable() || task.VersionsKeepType == TVersionsKeepKind::vkNone ||
            !RemoteFileExists(path))
            return true;
        const QString version = MakeFtpVersionPath(path);
        if (version.isEmpty() || context.StopRequested())
            return false;
        const QString text =
            Text("Saving \"%s\" file version to \"%s\".", "strBackupVersionsFileSave", {path, version});
        if (context.RaiseAlert(TAlertEvent::aeFile, QStringLiteral("CS"), text) == AlertAnswer::Stop) {
            context.RequestStop();
            return false;
        }
        context.LogMessage(TLogKind::lkFile, text);
        // The version is made by renaming on the server, so no bytes are moved and the original
        // name becomes free for the upload.
        if (Call([&] { return client_.Rename(path, version); }) == TFtpStatus::Ok) {
            Forget(path);
            Remember(version, false, -1);
            return true;
        }
        LogAndAlert(context, TLogKind::lkError, TAlertEvent::aeError,
                    Text("Cannot save \"%s\" file version!", "strBackupVersionsFileSaveError", {path}));
        return false;
    } catch (...) {
        return false;
    }
}

// Carries out the deletion setting for one server file whose source is gone; false means nothing
// was done, whether by setting, stop or failure.
bool TFtpStorage::ApplyFtpObsoleteAction(const QString& remotePath) {
    TRunContext& context = Context();
    const TTask& task = Task();
    if (context.StopRequested())
        return false;
    const QString root = RemoteFolder(task.FtpDestinationFolder(-1));
    switch (task.DeleteKind) {
        case TDeleteKind::adkLeave:
            return false;
        case TDeleteKind::adkDelete:
        case TDeleteKind::adkDeleteRecycle: {
            // A server has no recycle bin: both delete.
            LogAndAlert(context, TLogKind::lkWarning, TAlertEvent::aeWarning,
                        Text("Deleting obsolete file \"%s\".", "strBackupObsoleteFileDelete", {remotePath}));
            if (context.StopRequested())
                return false;
            if (Call([&] { return client_.DeleteFile(remotePath); }) != TFtpStatus::Ok) {
                LogAndAlert(context, TLogKind::lkError, TAlertEvent::aeError,
                            Text("Cannot delete obsolete file \"%s\"!", "strBackupObsoleteFileDeleteError",
                                 {remotePath}));
                return false;
            }
            Forget(remotePath);
            // Only after a real delete: a move leaves the folder holding the archived copy when
            // archiving beside the file.
            if (task.DeleteEmptyFolders)
                DeleteEmptyRemoteFoldersUpward(FolderPart(remotePath), root);
            return true;
        }
        case TDeleteKind::adkMoveSameFolder:
        case TDeleteKind::adkMoveArcFolder: {
            const QString archived = MakeFtpObsoleteArchivePath(remotePath, root);
            if (archived.isEmpty())
                return false;
            LogAndAlert(context, TLogKind::lkFile, TAlertEvent::aeFile,
                        Text("Saving obsolete file \"%s\" to \"%s\".", "strBackupObsoleteFileSave",
                             {remotePath, archived}));
            if (context.StopRequested())
                return false;
            if (Call([&] { return client_.Rename(remotePath, archived); }) == TFtpStatus::Ok) {
                Forget(remotePath);
                Remember(archived, false, -1);
                return true;
            }
            LogAndAlert(context, TLogKind::lkError, TAlertEvent::aeError,
                        Text("Cannot move obsolete file \"%s\" to an archive folder \"%s\"!",
                             "strBackupObsoleteFileMoveToArchiveError", {remotePath, archived}));
            return false;
        }
    }
    return false;
}

// Example: folder "/root/a/b/" with stopAt "/root/" removes "/root/a/b" and then "/root/a" while
// each is empty, and never the root. A listing that fails or is not empty ends the climb with
// true; a refused removal returns false.
bool TFtpStorage::DeleteEmptyRemoteFoldersUpward(const QString& folder, const QString& stopAt) {
    TRunContext& context = Context();
    // Strictly below the remote root: the root itself and what lies above it stay.
    for (QString current = WithoutSlash(folder); LiesBelow(current, stopAt) && !context.StopRequested();
         current = WithoutSlash(FolderPart(current))) {
        std::vector<TFtpEntry> entries;
        if (Call([&] { return client_.List(current, entries); }) != TFtpStatus::Ok || !entries.empty())
            return true;
        context.LogMessage(TLogKind::lkFile, QStringLiteral("Deleting empty obsolete folder: ") + current);
        if (Call([&] { return client_.RemoveFolder(current); }) != TFtpStatus::Ok)
            return false;
        // A removed folder that was the cached one leaves no current folder, so the next lookup
        // lists afresh.
        if (WithSlash(current) == currentFolder_) {
            currentFolder_.clear();
            listing_.clear();
        }
        Forget(current);
    }
    return true;
}

// Handles index items not marked Seen this run, that is, files that exist in the previous index
// but were not met at the source: their server copies get the deletion setting. Each handled item
// leaves the index. Source-side obsolete files are handled by the local storage.
void TFtpStorage::ProcessObsoleteFiles(TStorageSide side) {
    if (side == TStorageSide::Source) {
        TLocalStorage::ProcessObsoleteFiles(side);
        return;
    }
    try {
        TRunContext& context = Context();
        const TTask& task = Task();
        if (context.StopRequested() || !IndexLoaded(side) || task.DeleteKind == TDeleteKind::adkLeave)
            return;
        // Files spread over several volumes cannot be judged complete, so no deletion is
        // attempted.
        if (context.SpanningHappened()) {
            context.LogMessage(TLogKind::lkWarning,
                               Text("Obsolete files deletion is skipped due to Disk Spanning!",
                                    "strBackupObsoleteDeleteImpossible", {}));
            return;
        }
        if (!task.ArchivesApplicable())
            return;
        const QString root = RemoteFolder(task.FtpDestinationFolder(-1));
        TIndexList& list = Index(side);
        for (TIndexList::iterator it = list.begin(); it != list.end();) {
            if (it->Seen) {
                ++it;
                continue;
            }
            if (context.StopRequested())
                return;
            const QString path = it->Path;
            // An index path outside the destination root is never acted on; its item is still
            // dropped from the index.
            const bool exists = LiesBelow(path, root) && RemoteFileExists(path);
            if (exists && task.TaskAction == TTaskAction::taSynchronize &&
                !DateTime::SameTime(RemoteTime(path), it->Time)) {
                // Deleted at the source, but changed on the server since the last synchronisation: the
                // edit is kept (the backward pass brings it to the source), never deleted with it.
                context.LogMessage(TLogKind::lkWarning,
                                   Text("\"%s\" was deleted on the other side but changed here since the "
                                        "last synchronization: it is kept.",
                                        "strSyncDeletedButChangedKept", {path}));
                ++it;
                continue;
            }
            // The item is removed even when the action failed, unless the failure came with a stop
            // request.
            if (exists && !ApplyFtpObsoleteAction(path) && context.StopRequested())
                return;
            it = list.Remove(it);
        }
    } catch (...) {
    }
}

// --- Two-way synchronisation -----------------------------------------------------------------------------

bool TFtpStorage::ArchiveFoldersAreLocal() const {
    // Versions and obsolete copies of this storage lie on the server, not on the local file
    // system.
    return false;
}

void TFtpStorage::MarkSeen(const QString& path, TStorageSide side) {
    if (TIndexFileItem* item = FindIndexItem(path, side))
        item->Seen = true;
}

// Seconds since the epoch of a server file, or -1 when it is missing, is a folder, or has no time
// to give. A failed answer is cached in the listing as kTimeNotGiven, so each file is asked about
// at most once per listing.
qint64 TFtpStorage::RemoteSeconds(const QString& remotePath) {
    const TFtpEntry* entry = RemoteEntry(remotePath);
    if (!entry || entry->Folder || entry->Modified == kTimeNotGiven)
        return -1;
    if (entry->Modified >= 0)
        return entry->Modified;
    // The listing has no times (a long listing, SFTP): the server is asked for this file's.
    qint64 seconds = -1;
    TFtpStatus status = TFtpStatus::Refused;
    if (!timeCommandMissing_) {
        status = Call([&] { return client_.ModificationTime(remotePath, seconds); });
        const long reply = client_.LastReplyCode();
        // Replies 500, 502 and 504 mean the server does not know or does not support the command,
        // so it is not tried again this run; other refusals count only for this file.
        if (status == TFtpStatus::Refused && (reply == 500 || reply == 502 || reply == 504))
            timeCommandMissing_ = true;
    }
    if (status != TFtpStatus::Ok) {
        seconds = -1;
        // Only the first file without a time gets a warning, so a server without times does not
        // flood the log.
        if (!noTimesSaid_) {
            noTimesSaid_ = true;
            Context().LogMessage(TLogKind::lkWarning,
                                 Text("The server gives no modification time for \"%s\" (%s): whether its "
                                      "files changed since the last synchronization is told from the index "
                                      "file alone.",
                                      "strFtpNoRemoteTime", {remotePath, client_.LastError()}));
        }
    }
    // A lost connection may have taken the listing meanwhile; the answer goes where the entry is now.
    if (FolderPart(remotePath) == currentFolder_) {
        const auto it = listing_.find(NamePart(remotePath));
        if (it != listing_.end())
            it->Modified = seconds >= 0 ? seconds : kTimeNotGiven;
    }
    return seconds;
}

// Falls back to the time recorded in the destination index, and to 0 when neither the server nor
// the index knows a time; callers treat 0 as no time.
TDateTime TFtpStorage::RemoteTime(const QString& remotePath) {
    const qint64 seconds = RemoteSeconds(remotePath);
    if (seconds >= 0)
        return EvenSecondLocalTime(seconds);
    if (IndexLoaded(TStorageSide::Destination))
        if (const TIndexFileItem* item = FindIndexItem(remotePath, TStorageSide::Destination))
            return item->Time;
    return 0;
}

// Returns the time the index should record for a file just uploaded. Once one upload shows that
// the server keeps the given time, later uploads are not asked; where it does not, each file's
// server time is read so the next run sees it unchanged.
TDateTime TFtpStorage::TimeAfterUpload(const QString& remotePath, qint64 localSeconds) {
    qint64 seconds = localSeconds;
    // The upload gives the file the source's time where the server can. Whether it can is seen once;
    // where it cannot, each file's own time is asked for, so that the next run finds it unchanged.
    if (serverKeepsTimes_ != TKnown::Yes && !timeCommandMissing_) {
        qint64 told = -1;
        if (Call([&] { return client_.ModificationTime(remotePath, told); }) == TFtpStatus::Ok) {
            if (serverKeepsTimes_ == TKnown::Unknown)
                serverKeepsTimes_ = told == localSeconds ? TKnown::Yes : TKnown::No;
            seconds = told;
        } else {
            const long reply = client_.LastReplyCode();
            // Any other refusal clears the flag, so the command is tried again for the next file.
            timeCommandMissing_ = reply == 500 || reply == 502 || reply == 504;
        }
    }
    // The cached entry gets the time recorded, so a later RemoteSeconds for this file answers from
    // the listing.
    if (FolderPart(remotePath) == currentFolder_) {
        const auto it = listing_.find(NamePart(remotePath));
        if (it != listing_.end())
            it->Modified = seconds;
    }
    return EvenSecondLocalTime(seconds);
}

// Lists a server folder for the synchronisation walk, sorted by name, with server times for files.
// Any failure returns false with error set, and entries stay empty.
bool TFtpStorage::ListDestinationFolder(const QString& folder, std::vector<TStoredEntry>& entries,
                                        QString& error) {
    entries.clear();
    try {
        if (Context().StopRequested()) {
            error = QStringLiteral("stopped");
            return false;
        }
        const QString remote = RemoteFolder(folder);
        if (!ChangeFolder(remote)) {
            error = client_.LastError();
            return false;
        }
        // A copy: asking for times may take a new connection, and with it the listing.
        const QHash<QString, TFtpEntry> listed = listing_;
        QStringList names = listed.keys();
        names.sort();
        for (const QString& name : std::as_const(names)) {
            // An upload of this program that was cut off: nobody's file.
            if (IsFtpUploadTempName(name))
                continue;
            const TFtpEntry& found = listed[name];
            TStoredEntry entry;
            entry.Name = name;
            entry.Folder = found.Folder;
            // Unknown sizes (-1) are reported as 0.
            entry.Size = found.Size > 0 ? found.Size : 0;
            if (!found.Folder)
                entry.Time = RemoteTime(remote + name);
            entries.push_back(entry);
        }
        return true;
    } catch (...) {
        error = QStringLiteral("unexpected failure");
        return false;
    }
}

// Returns a free name beside the server file for the losing side of a conflict, or an empty string
// when the folder cannot be listed or the run is stopping; it leaves that folder current.
QString TFtpStorage::MakeFtpConflictPath(const QString& remotePath) {
    // Beside the file, without a quota: a conflict copy holds an edit that exists nowhere else.
    const QString folder = FolderPart(remotePath);
    if (folder != currentFolder_ && !ChangeFolder(folder))
        return QString();
    for (;;) {
        const QString copy =
            VersionCopyName(NamePart(remotePath), kConflictTag, DateTime::ToQDateTime(DateTime::Now()));
        if (!listing_.contains(copy))
            return folder + copy;
        if (!Context().SleepUnlessStopped(kNameWaitMs))
            return QString();
    }
}

// Uploads over the server file, first saving a version of it when keepVersion is set and the file
// exists. True only when the file was actually copied.
bool TFtpStorage::UploadOver(const QString& local, const QString& remote, bool keepVersion) {
    TRunContext& context = Context();
    const QString folder = FolderPart(remote);
    if (folder != currentFolder_ && !ChangeFolder(folder))
        ChangeFolderCreating(folder, true);
    if (context.StopRequested())
        return false;
    const TFtpEntry* entry = RemoteEntry(remote);
    if (entry && keepVersion) {
        // A version that cannot be kept leaves the server's copy where it is: it exists nowhere else.
        if (!KeepFtpVersion(remote))
            return false;
        // The version may lie in another folder, which is then current; the target folder is
        // entered again so the lookup sees the name now free.
        if (currentFolder_ != folder && !ChangeFolder(folder))
            ChangeFolderCreating(folder, true);
        entry = RemoteEntry(remote);
    }
    if (context.StopRequested())
        return false;
    const bool exists = entry != nullptr;
    const qint64 remoteSize = entry ? entry->Size : -1;
    return SendFile(local, remote, exists, remoteSize, FileInUse(local)) == TOutcome::Copied;
}

// Downloads a server file to a new temporary file in folder and returns its path, or an empty
// string with why set. The copy is checked against the expected size, flushed to disk, and given
// the file mode and the server time when these are known.
QString TFtpStorage::DownloadToTemp(const QString& remote, const QString& folder, qint64 size, qint64 seconds,
                                    int mode, QString& why) {
    TRunContext& context = Context();
    QString temp;
    int fd = -1;
    int error = EEXIST;
    // A file only this run writes, opened without following a link; the scans pass over its name.
    for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt) {
        temp = TransferTempName(folder, Task().ID);
        // With a mode to give, the file starts readable only by its owner until the real mode is
        // set after the download; otherwise 0666 is used.
        error = FileSystem::Open(temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode >= 0 ? 0600 : 0666, fd);
    }
    if (error != 0) {
        why = FileSystem::ErrorText(error);
        return QString();
    }
    context.SetProgress(QStringLiteral("Download"), size > 0 ? size : 0);
    TFtpStatus status = TFtpStatus::Refused;
    for (;;) {
        // The reason is taken before a lost connection is made again (which clears it).
        status = Call([&] {
            const TFtpStatus result = client_.Download(remote, fd);
            if (result != TFtpStatus::Ok)
                why = client_.LastError();
            return result;
        });
        // After a lost connection the file is fetched again from its beginning, as long as the run has
        // retries left (every loss wrote an error record, so this ends).
        if (status != TFtpStatus::ConnectionLost || !client_.Connected() || context.RetriesLeft() <= 0 ||
            context.StopRequested())
            break;
        // A retry fetches from the start, so the part already written is dropped and writing
        // begins again at offset 0.
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
            break;
        context.LogMessage(TLogKind::lkFile, Plain("Downloading \"%s\" again.", {remote}));
    }
    bool ok = status == TFtpStatus::Ok;
    struct stat written {};
    // A transfer that ended early without the server saying so is no copy either.
    if (ok && size >= 0 && (::fstat(fd, &written) != 0 || written.st_size != size)) {
        ok = false;
        why = Plain("the server sent %d of %d bytes", {Num(written.st_size), Num(size)});
    }
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        why = FileSystem::ErrorText(errno);
    }
    ::close(fd);
    if (ok && mode >= 0)
        FileSystem::ChangeMode(temp, static_cast<mode_t>(mode));
    if (ok && seconds >= 0) {
        const timespec when{static_cast<time_t>(seconds), 0};
        error = FileSystem::SetTimes(temp, when, when);
        if (error != 0) {
            ok = false;
            why = FileSystem::ErrorText(error);
        }
    }
    if (!ok) {
        FileSystem::RemoveFile(temp);
        return QString();
    }
    return temp;
}

// Downloads a server file to the local path through a temporary file, then calls setAside (when
// given) to move the old local file away, and finally renames the download into place. The rename
// happens only if the local file is still the one seen before the download.
bool TFtpStorage::FetchFile(const QString& remote, const QString& local, qint64 seconds, qint64 size,
                            const std::function<bool()>& setAside, bool targetStays) {
    TRunContext& context = Context();
    const TTask& task = Task();
    const QString folder = FileSystem::ParentFolder(local);
    if (!Transfer().ForceFolderLike(folder, QString()) || context.StopRequested())
        return false;
    FileSystem::TFileStatus before;
    const bool existed = FileSystem::Status(local, before) == 0;
    // The empty-source rule applies only when the existing local file would be replaced; with
    // targetStays false it is being moved aside and no content is lost.
    if (targetStays && size == 0 && existed && before.size > 0) {
        const bool copyEmpty = task.CopyIfSourceLengthIsZero;
        const QString text =
            copyEmpty ? Text("Copying empty source file \"%s\" over non-empty destination \"%s\".",
                             "strBackupFileCopyEmptySource", {remote, local})
                      : Text("Skipping copying empty source file \"%s\" over non-empty destination \"%s\".",
                             "strBackupFileCopySkipEmptySource", {remote, local});
        LogAndAlert(context, TLogKind::lkWarning, TAlertEvent::aeWarning, text);
        if (!copyEmpty)
            return false;
    }
    LogAndAlert(context, TLogKind::lkFile, TAlertEvent::aeFile,
                Text("Copying \"%s\" to \"%s\".", "strBackupFileCopy", {remote, local}));
    if (context.StopRequested())
        return false;
    QString why;
    const QString temp = DownloadToTemp(remote, folder, size, seconds,
                                        existed ? static_cast<int>(before.Permissions()) : -1, why);
    if (temp.isEmpty()) {
        if (!context.StopRequested())
            LogAndAlert(context, TLogKind::lkError, TAlertEvent::aeError,
                        Text("Can't copy file \"%s\" to \"%s\"! (Description: %s; System error code: %d).",
                             "strBackupFileCopyError", {remote, local, why, Num(0)}));
        return false;
    }
    // What stands at the name is set aside only now that its replacement is complete.
    if (context.StopRequested() || (setAside && !setAside())) {
        FileSystem::RemoveFile(temp);
        return false;
    }
    // The download replaces only what the decision was made on: a file written meanwhile stays.
    FileSystem::TFileStatus now;
    const bool present = FileSystem::Status(local, now) == 0;
    int error = 0;
    // Inode, size and modification time must all match what was seen before the download; any
    // change, or a file that appeared where none was, keeps the local file and discards the
    // download.
    if (present && (!existed || now.inode != before.inode || now.size != before.size ||
                    !SameTimes(now.modificationTime, before.modificationTime)))
        error = EEXIST;
    else
        error = present ? FileSystem::Rename(temp, local) : FileSystem::RenameNoReplace(temp, local);
    if (error == EEXIST) {
        FileSystem::RemoveFile(temp);
        LogAndAlert(context, TLogKind::lkWarning, TAlertEvent::aeWarning,
                    Text("\"%s\" changed while \"%s\" was downloaded to its place; it is kept as it is and "
                         "the download was discarded.",
                         "strSyncChangedDuringDownload", {local, remote}));
        return false;
    }
    if (error != 0) {
        FileSystem::RemoveFile(temp);
        LogAndAlert(
            context, TLogKind::lkError, TAlertEvent::aeError,
            Text("Can't copy file \"%s\" to \"%s\"! (Description: %s; System error code: %d).",
                 "strBackupFileCopyError", {remote, local, FileSystem::ErrorText(error), Num(error)}));
        return false;
    }
    return true;
}

// Downloads the server file to a temporary file (in the run's temporary folder, or beside the
// local file) and compares checksums. A failed download counts as different content.
bool TFtpStorage::SameContentAsServer(const QString& remote, const QString& local, qint64 size) {
    QString folder = Context().TempFolder();
    if (folder.isEmpty())
        folder = FileSystem::ParentFolder(local);
    QString why;
    const QString temp = DownloadToTemp(remote, folder, size, -1, 0600, why);
    if (temp.isEmpty())
        return false;
    const bool same = SameChecksum(temp, local);
    FileSystem::RemoveFile(temp);
    return same;
}

// Synchronises one pair of files in either direction: forward is the pass over source files,
// backward the pass over server files. It refreshes the server entry, handles one-sided and
// file-against-folder cases, then lets DecideSync choose using both current states and their index
// records.
bool TFtpStorage::SyncWithServer(const QString& local, const QString& remote, bool forward) {
    TRunContext& context = Context();
    const TTask& task = Task();
    const QString folder = FolderPart(remote);
    // The decision looks at the server file's time and size: a listing taken for the index file, before
    // the run turned to the files, may be out of date by now.
    if ((folder != currentFolder_ || listingStale_) && !ChangeFolder(folder) && forward)
        ChangeFolderCreating(folder, true);
    if (context.StopRequested())
        return false;
    const TFtpEntry* entry = RemoteEntry(remote);
    // The backward pass names a file it saw on the server: one the listing lacks came after it.
    if (!forward && !entry && ChangeFolder(folder))
        entry = RemoteEntry(remote);
    const bool remoteExists = entry != nullptr;
    const bool remoteIsFolder = entry && entry->Folder;
    const qint64 listedSize = entry ? entry->Size : -1;
    FileSystem::TFileStatus localStatus;
    const bool localExists = FileSystem::Status(local, localStatus) == 0;
    const QString& self = forward ? local : remote;
    const QString& other = forward ? remote : local;
    // Progress counts the size of the file this pass walked: the local size forward, the listed
    // server size backward.
    const qint64 progress = forward ? FileSize(local) : std::max<qint64>(listedSize, 0);
    const auto finish = [&](bool done) {
        context.AddProgressBytes(progress);
        return done;
    };
    // Marking both items seen keeps obsolete-file processing from treating a file that was left
    // alone here as deleted.
    const auto markSeen = [&] {
        MarkSeen(local, TStorageSide::Source);
        MarkSeen(remote, TStorageSide::Destination);
    };
    // Both items record what is on both sides after a copy that was made, nothing new otherwise.
    const auto record = [&](TDateTime localTime, TDateTime remoteTime) {
        // Nothing is recorded once the run is stopping, so an interrupted pair is judged again
        // next time.
        if (context.StopRequested())
            return;
        SetIndexTime(local, TStorageSide::Source, localTime);
        SetIndexTime(remote, TStorageSide::Destination, remoteTime);
    };
    const auto upload = [&](bool keepVersion) {
        const qint64 stamp = EpochSeconds(local);
        const TDateTime localTime = FileModificationTime(local);
        if (!UploadOver(local, remote, keepVersion)) {
            markSeen();
            return false;
        }
        record(localTime, TimeAfterUpload(remote, stamp));
        return true;
    };
    const bool versionsDue = task.ArchivesApplicable() && task.VersionsKeepType != TVersionsKeepKind::vkNone;
    const auto download = [&](bool keepVersion) {
        // KeepVersion saves a version of the local file; it serves as the set-aside step, run only
        // after the download is complete.
        const std::function<bool()> keep = [&] { return KeepVersion(local); };
        if (!FetchFile(remote, local, RemoteSeconds(remote), listedSize, keepVersion ? keep : nullptr,
                       !(keepVersion && versionsDue))) {
            markSeen();
            return false;
        }
        // The copy has the server's time where the server gives one; otherwise the index knows the
        // server's file by the copy's time from now on.
        const TDateTime localTime = FileModificationTime(local);
        // Both sides record the local copy's time, which is the server's time whenever FetchFile
        // could set it.
        record(localTime, localTime);
        return true;
    };

    if ((forward && !localExists) || (!forward && !remoteExists))
        return finish(false);  // gone since the walk saw it
    // Checked on both sides before any copy: a folder on either side ends the pair without
    // touching either.
    if (remoteIsFolder || (localExists && localStatus.IsFolder())) {
        // A file on one side, a folder of the same name on the other: neither can take the other's place
        // without one of them being lost.
        context.LogMessage(
            TLogKind::lkWarning,
            Text("\"%s\" is a file and \"%s\" a folder: neither is synchronized over the other.",
                 "strSyncFileAgainstFolder", {self, other}));
        markSeen();
        return finish(false);
    }
    // Nothing on the other side (MayTransfer has ruled out a deletion there): a plain copy.
    if (!remoteExists)
        return finish(upload(false));
    if (!localExists)
        return finish(download(false));

    TSyncFile localFile;
    localFile.time = FileModificationTime(local);
    localFile.size = FileSize(local);
    if (IndexLoaded(TStorageSide::Source))
        if (const TIndexFileItem* item = FindIndexItem(local, TStorageSide::Source)) {
            localFile.recorded = true;
            localFile.recordedTime = item->Time;
        }
    TSyncFile remoteFile;
    remoteFile.time = RemoteTime(remote);
    // A listing without sizes cannot tell the sizes apart: the server's file counts as the same size.
    remoteFile.size = listedSize >= 0 ? listedSize : localFile.size;
    if (IndexLoaded(TStorageSide::Destination))
        if (const TIndexFileItem* item = FindIndexItem(remote, TStorageSide::Destination)) {
            remoteFile.recorded = true;
            remoteFile.recordedTime = item->Time;
        }
    const TSyncFile& selfFile = forward ? localFile : remoteFile;
    const TSyncFile& otherFile = forward ? remoteFile : localFile;
    const TSyncDecision decision =
        DecideSync(selfFile, otherFile, task.OptionsDontSkipIfDateEqButSrcBiggerDst);
    const auto copyToOther = [&] { return forward ? upload(true) : download(true); };
    bool done = false;
    switch (decision.verdict) {
        case TSyncVerdict::Unchanged:
            context.LogMessage(TLogKind::lkSkipped,
                               Text("Skipping unchanged \"%s\".", "strBackupFileSkipUnchanged", {self}));
            // A server with no known time records the local time for both sides.
            record(localFile.time, remoteFile.time != 0 ? remoteFile.time : localFile.time);
            break;
        case TSyncVerdict::LeaveToOther:
            // The other side's file is the one that changed: the other pass brings it here.
            markSeen();
            break;
        case TSyncVerdict::SizeRuleSkip:
            context.LogMessage(TLogKind::lkWarning, SizeRuleSkipText(self));
            markSeen();
            break;
        case TSyncVerdict::SizeRuleCopy:
            context.LogMessage(TLogKind::lkWarning, SizeRuleCopyText(self));
            done = copyToOther();
            break;
        case TSyncVerdict::CopyToOther:
            done = copyToOther();
            break;
        case TSyncVerdict::Conflict:
            // localWins is true when the local file wins: a forward pass with the walked file
            // winning, or a backward pass with the walked file losing.
            done = ResolveServerConflict(local, remote, forward, forward == decision.selfWins, localFile,
                                         remoteFile, listedSize);
            break;
    }
    return finish(done);
}

// Settles a pair changed on both sides since the last synchronisation: equal contents settle
// nothing and only update the index; otherwise the losing file is kept under a conflict name
// beside itself and the winner takes the name. Returns true only when a file was copied.
bool TFtpStorage::ResolveServerConflict(const QString& local, const QString& remote, bool forward,
                                        bool localWins, const TSyncFile& localFile,
                                        const TSyncFile& remoteFile, qint64 listedSize) {
    TRunContext& context = Context();
    const QString& self = forward ? local : remote;
    const QString& other = forward ? remote : local;
    const auto markSeen = [&] {
        MarkSeen(local, TStorageSide::Source);
        MarkSeen(remote, TStorageSide::Destination);
    };
    const auto record = [&](TDateTime localTime, TDateTime remoteTime) {
        if (context.StopRequested())
            return;
        SetIndexTime(local, TStorageSide::Source, localTime);
        SetIndexTime(remote, TStorageSide::Destination, remoteTime);
    };
    const auto keptBoth = [&](const QString& kept) {
        LogAndAlert(context, TLogKind::lkWarning, TAlertEvent::aeWarning,
                    Text("\"%s\" and \"%s\" both changed since the last synchronization: the newer keeps the "
                         "name, the other is kept as \"%s\".",
                         "strSyncConflictKeptBoth", {self, other, kept}));
    };
    const auto keepError = [&](const QString& loser, const QString& kept, const QString& why, qint64 code) {
        LogAndAlert(context, TLogKind::lkError, TAlertEvent::aeError,
                    Text("Can't keep \"%s\" as \"%s\" in a synchronization conflict; neither file was "
                         "changed. (Description: %s; System error code: %d).",
                         "strSyncConflictKeepError", {loser, kept, why, Num(code)}));
    };
    // Two files of equal content are no conflict, whatever their times: each side keeps its file and the
    // indexes accept both as they are.
    if (localFile.size == remoteFile.size && SameContentAsServer(remote, local, listedSize)) {
        record(localFile.time, remoteFile.time != 0 ? remoteFile.time : localFile.time);
        // No copy was needed, so false is returned even though the pair is now settled in the
        // index.
        return false;
    }
    if (context.StopRequested()) {
        markSeen();
        return false;
    }
    if (localWins) {
        // The server's copy loses: it is kept beside itself on the server, and the source's takes the name.
        const QString kept = MakeFtpConflictPath(remote);
        if (kept.isEmpty()) {
            markSeen();
            return false;
        }
        // The server copy is renamed aside before the upload; if the rename fails neither file is
        // touched.
        if (Call([&] { return client_.Rename(remote, kept); }) != TFtpStatus::Ok) {
            keepError(remote, kept, client_.LastError(), client_.LastReplyCode());
            markSeen();
            return false;
        }
        Forget(remote);
        // The kept copy is listed with the server file's size so later lookups in this folder see
        // it.
        Remember(kept, false, remoteFile.size);
        keptBoth(kept);
        const qint64 stamp = EpochSeconds(local);
        if (!UploadOver(local, remote, false)) {
            markSeen();
            return false;
        }
        record(localFile.time, TimeAfterUpload(remote, stamp));
        return true;
    }
    // The source's copy loses: it is kept beside itself at the source once the server's is downloaded.
    const std::function<bool()> setAside = [&] {
        const QString kept = MakeConflictPath(local);
        if (kept.isEmpty())
            return false;
        const int error = FileSystem::RenameNoReplace(local, kept);
        if (error != 0) {
            keepError(local, kept, FileSystem::ErrorText(error), error);
            return false;
        }
        keptBoth(kept);
        return true;
    };
    // targetStays is false because the local file is moved aside rather than overwritten, so the
    // empty-source rule does not apply.
    if (!FetchFile(remote, local, RemoteSeconds(remote), listedSize, setAside, false)) {
        markSeen();
        return false;
    }
    const TDateTime localTime = FileModificationTime(local);
    record(localTime, localTime);
    return true;
}

// --- Registration ----------------------------------------------------------------------------------------

void RegisterFtpStorage() {
    // Each run gets its own storage, and with it its own client and connection.
    SetFtpStorageFactory([](TRunContext& context) { return std::make_unique<TFtpStorage>(context); });
}
