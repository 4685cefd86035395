#include "engine/RunClaim.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <limits>
#include <vector>

#include "logging/RunContext.h"
#include "model/Task.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "settings/FormatText.h"
#include "settings/GlobalSettings.h"
#include "settings/Language.h"
#include "storage/Transfer.h"

namespace {

constexpr qint64 kMaxRecordSize = 1024 * 1024;
// The source folders in a record only tell the user what the run was about; a task with very many of
// them must not make a record too large to be read back.
constexpr int kMaxRecordedSources = 64;
// Folders deeper than this are not walked (each level holds a descriptor open); the record of the
// killed run then stays, and a later run looks again.
constexpr int kMaxDepth = 128;
// While another process removes leftovers of the task (it holds the lock exclusively), a starting run
// waits for it in steps.
constexpr int kLockWaitStepMs = 100;
// Turning the exclusive hold shared does not wait on anyone; a few steps are plenty.
constexpr int kLockWaitSteps = 50;

const char* const kRecordHeader = "Tarnovex run record 1";

QString Text(const char* english, const char* key, std::initializer_list<QString> args = {}) {
    return FormatText(Translate(QString::fromUtf8(english), QString::fromUtf8(key)), args);
}

QString WithSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool IsRunTempFolderName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^~Tarnovex-[0-9]+$"));
    return pattern.match(name).hasMatch();
}

// A run's temporary folder goes by a hidden name of its own while it is being made (".new") and while
// it is being removed (".old"): a kill in between leaves a folder whose name tells the task (by its tag)
// and the process, where "~Tarnovex-N" would tell nothing.
QString StagingName(const QString& tag, const char* stage) {
    return QStringLiteral(".~Tarnovex-%1-%2-%3.%4")
        .arg(tag)
        .arg(::getpid())
        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))
        .arg(QLatin1String(stage));
}

// The pid in a staging name of the task with the tag; 0 for any other name.
qint64 StagingPid(const QString& name, const QString& tag) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\.~Tarnovex-([0-9a-f]{8})-([0-9]+)-[0-9a-f]{16}\\.(?:new|old)$"));
    const QRegularExpressionMatch match = pattern.match(name);
    return match.hasMatch() && match.captured(1) == tag ? match.captured(2).toLongLong() : 0;
}

class TFd {
public:
    explicit TFd(int fd = -1) : fd_(fd) {}
    ~TFd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// A small regular file below dirFd (not through a link), bounded by kMaxRecordSize.
bool ReadSmallFile(int dirFd, const QByteArray& name, QByteArray& out) {
    TFd fd(::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    out.clear();
    char buffer[4096];
    while (out.size() < kMaxRecordSize) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buffer, n);
    }
    return false;  // larger than any record
}

// Writes the file through a temporary name and a rename, so a kill never leaves half a record.
bool WriteFileAtomically(const QString& path, const QByteArray& data) {
    const QString temp = path + QStringLiteral(".new");
    int fd = -1;
    if (FileSystem::Open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600, fd) != 0)
        return false;
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    if (done != data.size() || FileSystem::Rename(temp, path) != 0) {
        FileSystem::RemoveFile(temp);
        return false;
    }
    return true;
}

// Field 22 of /proc/PID/stat: the start time of the process in clock ticks after boot; 0 when unknown.
qint64 ProcessStartTicks(qint64 pid) {
    QByteArray text;
    const QByteArray path = "/proc/" + QByteArray::number(pid);
    TFd folder(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 || !ReadSmallFile(folder.get(), "stat", text))
        return 0;
    // The name in parentheses may hold blanks and parentheses itself: the fields follow the last ')'.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    // fields[0] is field 3 (the state).
    return fields.size() > 19 ? fields[19].toLongLong() : 0;
}

QByteArray EncodeValue(const QString& path) {
    return EncodeFileName(path).toPercentEncoding("/~");
}

QString DecodeValue(const QByteArray& value) {
    return DecodeFileName(QByteArray::fromPercentEncoding(value));
}

// Removes leftovers for one task and counts what it removed. Every walk goes through folder
// descriptors opened without following links, so it never leaves the folder it was given.
class TCleaner {
public:
    TCleaner(TRunContext& context, const QString& taskId)
        : context_(context), taskId_(taskId), tag_(TransferTempTag(taskId)) {}

    int Files() const { return files_; }
    qint64 Bytes() const { return bytes_; }

    // Removes the task's temporary copies below root. False when some of it could not be looked at
    // (absent, unreadable, too deep, or the run was stopped): a later run should look again.
    bool CleanRoot(const QString& root) {
        if (!root.startsWith(QLatin1Char('/')))
            return true;
        int fd = -1;
        // The root itself is reached as the copies reached it; only what lies below is never followed.
        const int error = FileSystem::Open(root, O_RDONLY | O_DIRECTORY, 0, fd);
        if (error != 0) {
            context_.LogMessage(TLogKind::lkSummary,
                                Text("The folder \"%s\" can't be looked at now; a later run looks for the "
                                     "leftovers of the interrupted run there again.",
                                     "strLeftoverFolderAbsent", {root}));
            return false;
        }
        return Walk(fd, WithSlash(root), 0);
    }

    // Removes a temporary folder of a run of this task, when it is a "~Tarnovex-N" folder that holds
    // this task's record from a process that is gone. True when it is gone (or never was one of them).
    bool RemoveTempFolder(const QString& path) {
        const QString clean = QDir::cleanPath(path);
        const QString name = FileSystem::FileNameOf(clean);
        if (!clean.startsWith(QLatin1Char('/')) || !IsRunTempFolderName(name))
            return true;
        const auto wanted = [this](const TRunRecord* record) {
            return record != nullptr && record->TaskId == taskId_ &&
                   record->DataFolder == Paths::UserDataFolder() && !IsLive(*record);
        };
        return RemoveFolderOfRun(FileSystem::ParentFolder(clean), name, wanted, true);
    }

    // Removes a temporary folder of this task caught under its staging name (being made or removed when
    // its run was killed), unless its process lives.
    void RemoveStagingFolder(const QString& base, const QString& name) {
        const qint64 pid = StagingPid(name, tag_);
        if (pid <= 0)
            return;
        const auto wanted = [pid](const TRunRecord* record) {
            TRunRecord owner;
            owner.Pid = pid;
            if (record != nullptr && record->Pid == pid)
                owner = *record;  // its start time tells a reused pid
            return !IsLive(owner);
        };
        RemoveFolderOfRun(base, name, wanted, false);
    }

    // A record of the calling process names a run that did not remove it (the lock says no run of the
    // task is active), so only another living process counts.
    static bool IsLive(const TRunRecord& record) { return record.Pid != ::getpid() && record.ProcessAlive(); }

private:
    // Removes the folder base/name (not through a link, and only one of this user) when wanted says so
    // for the record inside (nullptr when it has none that can be read). The record goes last, and a
    // folder of its final name is first given a staging name of this run: a clean-up that is itself
    // killed still leaves a folder that a later run knows.
    template <typename F>
    bool RemoveFolderOfRun(const QString& base, QString name, F wanted, bool park) {
        int baseFd = -1;
        if (FileSystem::Open(base, O_RDONLY | O_DIRECTORY, 0, baseFd) != 0)
            return true;
        TFd baseHeld(baseFd);
        const QByteArray nativeName = EncodeFileName(name);
        TFd folder(::openat(baseFd, nativeName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (folder.get() < 0 || ::fstat(folder.get(), &st) != 0 || st.st_uid != ::geteuid())
            return true;
        QByteArray text;
        TRunRecord record;
        const QByteArray recordName = EncodeFileName(TempFolderRecordName());
        const bool hasRecord =
            ReadSmallFile(folder.get(), recordName, text) && TRunRecord::Parse(text, record);
        if (!wanted(hasRecord ? &record : nullptr))
            return true;
        const QString shown = WithSlash(base) + name + QLatin1Char('/');
        if (park) {
            const QString parked = StagingName(tag_, "old");
            if (const int error =
                    FileSystem::RenameNoReplace(WithSlash(base) + name, WithSlash(base) + parked);
                error != 0)
                return Failed(shown, error);
            name = parked;
        }
        const QByteArray removedName = EncodeFileName(name);
        bool removed = RemoveContents(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0), shown, 0, recordName);
        if (removed && ::unlinkat(folder.get(), recordName.constData(), 0) != 0 && errno != ENOENT)
            removed = Failed(shown + TempFolderRecordName(), errno);
        if (removed && ::unlinkat(baseFd, removedName.constData(), AT_REMOVEDIR) != 0)
            removed = Failed(shown, errno);
        if (removed)
            context_.LogMessage(TLogKind::lkFile,
                                Text("Removed the temporary folder \"%s\" of an interrupted run.",
                                     "strLeftoverTempFolderRemoved", {shown}));
        return removed;
    }

    bool Failed(const QString& path, int error) {
        context_.LogMessage(
            TLogKind::lkWarning,
            Text("Can't remove \"%s\", left behind by an interrupted run. (Description: %s; "
                 "System error code: %d).",
                 "strLeftoverRemoveError", {path, FileSystem::ErrorText(error), QString::number(error)}));
        return false;
    }

    // Walks the folder open as fd (taken over), removing this task's temporary copies.
    bool Walk(int fd, const QString& path, int depth) {
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            ::close(fd);
            return false;
        }
        if (context_.StopRequested()) {
            ::closedir(dir);
            return false;
        }
        bool complete = true;
        std::vector<QByteArray> folders;
        while (dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            struct stat st {};
            if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                folders.push_back(name);
                continue;
            }
            const QString decoded = DecodeFileName(name);
            if (!IsTransferTempName(decoded) || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
                continue;
            const QString tag = TransferTempNameTag(decoded);
            if (tag.isEmpty()) {
                // Made before names carried their task: another task, or a run of an earlier version
                // that is still going, may own it.
                context_.LogMessage(TLogKind::lkWarning,
                                    Text("Leaving \"%s\" in place: a temporary copy of an earlier version of "
                                         "the program, of which it cannot be told which Task made it.",
                                         "strLeftoverOldTempCopy", {path + decoded}));
                continue;
            }
            if (tag != tag_)
                continue;
            if (::unlinkat(::dirfd(dir), entry->d_name, 0) != 0) {
                complete = Failed(path + decoded, errno) && complete;
                continue;
            }
            Removed(path + decoded, S_ISREG(st.st_mode) ? st.st_size : 0);
        }
        for (const QByteArray& name : folders) {
            if (depth >= kMaxDepth) {
                complete = false;
                continue;
            }
            const int child =
                ::openat(::dirfd(dir), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                // Replaced by a link or a file since it was looked at: nothing of a copy is below it.
                if (errno != ELOOP && errno != ENOTDIR && errno != ENOENT)
                    complete = false;
                continue;
            }
            complete = Walk(child, path + DecodeFileName(name) + QLatin1Char('/'), depth + 1) && complete;
        }
        ::closedir(dir);
        return complete;
    }

    // Removes everything in the folder open as fd (taken over) but the entry named keep.
    bool RemoveContents(int fd, const QString& path, int depth, const QByteArray& keep = {}) {
        DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
        if (dir == nullptr) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        bool complete = true;
        std::vector<QByteArray> names;
        while (dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != ".." && name != keep)
                names.push_back(name);
        }
        for (const QByteArray& name : names) {
            const QString shown = path + DecodeFileName(name);
            struct stat st {};
            if (::fstatat(::dirfd(dir), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                const int child = depth < kMaxDepth
                                      ? ::openat(::dirfd(dir), name.constData(),
                                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                      : -1;
                if (child < 0) {
                    complete = Failed(shown, depth < kMaxDepth ? errno : ENAMETOOLONG) && complete;
                    continue;
                }
                if (!RemoveContents(child, shown + QLatin1Char('/'), depth + 1)) {
                    complete = false;  // said by the failure inside
                    continue;
                }
                if (::unlinkat(::dirfd(dir), name.constData(), AT_REMOVEDIR) != 0)
                    complete = Failed(shown, errno) && complete;
                continue;
            }
            if (::unlinkat(::dirfd(dir), name.constData(), 0) != 0) {
                complete = Failed(shown, errno) && complete;
                continue;
            }
            ++files_;
            bytes_ += S_ISREG(st.st_mode) ? st.st_size : 0;
        }
        ::closedir(dir);
        return complete;
    }

    void Removed(const QString& path, qint64 size) {
        ++files_;
        bytes_ += size;
        context_.LogMessage(TLogKind::lkFile, Text("Removed \"%s\", left behind by an interrupted run.",
                                                   "strLeftoverFileRemoved", {path}));
    }

    TRunContext& context_;
    QString taskId_;
    QString tag_;
    int files_ = 0;
    qint64 bytes_ = 0;
};

// Takes the lock on fd without waiting; false when another holds it in a way that conflicts.
bool TryLock(int fd, int operation) {
    while (::flock(fd, operation | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Whether the lock file still has its name: a lock on a file that was replaced meanwhile protects
// nothing, since another run would lock the new one.
bool LockFileStillNamed(int fd, const QString& path) {
    struct stat held {};
    FileSystem::TFileStatus named;
    return ::fstat(fd, &held) == 0 && FileSystem::Status(path, named) == 0 && named.device == held.st_dev &&
           named.inode == held.st_ino;
}

}  // namespace

// --- the record ----------------------------------------------------------------------------------------

QByteArray TRunRecord::Format() const {
    QByteArray text = QByteArray(kRecordHeader) + '\n';
    text += "TaskID=" + TaskId.toUtf8().toPercentEncoding() + '\n';
    text += "Pid=" + QByteArray::number(Pid) + '\n';
    text += "Start=" + QByteArray::number(StartTicks) + '\n';
    text += "Data=" + EncodeValue(DataFolder) + '\n';
    if (!TempFolder.isEmpty())
        text += "Temp=" + EncodeValue(TempFolder) + '\n';
    for (const QString& root : CopyRoots)
        text += "CopyRoot=" + EncodeValue(root) + '\n';
    for (const QString& root : SourceRoots)
        text += "Source=" + EncodeValue(root) + '\n';
    return text;
}

bool TRunRecord::Parse(const QByteArray& text, TRunRecord& out) {
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.front() != kRecordHeader)
        return false;
    TRunRecord record;
    for (const QByteArray& line : lines) {
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (key == "TaskID")
            record.TaskId = QString::fromUtf8(QByteArray::fromPercentEncoding(value));
        else if (key == "Pid")
            record.Pid = value.toLongLong();
        else if (key == "Start")
            record.StartTicks = value.toLongLong();
        else if (key == "Data")
            record.DataFolder = DecodeValue(value);
        else if (key == "Temp")
            record.TempFolder = DecodeValue(value);
        else if (key == "CopyRoot")
            record.CopyRoots << DecodeValue(value);
        else if (key == "Source")
            record.SourceRoots << DecodeValue(value);
    }
    if (record.TaskId.isEmpty() || record.Pid <= 0)
        return false;
    out = record;
    return true;
}

bool TRunRecord::ProcessAlive() const {
    if (Pid <= 0 || Pid > std::numeric_limits<pid_t>::max())
        return false;
    if (::kill(static_cast<pid_t>(Pid), 0) != 0 && errno != EPERM)
        return false;
    const qint64 now = StartTicks != 0 ? ProcessStartTicks(Pid) : 0;
    return now == 0 || now == StartTicks;
}

TRunRecord TRunRecord::OfThisProcess(const QString& taskId) {
    TRunRecord record;
    record.TaskId = taskId;
    record.Pid = ::getpid();
    record.StartTicks = ProcessStartTicks(record.Pid);
    record.DataFolder = Paths::UserDataFolder();
    return record;
}

QStringList RunCopyRoots(const TTask& task) {
    QStringList candidates;
    if (task.DestType == TDestKind::dkLocal)
        candidates << task.DestinationFolder(-1);
    if (task.TaskAction == TTaskAction::taSynchronize)
        candidates << task.SourceFolderPath(0);
    if (task.VersionsKeepType == TVersionsKeepKind::vkArcFolder)
        candidates << task.VersionsArchiveFolder();
    if (task.DeleteKind == TDeleteKind::adkMoveArcFolder)
        candidates << task.DeletedArchiveFolder();
    QStringList folders;
    for (const QString& candidate : candidates)
        if (candidate.startsWith(QLatin1Char('/')))
            folders << WithSlash(QDir::cleanPath(candidate));
    QStringList roots;
    for (const QString& folder : folders) {
        const bool covered = std::any_of(folders.begin(), folders.end(), [&](const QString& other) {
            return other != folder && folder.startsWith(other);
        });
        if (!covered && !roots.contains(folder))
            roots << folder;
    }
    return roots;
}

QString RunRecordFolder() {
    return Paths::UserDataFolder() + QStringLiteral("Runs/");
}

QString TempFolderRecordName() {
    return QStringLiteral(".tarnovex-run");
}

// --- the claim -----------------------------------------------------------------------------------------

TRunClaim::TRunClaim(TRunContext& context) : context_(context) {}

TRunClaim::~TRunClaim() {
    Release();
}

void TRunClaim::Begin() {
    const TTask& task = context_.Task();
    tag_ = TransferTempTag(task.ID);
    record_ = TRunRecord::OfThisProcess(task.ID);
    record_.CopyRoots = RunCopyRoots(task);
    for (int i = 0; i < std::min(task.SourceFolderCount(), kMaxRecordedSources); ++i)
        record_.SourceRoots << task.SourceFolderPath(i);

    const QString folder = RunRecordFolder();
    if (FileSystem::MakePath(folder) != 0)
        return;
    const QString lockPath = folder + tag_ + QStringLiteral(".lock");
    bool exclusive = false;
    for (int attempt = 0; attempt < 3 && lockFd_ < 0; ++attempt) {
        int fd = -1;
        if (FileSystem::Open(lockPath, O_RDWR | O_CREAT | O_NOFOLLOW, 0600, fd) != 0)
            return;
        TFd held(fd);
        exclusive = TryLock(fd, LOCK_EX);
        if (!exclusive) {
            // Another run of the task is active (a shared hold comes at once), or is removing leftovers:
            // this run waits for it, however long its walk takes, since working without the claim
            // would let that walk take this run's copies for leftovers.
            bool waiting = false;
            while (!TryLock(fd, LOCK_SH)) {
                if (errno != EWOULDBLOCK)
                    return;
                if (!waiting)
                    context_.SetProgress(Text("Waiting for another run of this Task to remove leftovers",
                                              "strLeftoverWaiting"),
                                         0);
                waiting = true;
                if (!context_.SleepUnlessStopped(kLockWaitStepMs))
                    return;
            }
        }
        if (LockFileStillNamed(fd, lockPath))
            lockFd_ = held.release();
    }
    if (lockFd_ < 0)
        return;
    if (exclusive) {
        RemoveLeftovers();
        // The hold turns shared before this run makes anything, so a run that slips in meanwhile finds
        // nothing of this one to take for leftovers.
        bool shared = false;
        for (int step = 0; step < kLockWaitSteps && !shared; ++step) {
            shared = TryLock(lockFd_, LOCK_SH);
            if (!shared && (errno != EWOULDBLOCK || !context_.SleepUnlessStopped(kLockWaitStepMs)))
                break;
        }
        if (!shared) {
            ::close(lockFd_);
            lockFd_ = -1;
            return;
        }
    } else {
        context_.LogMessage(TLogKind::lkSummary,
                            Text("Another run of this Task is active; leftovers of interrupted runs are not "
                                 "looked for now.",
                                 "strLeftoverOtherRunActive"));
    }
    recordPath_ = folder + tag_ +
                  QStringLiteral("-%1-%2.run")
                      .arg(record_.Pid)
                      .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    WriteRecord();
    if (Claimed()) {
        journalPath_ = recordPath_.left(recordPath_.size() - 4) + QStringLiteral(".journal");
        int fd = -1;
        if (FileSystem::Open(journalPath_, O_WRONLY | O_CREAT | O_APPEND | O_TRUNC, 0600, fd) == 0)
            journalFd_ = fd;
    }
}

namespace {

// One journal line: the time as the exact text of the double, then for each file 'D' or 'S' and the path
// percent-encoded (so that a name holding a blank or a line break stays one field of one line).
QByteArray JournalLine(const TRunClaim::TJournalEntry& entry) {
    QByteArray line = QByteArray::number(entry.time, 'g', 17);
    for (const TRunClaim::TJournalFile& file : entry.files)
        line +=
            QByteArray(file.destination ? " D " : " S ") + EncodeFileName(file.path).toPercentEncoding("/");
    return line + '\n';
}

bool ParseJournalLine(const QByteArray& line, TRunClaim::TJournalEntry& entry) {
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() < 3 || parts.size() % 2 != 1)
        return false;
    bool ok = false;
    entry.time = parts[0].toDouble(&ok);
    if (!ok || entry.time <= 0)
        return false;
    for (qsizetype i = 1; i + 1 < parts.size(); i += 2) {
        if (parts[i] != "D" && parts[i] != "S")
            return false;
        TRunClaim::TJournalFile file;
        file.destination = parts[i] == "D";
        file.path = DecodeFileName(QByteArray::fromPercentEncoding(parts[i + 1]));
        if (!file.path.startsWith(QLatin1Char('/')))
            return false;
        entry.files.push_back(file);
    }
    return true;
}

// Journals bigger than this are not read: no run writes one (a line per stored file), and a damaged or
// planted file must not take the run's memory.
constexpr qint64 kMaxJournalBytes = 512LL * 1024 * 1024;

}  // namespace

void TRunClaim::Journal(const TJournalEntry& entry) {
    if (journalFd_ < 0)
        return;
    const QByteArray line = JournalLine(entry);
    // A line lost to a full disk costs only a copy made again next time.
    if (::write(journalFd_, line.constData(), static_cast<size_t>(line.size())) == line.size())
        journalWritten_ = true;
}

std::vector<TRunClaim::TJournalEntry> TRunClaim::EarlierJournals() {
    std::vector<TJournalEntry> entries;
    const QString folder = RunRecordFolder();
    std::vector<FileSystem::TFolderEntry> names;
    if (tag_.isEmpty() || FileSystem::ListFolder(folder, names) != 0)
        return entries;
    for (const FileSystem::TFolderEntry& name : names) {
        if (!name.name.startsWith(tag_ + QStringLiteral("-replay-")) ||
            !name.name.endsWith(QLatin1String(".journal")))
            continue;
        const QString path = folder + name.name;
        FileSystem::TFileStatus st;
        int fd = -1;
        if (FileSystem::Status(path, st) != 0 || !st.IsFile() || st.size > kMaxJournalBytes ||
            FileSystem::OpenForReading(path, fd) != 0)
            continue;
        TFd file(fd);
        QByteArray data;
        data.resize(static_cast<qsizetype>(st.size));
        qint64 done = 0;
        while (done < st.size) {
            const ssize_t n = ::read(fd, data.data() + done, static_cast<size_t>(st.size - done));
            if (n <= 0)
                break;
            done += n;
        }
        data.truncate(static_cast<qsizetype>(done));
        // A line cut by the kill is simply not complete: it ends without a line feed and is left out.
        const QList<QByteArray> lines = data.split('\n');
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            TJournalEntry entry;
            if (ParseJournalLine(lines[i], entry))
                entries.push_back(entry);
        }
        replayed_.append(path);
    }
    return entries;
}

void TRunClaim::IndexesSaved() {
    for (const QString& path : replayed_)
        FileSystem::RemoveFile(path);
    replayed_.clear();
    if (journalFd_ >= 0 && ::ftruncate(journalFd_, 0) == 0)
        journalWritten_ = false;
}

QString TRunClaim::ReplayJournalPath() const {
    return RunRecordFolder() + tag_ +
           QStringLiteral("-replay-%1.journal")
               .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

void TRunClaim::WriteRecord() {
    if (!WriteFileAtomically(recordPath_, record_.Format())) {
        // Without its record the run is not known to a later one: it leaves the claim rather than
        // pretend to hold it.
        recordPath_.clear();
        Release();
    }
}

QString TRunClaim::MakeTempFolder() {
    if (!Claimed())
        return MakeRunTempFolder();
    TRunRecord inside = record_;
    inside.CopyRoots.clear();
    inside.SourceRoots.clear();
    const QString staging = StagingName(tag_, "new");
    bool marked = false;
    const QString folder = MakeRunTempFolder(staging, [&](const QString& stagingFolder) {
        marked = WriteFileAtomically(stagingFolder + TempFolderRecordName(), inside.Format());
    });
    if (folder.isEmpty()) {
        // Not renamed into place: what was made under the staging name goes again.
        FileSystem::RemoveFile(RunTempBase() + staging + QLatin1Char('/') + TempFolderRecordName());
        FileSystem::RemoveFolder(RunTempBase() + staging);
        return {};
    }
    if (marked)
        tempRecordPath_ = folder + TempFolderRecordName();
    record_.TempFolder = folder;
    WriteRecord();
    return folder;
}

void TRunClaim::RemoveTempFolder(const QString& folder) {
    if (folder.isEmpty())
        return;
    const QString clean = QDir::cleanPath(folder);
    if (tempRecordPath_.isEmpty()) {
        FileSystem::RemoveFolder(clean);  // only an empty one: what a run left there stays for the user
        return;
    }
    // Under its staging name while its record goes, so that a kill in between leaves a folder that can
    // still be told.
    const QString parked = FileSystem::ParentFolder(clean) + QLatin1Char('/') + StagingName(tag_, "old");
    if (FileSystem::RenameNoReplace(clean, parked) != 0) {
        UnmarkTempFolder();
        FileSystem::RemoveFolder(clean);
        return;
    }
    FileSystem::RemoveFile(parked + QLatin1Char('/') + TempFolderRecordName());
    tempRecordPath_.clear();
    if (FileSystem::RemoveFolder(parked) != 0)
        FileSystem::RenameNoReplace(parked, clean);  // what the run left there stays, under its name
}

void TRunClaim::UnmarkTempFolder() {
    if (!tempRecordPath_.isEmpty())
        FileSystem::RemoveFile(tempRecordPath_);
    tempRecordPath_.clear();
}

void TRunClaim::Release() {
    if (journalFd_ >= 0)
        ::close(journalFd_);
    journalFd_ = -1;
    if (!journalPath_.isEmpty()) {
        // Entries that no saved index holds yet (the run stopped before saving) are kept for the next run.
        if (!journalWritten_ || FileSystem::Rename(journalPath_, ReplayJournalPath()) != 0)
            FileSystem::RemoveFile(journalPath_);
        journalPath_.clear();
    }
    UnmarkTempFolder();
    if (!recordPath_.isEmpty())
        FileSystem::RemoveFile(recordPath_);
    recordPath_.clear();
    if (lockFd_ >= 0)
        ::close(lockFd_);  // the lock goes with the descriptor; the file stays for the next run
    lockFd_ = -1;
}

void TRunClaim::RemoveLeftovers() {
    const QString folder = RunRecordFolder();
    const QString taskId = context_.Task().ID;
    std::vector<FileSystem::TFolderEntry> entries;
    if (FileSystem::ListFolder(folder, entries) != 0)
        return;
    int base = -1;
    if (FileSystem::Open(folder, O_RDONLY | O_DIRECTORY, 0, base) != 0)
        return;
    TFd folderFd(base);

    struct TDead {
        QString path;
        TRunRecord record;
    };
    std::vector<TDead> dead;
    const QString prefix = tag_ + QLatin1Char('-');
    for (const FileSystem::TFolderEntry& entry : entries) {
        if (!entry.name.startsWith(prefix))
            continue;
        const QString path = folder + entry.name;
        if (entry.name.endsWith(QLatin1String(".run.new"))) {
            FileSystem::RemoveFile(path);  // a record whose writing was killed
            continue;
        }
        if (!entry.name.endsWith(QLatin1String(".run")))
            continue;
        QByteArray text;
        TRunRecord record;
        if (!ReadSmallFile(base, EncodeFileName(entry.name), text) || !TRunRecord::Parse(text, record)) {
            FileSystem::RemoveFile(path);  // not a record any run could have written whole
            continue;
        }
        // A task of another ID with the same tag shares the lock, and so this decision, but not its
        // record.
        if (record.TaskId != taskId || record.DataFolder != Paths::UserDataFolder())
            continue;
        if (TCleaner::IsLive(record)) {
            // The lock says otherwise, but a living run may have lost its lock file: nothing is taken.
            context_.LogMessage(TLogKind::lkSummary,
                                Text("Another run of this Task is active; leftovers of interrupted runs are "
                                     "not looked for now.",
                                     "strLeftoverOtherRunActive"));
            return;
        }
        dead.push_back({path, record});
    }

    TCleaner cleaner(context_, taskId);
    if (!dead.empty()) {
        context_.LogMessage(TLogKind::lkSummary,
                            Text("An earlier run of this Task was interrupted; removing what it left behind.",
                                 "strLeftoverInterrupted"));
        // The walk of a large destination takes a while: the window says what the run is doing.
        context_.SetProgress(Text("Removing leftovers of an interrupted run", "strLeftoverProgress"), 0);
    }
    for (const TDead& run : dead) {
        bool complete = run.record.TempFolder.isEmpty() || cleaner.RemoveTempFolder(run.record.TempFolder);
        for (const QString& root : run.record.CopyRoots)
            complete = cleaner.CleanRoot(root) && complete;
        // What the killed run stored is kept for the indexes of this one.
        const QString journal = run.path.left(run.path.size() - 4) + QStringLiteral(".journal");
        if (FileSystem::Exists(journal))
            FileSystem::Rename(journal, ReplayJournalPath());
        // A record whose folders could not all be looked at stays, so a later run looks again.
        if (complete)
            FileSystem::RemoveFile(run.path);
    }
    // Temporary folders whose run had no record (or lost it) are known by the record inside.
    const QString tempBase = RunTempBase();
    std::vector<FileSystem::TFolderEntry> temps;
    if (FileSystem::ListFolder(tempBase, temps) == 0)
        for (const FileSystem::TFolderEntry& entry : temps) {
            if (entry.type != FileSystem::TEntryType::Folder)
                continue;
            if (IsRunTempFolderName(entry.name))
                cleaner.RemoveTempFolder(tempBase + entry.name);
            else
                cleaner.RemoveStagingFolder(tempBase, entry.name);
        }
    if (cleaner.Files() > 0 || !dead.empty())
        context_.LogMessage(
            TLogKind::lkSummary,
            Text("Leftovers of interrupted runs removed: %d files, %d bytes.", "strLeftoverRemoved",
                 {QString::number(cleaner.Files()), QString::number(cleaner.Bytes())}));
}
