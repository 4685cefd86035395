/*
 * Confines folder access to a set of absolute root folders. Locate splits a path into the
 * outermost root that holds it, a parent folder and a leaf. ParentFolder then opens that parent
 * from the root's descriptor without following any symbolic link, using openat2 when the kernel
 * allows it and otherwise a component-by-component walk. Root descriptors are opened on first use
 * and kept until destruction, while parent descriptors live in a small cache that evicts the least
 * recently used entry. Forget drops cached folders at or under a place. TConfinementScope makes a
 * confinement the thread's current one and restores the previous one on exit, so scopes nest.
 */
#include "platform/Confinement.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QList>
#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/FileSystem.h"

namespace {

// Set only by TConfinementScope; null on a thread where no scope is active.
thread_local TConfinement* currentConfinement = nullptr;

// Folder descriptors kept per confinement: enough for the folders a walk works in at one time.
constexpr std::size_t kCacheSize = 16;

// Whether openat2 is known to be missing (old kernels, some sandboxes): then the walk is used.
std::atomic<bool> noOpenat2{false};

// A lone "/" is kept, so "/a//" becomes "/a" and "/" stays "/".
QString WithoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Returns 0 and sets fd, or returns errno. RESOLVE_BENEATH refuses any step that leaves rootFd,
// and RESOLVE_NO_SYMLINKS makes any link in the path fail.
int OpenBeneath(int rootFd, const QByteArray& relative, int& fd) {
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long result = syscall(SYS_openat2, rootFd, relative.constData(), &how, sizeof how);
    if (result >= 0) {
        fd = static_cast<int>(result);
        return 0;
    }
    return errno;
}

}  // namespace

TConfinement::TConfinement() = default;

TConfinement::~TConfinement() {
    for (const int fd : rootFds_)
        if (fd >= 0)
            ::close(fd);
    for (const TCached& cached : cache_)
        ::close(cached.fd);
}

// Relative or empty roots are ignored, and so are duplicates after trimming. The -1 slot keeps
// rootFds_ parallel to roots_ until RootFolder opens it.
void TConfinement::AddRoot(const QString& root) {
    if (root.isEmpty() || !root.startsWith(QLatin1Char('/')))
        return;
    const QString plain = WithoutTrailingSlash(root);
    if (std::find(roots_.begin(), roots_.end(), plain) != roots_.end())
        return;
    roots_.push_back(plain);
    rootFds_.push_back(-1);
}

TConfinement* TConfinement::Current() {
    return currentConfinement;
}

// Returns true with a default place when the path is under no root or is a root itself. For
// example, with roots "/data" and "/data/x", the path "/data/x/y/z" picks "/data", giving parent
// "x/y" and leaf "z".
bool TConfinement::Locate(const QString& path, TPlace& place, int& error) const {
    place = TPlace();
    error = 0;
    // The outermost root that holds the path: an inner root is reached from it, link-free.
    int best = -1;
    for (int i = 0; i < static_cast<int>(roots_.size()); ++i) {
        const QString& root = roots_[static_cast<size_t>(i)];
        // The character after the root must be '/', so root "/data" does not match "/database".
        const bool below = root == QLatin1String("/")
                               ? path.size() > 1 && path.startsWith(QLatin1Char('/'))
                               : path.size() > root.size() + 1 && path.startsWith(root) &&
                                     path[root.size()] == QLatin1Char('/');
        if (below && (best < 0 || root.size() < roots_[static_cast<size_t>(best)].size()))
            best = i;
    }
    if (best < 0)
        return true;
    const QString& root = roots_[static_cast<size_t>(best)];
    QString rest = path.mid(root == QLatin1String("/") ? 1 : root.size() + 1);
    while (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    if (rest.isEmpty())
        return true;  // the root itself
    const QByteArray bytes = EncodeFileName(rest);
    // A NUL would cut the name short at the system call.
    if (bytes.contains('\0')) {
        error = EINVAL;
        return false;
    }
    for (const QByteArray& part : bytes.split('/')) {
        if (part.isEmpty() || part == "." || part == "..") {
            // A path that climbs or wanders is not one the run makes; it never leaves the root.
            error = EPERM;
            return false;
        }
    }
    const qsizetype slash = bytes.lastIndexOf('/');
    place.root = best;
    place.parent = slash < 0 ? QByteArray() : bytes.left(slash);
    place.leaf = slash < 0 ? bytes : bytes.mid(slash + 1);
    return true;
}

// root must be an index produced by Locate.
int TConfinement::RootFolder(int root, int& fd) {
    int& cached = rootFds_[static_cast<size_t>(root)];
    if (cached < 0) {
        const QByteArray native = EncodeFileName(roots_[static_cast<size_t>(root)]);
        // The root is taken as the user gave it: a link in its own path is followed.
        const int opened = ::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (opened < 0)
            return errno;
        cached = opened;
    }
    fd = cached;
    return 0;
}

// Returns 0 with the last folder's descriptor, or the first failing errno.
int TConfinement::Walk(int rootFd, const QByteArray& relative, int& fd) const {
    int current = rootFd;
    for (const QByteArray& part : relative.split('/')) {
        const int next = ::openat(current, part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int error = next < 0 ? errno : 0;
        if (next < 0 && error == ENOTDIR) {
            // O_PATH with O_NOFOLLOW opens a link itself, which then is no folder: name it as a link.
            struct stat st {};
            if (::fstatat(current, part.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                error = ELOOP;
        }
        // Each intermediate descriptor is closed once its child is tried, and on failure as well.
        // rootFd belongs to the caller and is never closed.
        if (current != rootFd)
            ::close(current);
        if (next < 0)
            return error;
        current = next;
    }
    fd = current;
    return 0;
}

// The descriptor handed out stays owned by the confinement and may be closed by a later eviction
// or Forget, so the caller must not close or keep it.
int TConfinement::ParentFolder(const TPlace& place, int& fd) {
    int rootFd = -1;
    if (const int error = RootFolder(place.root, rootFd); error != 0)
        return error;
    if (place.parent.isEmpty()) {
        fd = rootFd;
        return 0;
    }
    // A hit refreshes the entry's use stamp, which keeps it from being evicted next.
    for (TCached& cached : cache_) {
        if (cached.root == place.root && cached.folder == place.parent) {
            cached.used = ++clock_;
            fd = cached.fd;
            return 0;
        }
    }
    int opened = -1;
    int error = ENOSYS;
    // The flag is shared by every confinement and thread. Once it is set, every later call goes
    // straight to the walk.
    if (!noOpenat2.load(std::memory_order_relaxed)) {
        error = OpenBeneath(rootFd, place.parent, opened);
        if (error == ENOSYS || error == EPERM) {
            // No openat2 here (EPERM: a seccomp filter refusing it).
            noOpenat2.store(true, std::memory_order_relaxed);
            error = ENOSYS;
        } else if (error == EXDEV) {
            // The beneath rule refused a component: the walk tells what stands there.
            error = ENOSYS;
        }
    }
    if (error == ENOSYS)
        error = Walk(rootFd, place.parent, opened);
    if (error != 0)
        return error;
    // The entry with the smallest use stamp is the least recently used one.
    if (cache_.size() >= kCacheSize) {
        auto oldest = std::min_element(cache_.begin(), cache_.end(),
                                       [](const TCached& a, const TCached& b) { return a.used < b.used; });
        ::close(oldest->fd);
        cache_.erase(oldest);
    }
    cache_.push_back({place.root, place.parent, opened, ++clock_});
    fd = opened;
    return 0;
}

void TConfinement::Forget(const TPlace& place) {
    if (place.root < 0)
        return;
    // For parent "a" and leaf "b", this removes "a/b" and "a/b/c" but not "a/bc", so folders under
    // a changed name are opened afresh.
    const QByteArray folder = place.parent.isEmpty() ? place.leaf : place.parent + '/' + place.leaf;
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->root == place.root &&
            (it->folder == folder || (it->folder.startsWith(folder) && it->folder.size() > folder.size() &&
                                      it->folder[folder.size()] == '/'))) {
            ::close(it->fd);
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
}

// The previous pointer is restored by the destructor, so nested scopes unwind in order.
TConfinementScope::TConfinementScope(TConfinement& confinement) : previous_(currentConfinement) {
    currentConfinement = &confinement;
}

TConfinementScope::~TConfinementScope() {
    currentConfinement = previous_;
}
