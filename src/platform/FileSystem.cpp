/*
 * Wraps the POSIX file calls behind QString paths, returning 0 or an errno value. File names
 * convert between bytes and QString without loss: valid UTF-8 decodes normally, and each byte of
 * an invalid sequence becomes one code unit in U+DC80..U+DCFF, which EncodeFileName turns back
 * into that byte. Every operation goes through Dispatch or Dispatch2. When the calling thread has
 * a TConfinement installed, these first ask its fault hook, then reach a path below a root through
 * the confinement's link-free parent descriptor and an *at call on the last component. Any other
 * path gets the plain call.
 */
#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <QList>

#include "platform/Confinement.h"

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // an escaped byte b (0x80..0xFF) is kEscapeBase + b

// Length of the valid UTF-8 sequence starting at bytes[i], or 0 when it is not one. Strict: overlong
// forms, encoded surrogates and values above U+10FFFF are invalid, as the standard has it.
int ValidSequenceLength(const unsigned char* bytes, qsizetype size, qsizetype i, char32_t& codePoint) {
    const unsigned char b0 = bytes[i];
    if (b0 < 0x80) {
        codePoint = b0;
        return 1;
    }
    int length = 0;
    char32_t lowest = 0;
    // Lead bytes C0 and C1 could only start overlong two-byte forms, and F5..FF only values above
    // U+10FFFF, so they are rejected here. The checks below catch the other overlong and surrogate
    // forms; e.g. E0 80 80 yields 0, which is below 0x800.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        codePoint = b0 & 0x1F;
        lowest = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        codePoint = b0 & 0x0F;
        lowest = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        codePoint = b0 & 0x07;
        lowest = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the array is invalid, so its lead byte is escaped.
    if (i + length > size)
        return 0;
    for (int k = 1; k < length; ++k) {
        const unsigned char b = bytes[i + k];
        if ((b & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits; e.g. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        codePoint = (codePoint << 6) | (b & 0x3F);
    }
    if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

void AppendUtf8(QByteArray& out, char32_t cp) {
    // The branch picks one to four bytes by the size of cp; the callers here pass at most
    // U+10FFFF.
    if (cp < 0x80) {
        out.append(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.append(static_cast<char>(0xC0 | (cp >> 6)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(static_cast<char>(0xE0 | (cp >> 12)));
        out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (cp >> 18)));
        out.append(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The encoded path, or an empty array for a path the system cannot take (empty or holding a NUL).
QByteArray Native(const QString& path) {
    QByteArray bytes = EncodeFileName(path);
    // A NUL would end the C string early and name a different path, so such a path is refused like
    // an empty one; callers turn the empty result into EINVAL.
    if (bytes.contains('\0'))
        return {};
    return bytes;
}

FileSystem::TEntryType TypeOfMode(mode_t mode) {
    using FileSystem::TEntryType;
    if (S_ISREG(mode))
        return TEntryType::File;
    if (S_ISDIR(mode))
        return TEntryType::Folder;
    if (S_ISLNK(mode))
        return TEntryType::SymLink;
    if (S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode))
        return TEntryType::Special;
    return TEntryType::Unknown;
}

using TOperation = TConfinement::TOperation;

// Runs at(folder descriptor, last component) for a path below a root of the thread's confinement, plain()
// for any other path. The fault hook of the confinement sees every operation first.
template <typename At, typename Plain>
int Dispatch(TOperation operation, const QString& path, At at, Plain plain) {
    TConfinement* confinement = TConfinement::Current();
    // With no confinement on this thread, the fault hook is not asked either.
    if (confinement == nullptr)
        return plain();
    // The hook runs before the path is located, so a test can fail the operation or change the
    // tree first.
    if (const int fault = confinement->Fault(operation, path); fault != 0)
        return fault;
    TConfinement::TPlace place;
    int error = 0;
    if (!confinement->Locate(path, place, error))
        return error;
    // A path outside every root, or a root itself, gets the plain call.
    if (place.root < 0)
        return plain();
    int folder = -1;
    // ParentFolder fails, with ELOOP for a link among the components of place.parent, and then the
    // operation is not tried at all.
    if ((error = confinement->ParentFolder(place, folder)) != 0)
        return error;
    error = at(folder, place.leaf.constData());
    // Only ENOENT below a subfolder is retried; a leaf directly under the root has the root's
    // descriptor as its parent.
    if (error == ENOENT && !place.parent.isEmpty()) {
        // A kept descriptor of a folder that has been removed since (and perhaps made again): look again.
        struct stat st {};
        // st_nlink 0 on the held folder shows it was unlinked. Its cache entry, keyed by the
        // folder's own parent and name, is dropped, and one fresh walk is made. E.g. parent "a/b"
        // forgets the place with parent "a" and leaf "b".
        if (::fstat(folder, &st) == 0 && st.st_nlink == 0) {
            TConfinement::TPlace parentPlace;
            const qsizetype slash = place.parent.lastIndexOf('/');
            parentPlace.root = place.root;
            parentPlace.parent = slash < 0 ? QByteArray() : place.parent.left(slash);
            parentPlace.leaf = slash < 0 ? place.parent : place.parent.mid(slash + 1);
            confinement->Forget(parentPlace);
            if (confinement->ParentFolder(place, folder) == 0)
                error = at(folder, place.leaf.constData());
        }
    }
    return error;
}

// The same for an operation on two paths (a rename): each is reached as above; a path below no root is
// given to the call with AT_FDCWD.
template <typename At>
int Dispatch2(const QString& from, const QString& to, At at) {
    TConfinement* confinement = TConfinement::Current();
    const QByteArray nativeFrom = Native(from);
    const QByteArray nativeTo = Native(to);
    // Both paths are encoded first, so an empty or NUL-holding path gives EINVAL even without a
    // confinement.
    if (nativeFrom.isEmpty() || nativeTo.isEmpty())
        return EINVAL;
    if (confinement == nullptr)
        return at(AT_FDCWD, nativeFrom.constData(), AT_FDCWD, nativeTo.constData());
    // The hook sees only the source path, under the Rename operation.
    if (const int fault = confinement->Fault(TOperation::Rename, from); fault != 0)
        return fault;
    TConfinement::TPlace a;
    TConfinement::TPlace b;
    int error = 0;
    if (!confinement->Locate(from, a, error) || !confinement->Locate(to, b, error))
        return error;
    // A side below no root keeps AT_FDCWD and its full native path, so renameat treats it as a
    // plain path.
    int folderA = AT_FDCWD;
    int folderB = AT_FDCWD;
    // The second look-up never evicts the first: the cache drops its least recently used folder.
    if (a.root >= 0 && (error = confinement->ParentFolder(a, folderA)) != 0)
        return error;
    if (b.root >= 0 && (error = confinement->ParentFolder(b, folderB)) != 0)
        return error;
    error = at(folderA, a.root >= 0 ? a.leaf.constData() : nativeFrom.constData(), folderB,
               b.root >= 0 ? b.leaf.constData() : nativeTo.constData());
    // On success both places are forgotten: cached descriptors under the old name now lie
    // elsewhere, and those under the new name belonged to whatever was replaced.
    if (error == 0) {
        // What was renamed may have been a folder: its kept descriptors (and those below it) go.
        confinement->Forget(a);
        confinement->Forget(b);
    }
    return error;
}

int ResultOf(int rc) {
    // Turns a 0 or -1 system-call result into 0 or the errno that call set, so it must run right
    // after that call.
    return rc == 0 ? 0 : errno;
}

void FillStatus(const struct stat& st, FileSystem::TFileStatus& out) {
    out.size = static_cast<qint64>(st.st_size);
    // st_atim and st_mtim keep nanoseconds, so copied times can be set back exactly through
    // SetTimes.
    out.accessTime = st.st_atim;
    out.modificationTime = st.st_mtim;
    out.mode = st.st_mode;
    out.device = st.st_dev;
    out.inode = st.st_ino;
    out.owner = st.st_uid;
    out.group = st.st_gid;
}

}  // namespace

QString DecodeFileName(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        char32_t cp = 0;
        const int length = ValidSequenceLength(data, size, i, cp);
        // Each byte of an invalid sequence is escaped on its own, and decoding resumes at the next
        // byte; e.g. the byte FF becomes U+DCFF.
        if (length == 0) {
            out.append(QChar(static_cast<char16_t>(kEscapeBase + data[i])));
            ++i;
            continue;
        }
        // A code point above U+FFFF becomes a surrogate pair. E.g. U+1F600: v = 0xF600, high
        // 0xD800 + 0x3D = 0xD83D, low 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out.append(QChar(static_cast<char16_t>(0xD800 + (v >> 10))));
            out.append(QChar(static_cast<char16_t>(0xDC00 + (v & 0x3FF))));
        } else {
            out.append(QChar(static_cast<char16_t>(cp)));
        }
        i += length;
    }
    return out;
}

QByteArray EncodeFileName(const QString& name) {
    QByteArray out;
    out.reserve(name.size() + name.size() / 2);
    const qsizetype size = name.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = name[i].unicode();
        // A high surrogate followed by a low one is joined back into one code point; an unpaired
        // one falls through and is encoded alone.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < size) {
            const char16_t low = name[i + 1].unicode();
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u - 0xD800) << 10) | (low - 0xDC00)));
                ++i;
                continue;
            }
        }
        // Only U+DC80..U+DCFF are escapes, and each turns back into the single byte it stood for.
        // Since decoding never yields these units from valid UTF-8, encoding the decoded text
        // gives back the original bytes.
        if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) {
            out.append(static_cast<char>(u - kEscapeBase));
            continue;
        }
        AppendUtf8(out, u);
    }
    return out;
}

namespace FileSystem {

TEntryType TFileStatus::Type() const {
    return TypeOfMode(mode);
}

int Status(const QString& path, TFileStatus& out, bool followLinks) {
    const QByteArray native = Native(path);
    if (native.isEmpty())
        return EINVAL;
    struct stat st {};
    // Below a root a link is never followed, not even the last component.
    const int error = Dispatch(
        TOperation::Status, path,
        [&](int folder, const char* leaf) {
            return ResultOf(fstatat(folder, leaf, &st, AT_SYMLINK_NOFOLLOW));
        },
        [&] {
            return ResultOf(followLinks ? stat(native.constData(), &st) : lstat(native.constData(), &st));
        });
    if (error != 0)
        return error;
    // out is written only when the call succeeded.
    FillStatus(st, out);
    return 0;
}

bool Exists(const QString& path) {
    TFileStatus st;
    return Status(path, st) == 0;
}

bool IsFolder(const QString& path) {
    TFileStatus st;
    // Asks to follow links, so outside the roots a link to a folder counts as a folder. Below a
    // root the link itself is seen, and the answer is false.
    return Status(path, st, true) == 0 && st.IsFolder();
}

int ListFolder(const QString& folder, std::vector<TFolderEntry>& entries) {
    const QByteArray native = Native(folder);
    if (native.isEmpty())
        return EINVAL;
    int fd = -1;
    const int openError = Dispatch(
        TOperation::List, folder,
        [&](int parent, const char* leaf) {
            fd = openat(parent, leaf, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0)
                return 0;
            const int error = errno;
            // A link where the folder should be says so, as everywhere below a root.
            struct stat st {};
            // When the open fails with ENOTDIR, the entry is examined without following it, and a
            // link there is reported as ELOOP.
            if (error == ENOTDIR && fstatat(parent, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                return ELOOP;
            return error;
        },
        [&] {
            // Outside the roots, a link to a folder is followed and its target is listed.
            fd = open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            return fd < 0 ? errno : 0;
        });
    if (openError != 0)
        return openError;
    // On success fdopendir takes over fd, so the guard's closedir closes it; on failure fd is
    // closed here.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        close(fd);
        return error;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> guard(dir, closedir);
    while (true) {
        // A null readdir result means either the end of the folder or an error; only an errno set
        // during the call tells them apart, so it is cleared first.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            // An error partway leaves the entries read so far in the vector, which is appended to
            // and never cleared.
            if (errno != 0)
                return errno;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        TFolderEntry item;
        // QByteArray(name) stops at the NUL, and the name is decoded without loss so that it can
        // be encoded back to reach the entry.
        item.name = DecodeFileName(QByteArray(name));
        switch (entry->d_type) {
            case DT_REG:
                item.type = TEntryType::File;
                break;
            case DT_DIR:
                item.type = TEntryType::Folder;
                break;
            case DT_LNK:
                item.type = TEntryType::SymLink;
                break;
            case DT_FIFO:
            case DT_SOCK:
            case DT_CHR:
            case DT_BLK:
                item.type = TEntryType::Special;
                break;
            default: {
                // For a file system that gives no type in the entry, fstatat relative to the open
                // folder, without following links, decides it; on failure item.type keeps its
                // initial value.
                struct stat st {};
                if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                    item.type = TypeOfMode(st.st_mode);
                break;
            }
        }
        entries.push_back(std::move(item));
    }
    return 0;
}

int MakeFolder(const QString& path, mode_t mode) {
    const QByteArray native = Native(path);
    if (native.isEmpty())
        return EINVAL;
    // Outside the roots mkdir follows links in the parent components; the mode is further reduced
    // by the process umask.
    return Dispatch(
        TOperation::MakeFolder, path,
        [&](int folder, const char* leaf) { return ResultOf(mkdirat(folder, leaf, mode)); },
        [&] { return ResultOf(mkdir(native.constData(), mode)); });
}

namespace {

int MakePlainPath(QByteArray native) {
    // Trailing slashes are dropped, so "/a/b/" is handled as "/a/b".
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    struct stat st {};
    // stat follows links, so an existing link to a folder counts as already made.
    if (stat(native.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : EEXIST;
    // Create each missing component from the top; a component made meanwhile by someone else is fine.
    for (qsizetype i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native[i] != '/')
            continue;
        const QByteArray part = native.left(i);
        if (part.endsWith('/'))
            continue;
        if (mkdir(part.constData(), 0777) != 0) {
            const int error = errno;
            // On EEXIST the entry is checked with stat, so a folder (or a link to one) made
            // meanwhile by someone else passes.
            if (error == EEXIST && stat(part.constData(), &st) == 0) {
                if (S_ISDIR(st.st_mode))
                    continue;
                // Something other than a folder stands where a parent should be.
                return i < native.size() ? ENOTDIR : EEXIST;
            }
            return error;
        }
    }
    return 0;
}

}  // namespace

int MakePath(const QString& path) {
    QByteArray native = Native(path);
    if (native.isEmpty())
        return EINVAL;
    TConfinement* confinement = TConfinement::Current();
    TConfinement::TPlace place;
    int error = 0;
    if (confinement != nullptr && !confinement->Locate(path, place, error))
        return error;
    // Without a confinement, or below no root, the folders are made with plain paths that follow
    // links.
    if (confinement == nullptr || place.root < 0)
        return MakePlainPath(native);
    // The root is made as any path outside it; below it each folder is made (or found) link-free.
    const QString root = confinement->Roots()[static_cast<size_t>(place.root)];
    // The root is made with plain calls, because the user's root path may itself contain links.
    if ((error = MakePlainPath(Native(root))) != 0)
        return error;
    // below holds every component under the root; e.g. root "/dst" and path "/dst/a/b" give "a/b".
    const QByteArray below = place.parent.isEmpty() ? place.leaf : place.parent + '/' + place.leaf;
    // For root "/", current starts empty, so the first step gives "/a" rather than "//a".
    QString current = root == QLatin1String("/") ? QString() : root;
    const QList<QByteArray> parts = below.split('/');
    for (int i = 0; i < parts.size(); ++i) {
        current += QLatin1Char('/') + DecodeFileName(parts[i]);
        TFileStatus st;
        // Status and MakeFolder are dispatched below the root again, so each step is reached
        // without links, and a link met at any step gives ELOOP.
        error = Status(current, st);
        if (error == 0) {
            if (st.IsFolder())
                continue;
            if (st.IsSymLink())
                return ELOOP;
            // A non-folder in the middle of the path gives ENOTDIR; at the end it gives EEXIST.
            return i + 1 < parts.size() ? ENOTDIR : EEXIST;
        }
        if (error != ENOENT)
            return error;
        error = MakeFolder(current, 0777);
        // A folder made by another process between the check and mkdirat is not an error.
        if (error == EEXIST && Status(current, st) == 0 && st.IsFolder())
            continue;
        if (error != 0)
            return error;
    }
    return 0;
}

int RemoveFolder(const QString& path) {
    const QByteArray native = Native(path);
    if (native.isEmpty())
        return EINVAL;
    TConfinement::TPlace place;
    const int error = Dispatch(
        TOperation::RemoveFolder, path,
        [&](int folder, const char* leaf) { return ResultOf(unlinkat(folder, leaf, AT_REMOVEDIR)); },
        [&] { return ResultOf(rmdir(native.constData())); });
    // After success, the cached descriptors of the removed folder and of everything below it are
    // dropped, so a folder made later at that path is not reached through the old one.
    if (error == 0 && TConfinement::Current() != nullptr) {
        int ignored = 0;
        if (TConfinement::Current()->Locate(path, place, ignored))
            TConfinement::Current()->Forget(place);
    }
    return error;
}

int RemoveFile(const QString& path) {
    const QByteArray native = Native(path);
    if (native.isEmpty())
        return EINVAL;
    return Dispatch(
        TOperation::RemoveFile, path,
        [&](int folder, const char* leaf) { return ResultOf(unlinkat(folder, leaf, 0)); },
        [&] { return ResultOf(unlink(native.constData())); });
}

int Rename(const QString& from, const QString& to) {
    return Dispatch2(from, to, [](int fromFolder, const char* a, int toFolder, const char* b) {
        return ResultOf(renameat(fromFolder, a, toFolder, b));
    });
}

int RenameNoReplace(const QString& from, const QString& to) {
    return Dispatch2(from, to, [](int fromFolder, const char* a, int toFolder, const char* b) {
        if (renameat2(fromFolder, a, toFolder, b, RENAME_NOREPLACE) == 0)
            return 0;
        const int error = errno;
        // Older kernels and some file systems (network ones among them) lack the flag.
        if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
            return error;
        // Without the flag, an existing entry at b, link or not, is refused with EEXIST, and
        // otherwise a plain renameat is made.
        struct stat st {};
        if (fstatat(toFolder, b, &st, AT_SYMLINK_NOFOLLOW) == 0)
            return EEXIST;
        return ResultOf(renameat(fromFolder, a, toFolder, b));
    });
}

int Open(const QString& path, int flags, mode_t mode, int& fd) {
    const QByteArray native = Native(path);
    if (native.isEmpty())
        return EINVAL;
    int result = -1;
    const int error = Dispatch(
        TOperation::Open, path,
        [&](int folder, const char* leaf) {
            // Below a root O_NOFOLLOW is added to the caller's flags, so a link as the last
            // component fails the open instead of opening its target.
            result = openat(folder, leaf, flags | O_NOFOLLOW | O_CLOEXEC, mode);
            return result < 0 ? errno : 0;
        },
        [&] {
            result = open(native.constData(), flags | O_CLOEXEC, mode);
            return result < 0 ? errno : 0;
        });
    if (error != 0)
        return error;
    // fd is written only on success.
    fd = result;
    return 0;
}

int OpenForReading(const QString& path, int& fd) {
    // O_NONBLOCK keeps a FIFO from blocking the open; regular files ignore it.
    return Open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK, 0, fd);
}

int SetTimes(const QString& path, const timespec& accessTime, const timespec& modificationTime) {
    const QByteArray native = Native(path);
    if (native.isEmpty())
        return EINVAL;
    const timespec times[2] = {accessTime, modificationTime};
    return Dispatch(
        TOperation::SetTimes, path,
        [&](int folder, const char* leaf) {
            // AT_SYMLINK_NOFOLLOW in both branches: the times of a link are set on the link
            // itself, even outside the roots.
            return ResultOf(utimensat(folder, leaf, times, AT_SYMLINK_NOFOLLOW));
        },
        [&] { return ResultOf(utimensat(AT_FDCWD, native.constData(), times, AT_SYMLINK_NOFOLLOW)); });
}

int ChangeMode(const QString& path, mode_t mode) {
    const QByteArray native = Native(path);
    if (native.isEmpty())
        return EINVAL;
    return Dispatch(
        TOperation::ChangeMode, path,
        [&](int folder, const char* leaf) {
            // A link below a root is not followed to what it points to; links have no mode of their own.
            struct stat st {};
            // The entry's type is read without following it, so that a link is told apart from its
            // target.
            if (fstatat(folder, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return errno;
            if (S_ISLNK(st.st_mode))
                return EOPNOTSUPP;
            if (fchmodat(folder, leaf, mode, AT_SYMLINK_NOFOLLOW) == 0)
                return 0;
            const int error = errno;
            // Where the C library cannot change the mode without following (no /proc), the entry was
            // seen to be no link just now.
            if (error != EOPNOTSUPP && error != ENOSYS)
                return error;
            return ResultOf(fchmodat(folder, leaf, mode, 0));
        },
        [&] { return ResultOf(chmod(native.constData(), mode)); });
}

int ChangeOwner(const QString& path, uid_t owner, gid_t group) {
    const QByteArray native = Native(path);
    if (native.isEmpty())
        return EINVAL;
    // Both branches change the owner of a link itself, never its target.
    return Dispatch(
        TOperation::ChangeOwner, path,
        [&](int folder, const char* leaf) {
            return ResultOf(fchownat(folder, leaf, owner, group, AT_SYMLINK_NOFOLLOW));
        },
        [&] { return ResultOf(lchown(native.constData(), owner, group)); });
}

int ReadSymLink(const QString& path, QString& target) {
    const QByteArray native = Native(path);
    if (native.isEmpty())
        return EINVAL;
    // The buffer starts at 256 bytes and grows as long as the target might have been cut.
    QByteArray buffer(256, Qt::Uninitialized);
    while (true) {
        ssize_t n = -1;
        const int error = Dispatch(
            TOperation::ReadLink, path,
            [&](int folder, const char* leaf) {
                n = readlinkat(folder, leaf, buffer.data(), static_cast<size_t>(buffer.size()));
                return n < 0 ? errno : 0;
            },
            [&] {
                n = readlink(native.constData(), buffer.data(), static_cast<size_t>(buffer.size()));
                return n < 0 ? errno : 0;
            });
        if (error != 0)
            return error;
        // readlink appends no NUL and truncates without error, so only a result shorter than the
        // buffer proves the whole target fit. E.g. a 300-byte target fills 256 bytes, and the loop
        // retries with 1024.
        if (n < buffer.size()) {
            buffer.truncate(n);
            target = DecodeFileName(buffer);
            return 0;
        }
        // The target may have been cut off: try again with more room.
        if (buffer.size() >= (1 << 20))
            return ENAMETOOLONG;
        // The buffer grows fourfold, 256, 1024, 4096 and so on, until it reaches 1 MiB; a target
        // that still fills it gives ENAMETOOLONG.
        buffer.resize(buffer.size() * 4);
    }
}

int MakeSymLink(const QString& target, const QString& linkPath) {
    const QByteArray t = Native(target);
    const QByteArray l = Native(linkPath);
    if (t.isEmpty() || l.isEmpty())
        return EINVAL;
    // The target text is stored as given and is never resolved; only linkPath is dispatched, so
    // its folder is reached without links.
    return Dispatch(
        TOperation::MakeLink, linkPath,
        [&](int folder, const char* leaf) { return ResultOf(symlinkat(t.constData(), folder, leaf)); },
        [&] { return ResultOf(symlink(t.constData(), l.constData())); });
}

int WriteFault(const QString& path) {
    TConfinement* confinement = TConfinement::Current();
    // Only the fault hook is asked: a write goes to an open descriptor, so there is no path to
    // reach, and 0 means go on.
    return confinement == nullptr ? 0 : confinement->Fault(TOperation::Write, path);
}

int CanonicalPath(const QString& path, QString& out) {
    const QByteArray native = Native(path);
    if (native.isEmpty())
        return EINVAL;
    // realpath with a null buffer allocates the result, which must be released with free. It
    // follows every link, needs the whole path to exist, and goes through no Dispatch.
    std::unique_ptr<char, void (*)(void*)> resolved(realpath(native.constData(), nullptr), std::free);
    if (!resolved)
        return errno;
    out = DecodeFileName(QByteArray(resolved.get()));
    return 0;
}

QString ErrorText(int errnoValue) {
    char buffer[256] = {};
    // The GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = strerror_r(errnoValue, buffer, sizeof buffer);
    // The message is in the locale's encoding, hence fromLocal8Bit.
    return QString::fromLocal8Bit(text != nullptr ? text : buffer);
}

QString ParentFolder(const QString& path) {
    // Purely textual: "a" gives ".", "/a" gives "/", and "/a/b/" gives "/a"; neither ".." nor
    // links are interpreted.
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return trimmed.left(slash);
}

QString FileNameOf(const QString& path) {
    // Purely textual: "/a/b/" gives "b", "a" gives "a", and "/" gives an empty string.
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

}  // namespace FileSystem
