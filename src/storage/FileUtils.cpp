/*
 * File operations for the engine, built on the status, open and listing wrappers of
 * platform/FileSystem. Attribute values come from one status of the entry, plus an open and an
 * inode-flag query when asked for. RecycleFile resolves the entry's absolute path, compares
 * devices to choose the home trash or a trash at the top of the entry's own mount, and hands over
 * to MoveIntoTrash. MoveIntoTrash prepares the trash folders, reserves an info file under a free
 * name, then renames the entry into files/. DeleteFolder relies on the recursive DeleteTree. No
 * state is kept between calls.
 */
#include "storage/FileUtils.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QDateTime>
#include <cerrno>
#include <ctime>
#include <vector>

#include "platform/DirEntry.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"

namespace {

using FileSystem::TFileStatus;

// A NUL character cannot pass through a C string to a system call, so such a path is refused
// together with empty and relative ones.
bool ValidAbsolutePath(const QString& path) {
    return !path.isEmpty() && path.startsWith(QLatin1Char('/')) && !path.contains(QChar(0));
}

// Drops every trailing slash but keeps a lone root: "/a//" gives "/a", and "///" gives "/".
QString WithoutTrailingSlash(const QString& path) {
    QString result = path;
    while (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

// The compressed and encrypted inode flags; regular files and folders only (opening anything else could
// block or have side effects).
void AddInodeFlags(const QString& path, const TFileStatus& st, quint32& attributes) {
    if (!st.IsFile() && !st.IsFolder())
        return;
    int fd = -1;
    // O_NOFOLLOW makes the open fail on a link instead of following it, and O_NONBLOCK keeps it
    // from waiting; a failed open adds no bits.
    if (FileSystem::Open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY, 0, fd) != 0)
        return;
    int flags = 0;
    // File systems without inode flags fail this query, and then neither Compressed nor Encrypted
    // is set.
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        if (flags & FS_COMPR_FL)
            attributes |= FileAttr::Compressed;
        if (flags & FS_ENCRYPT_FL)
            attributes |= FileAttr::Encrypted;
    }
    close(fd);
}

// Builds the FileAttr bits from one status; with withInodeFlags false no entry is opened, which is
// how FolderSizeAndCount calls it.
quint32 AttributesOf(const QString& path, const TFileStatus& st, bool withInodeFlags) {
    quint32 attributes = 0;
    if (st.IsFolder())
        attributes |= FileAttr::Directory;
    // Only the owner's write bit counts: mode 0444 gives ReadOnly, 0644 does not, and a link never
    // gets it.
    if (!st.IsSymLink() && (st.mode & S_IWUSR) == 0)
        attributes |= FileAttr::ReadOnly;
    // Hidden is decided by the name alone: ".profile" gives Hidden whatever its mode.
    if (FileSystem::FileNameOf(path).startsWith(QLatin1Char('.')))
        attributes |= FileAttr::Hidden;
    if (withInodeFlags)
        AddInodeFlags(path, st, attributes);
    return attributes;
}

// The home trash, where $XDG_DATA_HOME (or ~/.local/share) says.
QString HomeTrash() {
    // An unset or relative XDG_DATA_HOME falls back to HOME; HOME="/home/u/" gives
    // "/home/u/.local/share/Trash". Without an absolute HOME the result is empty and RecycleFile
    // skips the home trash.
    QString dataHome = DecodeFileName(qgetenv("XDG_DATA_HOME"));
    if (!dataHome.startsWith(QLatin1Char('/'))) {
        const QString home = DecodeFileName(qgetenv("HOME"));
        if (!home.startsWith(QLatin1Char('/')))
            return {};
        dataHome = WithoutTrailingSlash(home) + QStringLiteral("/.local/share");
    }
    return WithoutTrailingSlash(dataHome) + QStringLiteral("/Trash");
}

// The device of path or of its nearest existing ancestor.
bool DeviceOf(const QString& path, dev_t& device) {
    // Walks up parent by parent until a status succeeds, so a trash that is not created yet still
    // gets the device of the folder that will hold it.
    QString current = path;
    while (!current.isEmpty()) {
        TFileStatus st;
        if (FileSystem::Status(current, st, true) == 0) {
            device = st.device;
            return true;
        }
        // The root is the last folder tried; a failing root status ends the walk with false.
        if (current == QLatin1String("/"))
            return false;
        current = FileSystem::ParentFolder(current);
    }
    return false;
}

// Creates the trash with every missing parent, and its files/ and info/ subfolders one level each
// with mode 0700.
bool PrepareTrash(const QString& trash) {
    const QString folders[] = {trash, trash + QStringLiteral("/files"), trash + QStringLiteral("/info")};
    for (const QString& sub : folders) {
        if (FileSystem::IsFolder(sub))
            continue;
        const int error = sub == trash ? FileSystem::MakePath(sub) : FileSystem::MakeFolder(sub, 0700);
        // An error is tolerated when the folder exists afterwards, as when another process created
        // it in the meantime.
        if (error != 0 && !FileSystem::IsFolder(sub))
            return false;
        // The trash folder itself is limited to the owner once it has been created here.
        if (sub == trash)
            FileSystem::ChangeMode(sub, 0700);
    }
    return true;
}

// Writes the info file of a trashed entry under a free name (base, base.2, base.3 ...), created
// exclusively so that two deletions never pick the same name. Returns the chosen name or empty.
QString ReserveTrashName(const QString& trash, const QString& baseName, const QByteArray& infoText) {
    // Tries "a.txt", "a.txt.2", "a.txt.3" and so on, up to 9999 names; O_EXCL makes a taken name
    // fail with EEXIST, and the loop then moves on.
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? baseName : baseName + QLatin1Char('.') + QString::number(n);
        const QString infoPath = trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
        int fd = -1;
        const int error = FileSystem::Open(infoPath, O_WRONLY | O_CREAT | O_EXCL, 0600, fd);
        if (error == EEXIST)
            continue;
        if (error != 0)
            return {};
        // A short write counts as a failure, and the partial info file is removed so that no
        // incomplete record stays behind.
        const bool written =
            write(fd, infoText.constData(), static_cast<size_t>(infoText.size())) == infoText.size();
        close(fd);
        if (!written) {
            FileSystem::RemoveFile(infoPath);
            return {};
        }
        // A file of that name may linger in files/ without its info file; try the next name then.
        if (FileSystem::Exists(trash + QStringLiteral("/files/") + name)) {
            FileSystem::RemoveFile(infoPath);
            continue;
        }
        return name;
    }
    // All 9999 names taken gives an empty name, and MoveIntoTrash then fails.
    return {};
}

// The info file is written first and the entry renamed second; a failed rename removes the info
// file again, so the trash never records an entry that stayed in place.
bool MoveIntoTrash(const QString& trash, const QString& absolutePath, const QString& recordedPath) {
    if (!PrepareTrash(trash))
        return false;
    // Local time to the second, written without a zone suffix.
    const QString now =
        DateTime::ToQDateTime(DateTime::Now()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // The recorded path keeps the name's bytes; only '/' and the unreserved characters stay as they are.
    const QByteArray infoText = QByteArrayLiteral("[Trash Info]\nPath=") +
                                EncodeFileName(recordedPath).toPercentEncoding("/") +
                                QByteArrayLiteral("\nDeletionDate=") + now.toLatin1() + '\n';
    const QString name = ReserveTrashName(trash, FileSystem::FileNameOf(absolutePath), infoText);
    if (name.isEmpty())
        return false;
    // RenameNoReplace never overwrites an entry already in files/.
    if (FileSystem::RenameNoReplace(absolutePath, trash + QStringLiteral("/files/") + name) == 0)
        return true;
    FileSystem::RemoveFile(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
    return false;
}

// Deletes depth first and goes on after a failure, so as much as possible is removed; the result
// is false when any part failed.
bool DeleteTree(const QString& path) {
    TFileStatus st;
    if (FileSystem::Status(path, st) != 0)
        return false;
    if (!st.IsFolder())
        return FileSystem::RemoveFile(path) == 0;
    // A folder without the owner's rights cannot be listed or emptied; the owner may grant them.
    if ((st.mode & S_IRWXU) != S_IRWXU)
        FileSystem::ChangeMode(path, st.Permissions() | S_IRWXU);
    std::vector<FileSystem::TFolderEntry> entries;
    // The listing result is ignored: a folder that cannot be listed is left for RemoveFolder to
    // fail on.
    FileSystem::ListFolder(path, entries);
    bool ok = true;
    for (const FileSystem::TFolderEntry& entry : entries) {
        const QString child = path + QLatin1Char('/') + entry.name;
        // The recursive call comes before "&& ok", so an earlier failure does not skip deleting
        // this child.
        if (entry.type == FileSystem::TEntryType::Folder)
            ok = DeleteTree(child) && ok;
        else
            ok = FileSystem::RemoveFile(child) == 0 && ok;
    }
    return FileSystem::RemoveFolder(path) == 0 && ok;
}

}  // namespace

// lastIndexOf gives -1 without a slash, so mid(0) keeps the whole path; ".bashrc" has its dot at
// index 0 and gives "".
QString NameWithoutExtension(const QString& path) {
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

bool CheckFolder(const QString& folder, bool create, int* errorCode) {
    // Writes the code only when a pointer was given and always returns false, so every failure
    // exit is a single line.
    auto fail = [errorCode](int error) {
        if (errorCode != nullptr)
            *errorCode = error;
        return false;
    };
    if (!ValidAbsolutePath(folder))
        return fail(EINVAL);
    if (create) {
        // MakePath creates every missing parent, and its error ends the check; the status below
        // then confirms the folder.
        const int error = FileSystem::MakePath(folder);
        if (error != 0)
            return fail(error);
    }
    TFileStatus st;
    const int error = FileSystem::Status(folder, st, true);
    if (error != 0)
        return fail(error);
    if (!st.IsFolder())
        return fail(ENOTDIR);
    return true;
}

void FolderSizeAndCount(const QString& folder, qint64& bytes, int& count) {
    // Both outputs are zeroed first, so a folder that cannot be listed reports 0 bytes and 0
    // entries.
    bytes = 0;
    count = 0;
    std::vector<FileSystem::TFolderEntry> entries;
    if (FileSystem::ListFolder(folder, entries) != 0)
        return;
    // Trailing slashes are removed, so "/data/" and "/data" give the same child paths.
    const QString prefix = WithoutTrailingSlash(folder) + QLatin1Char('/');
    for (const FileSystem::TFolderEntry& entry : entries) {
        const QString path = prefix + entry.name;
        TFileStatus st;
        // An entry whose status fails, such as one removed after the listing, is skipped.
        if (FileSystem::Status(path, st) != 0)
            continue;
        // Only a value of exactly Directory is skipped: a folder "src" is skipped, while ".git"
        // has Directory|Hidden and is counted.
        if (AttributesOf(path, st, false) == FileAttr::Directory)
            continue;
        ++count;
        // A counted folder adds to count but not to bytes.
        if (!st.IsFolder())
            bytes += st.size;
    }
}

bool FolderHasNoFiles(const QString& folder) {
    qint64 bytes = 0;
    int count = 0;
    // The result is also true when the folder cannot be listed, since count stays 0.
    FolderSizeAndCount(folder, bytes, count);
    return count == 0;
}

bool FileInUse(const QString& file) {
    int fd = -1;
    if (FileSystem::OpenForReading(file, fd) != 0)
        return true;
    // Asks whether a read lock over the whole file could be placed; the kernel sets l_type to
    // F_UNLCK when nothing conflicts and otherwise describes the conflicting lock.
    struct flock lock {};
    lock.l_type = F_RDLCK;  // conflicts with write locks only
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    // A start of 0 with length 0 covers the whole file, up to its end and beyond.
    lock.l_len = 0;
    // A failing fcntl counts as not in use.
    const bool locked = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    close(fd);
    return locked;
}

int ReadOpenError(const QString& file) {
    int fd = -1;
    const int error = FileSystem::OpenForReading(file, fd);
    // The descriptor is closed only when the open succeeded.
    if (error == 0)
        close(fd);
    return error;
}

bool RecycleFile(const QString& file) {
    if (file.isEmpty() || !FileSystem::Exists(file))
        return false;
    // The absolute path of the entry itself: its folder resolved, its own name kept (a link is trashed as
    // the link).
    const QString name = FileSystem::FileNameOf(file);
    QString folder;
    // "." and ".." name no entry of their own that could be moved, so they are refused.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        FileSystem::CanonicalPath(FileSystem::ParentFolder(file), folder) != 0)
        return false;
    // A canonical parent "/home/u/docs" gives "/home/u/docs/a.txt", and a parent "/" gives
    // "/a.txt" without a doubled slash.
    const QString absolutePath = (folder == QLatin1String("/") ? folder : folder + QLatin1Char('/')) + name;
    dev_t fileDevice = 0;
    {
        TFileStatus st;
        if (FileSystem::Status(absolutePath, st) != 0)
            return false;
        fileDevice = st.device;
    }

    const QString homeTrash = HomeTrash();
    dev_t homeDevice = 0;
    // The home trash takes the entry only when the trash, or its nearest existing ancestor, is on
    // the entry's device; the recorded path is then absolute.
    if (!homeTrash.isEmpty() && DeviceOf(homeTrash, homeDevice) && homeDevice == fileDevice)
        return MoveIntoTrash(homeTrash, absolutePath, absolutePath);

    // The trash of the file's own file system, with the path recorded relative to its top folder.
    const QString top = Drives::MountOf(absolutePath).mountPoint;
    const QString topPrefix = top == QLatin1String("/") ? top : top + QLatin1Char('/');
    // A path that does not lie below the mount point found cannot be recorded relative to it, so
    // nothing is trashed.
    if (!absolutePath.startsWith(topPrefix))
        return false;
    // Mount "/media/usb" and entry "/media/usb/x/a.txt" give topPrefix "/media/usb/" and relative
    // "x/a.txt".
    const QString relative = absolutePath.mid(topPrefix.size());
    const QString uid = QString::number(getuid());
    TFileStatus shared;
    const QString sharedTrash = topPrefix + QStringLiteral(".Trash");
    // A shared .Trash is used only when it is a real folder with the sticky bit, as the trash rules want.
    if (FileSystem::Status(sharedTrash, shared) == 0 && shared.IsFolder() && (shared.mode & S_ISVTX) != 0) {
        // The per-user folder below .Trash is created by PrepareTrash when missing; when the move
        // fails, the user's own .Trash-uid is tried next.
        if (MoveIntoTrash(sharedTrash + QLatin1Char('/') + uid, absolutePath, relative))
            return true;
    }
    const QString ownTrash = topPrefix + QStringLiteral(".Trash-") + uid;
    TFileStatus own;
    // An existing .Trash-uid that is a link or belongs to another user is refused; a missing one
    // is created by MoveIntoTrash.
    if (FileSystem::Status(ownTrash, own) == 0 && (own.IsSymLink() || own.owner != getuid()))
        return false;
    return MoveIntoTrash(ownTrash, absolutePath, relative);
}

bool DeleteFolder(const QString& folder) {
    const QString path = WithoutTrailingSlash(folder);
    // "///" has already become "/", so the root is refused in any spelling.
    if (path.isEmpty() || path == QLatin1String("/"))
        return false;
    DeleteTree(path);
    // The outcome is judged by whether the path still exists, not by what DeleteTree returned.
    return !FileSystem::Exists(path);
}

TDateTime EvenSecondLocalTime(qint64 unixSeconds) {
    const time_t t = static_cast<time_t>(unixSeconds);
    struct tm local {};
    // A failed conversion gives 0, the same value as a missing file.
    if (localtime_r(&t, &local) == nullptr)
        return 0;
    // The local seconds are truncated, not the UTC ones: some zones are offset by odd seconds.
    return LocalDateTimeFromUnix(unixSeconds - (local.tm_sec % 2), 0);
}

TDateTime FileModificationTime(const QString& file) {
    TFileStatus st;
    if (FileSystem::Status(file, st) != 0 || st.IsFolder())
        return 0;
    return EvenSecondLocalTime(st.modificationTime.tv_sec);
}

quint32 FileAttributes(const QString& file) {
    TFileStatus st;
    if (FileSystem::Status(file, st) != 0)
        return 0;
    // Inode flags are included here, so every call opens regular files and folders.
    return AttributesOf(file, st, true);
}

bool FileHasAttributes(const QString& file, quint32 mask) {
    // Both bits must be set when mask is ReadOnly|Hidden; a mask of 0 always gives true.
    return (FileAttributes(file) & mask) == mask;
}

qint64 FileSize(const QString& file) {
    TFileStatus st;
    if (FileSystem::Status(file, st) != 0 || st.IsFolder())
        return 0;
    return st.size;
}

bool SafeDeleteFile(const QString& file, int* errorCode) {
    // Stores the code when asked for and turns it into the boolean result, so the status and mode
    // errors are passed out unchanged.
    auto result = [errorCode](int error) {
        if (errorCode != nullptr)
            *errorCode = error;
        return error == 0;
    };
    TFileStatus st;
    if (const int error = FileSystem::Status(file, st); error != 0)
        return result(error);
    // Links and folders keep their mode; for anything else the owner's write bit is added to the
    // existing permissions before removal.
    if (!st.IsSymLink() && !st.IsFolder() && (st.mode & S_IWUSR) == 0) {
        if (const int error = FileSystem::ChangeMode(file, st.Permissions() | S_IWUSR); error != 0)
            return result(error);
    }
    return result(FileSystem::RemoveFile(file));
}

quint32 FileCrc32(const QString& file) {
    int fd = -1;
    if (FileSystem::OpenForReading(file, fd) != 0)
        return 0;
    constexpr size_t kBlock = 65521;
    std::vector<unsigned char> buffer(kBlock);
    // crc32 with a null buffer gives zlib's initial value.
    uLong crc = crc32(0L, Z_NULL, 0);
    while (true) {
        const ssize_t n = read(fd, buffer.data(), kBlock);
        // A read interrupted by a signal is retried; any other read error gives 0.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            crc = 0;
            break;
        }
        if (n == 0)
            break;
        crc = crc32(crc, buffer.data(), static_cast<uInt>(n));
    }
    close(fd);
    return static_cast<quint32>(crc);
}

bool SameChecksum(const QString& a, const QString& b) {
    // Two files that both fail to read compare as equal, since both give 0.
    return FileCrc32(a) == FileCrc32(b);
}

bool SameFile(const QString& a, const QString& b) {
    TFileStatus la, lb;
    // When either status fails, the paths are compared as text.
    if (FileSystem::Status(a, la) != 0 || FileSystem::Status(b, lb) != 0)
        return a == b;
    if (la.device == lb.device && la.inode == lb.inode)
        return true;
    // When the entries differ, a second pair of statuses with the flag set decides, and both must
    // succeed.
    TFileStatus fa, fb;
    return FileSystem::Status(a, fa, true) == 0 && FileSystem::Status(b, fb, true) == 0 &&
           fa.device == fb.device && fa.inode == fb.inode;
}
