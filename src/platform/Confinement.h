#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// Folders below which no symbolic link is ever followed.
//
// A run works below a few roots: its destination folder, its source folders, the archive folders of
// versions and obsolete files, its temporary folder. Anyone who can write below a root (the owner of a
// source folder, whoever else can write to the destination) could plant a link where a folder is
// expected, and a path through it would carry a copy, a rename or a delete outside the root.
//
// While a confinement is installed on a thread (TConfinementScope), the FileSystem functions of that
// thread reach every path that lies below one of its roots from a descriptor of the root, one component
// at a time, without following a link in any component: openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS where the kernel has it, a walk with O_NOFOLLOW where it does not, and the *at
// system calls on the last component. A link where a folder is expected gives ELOOP and nothing is done;
// the last component itself is never followed either (a link is handled as a link). The root path
// itself is the user's choice and is taken as it is, links in it included. Paths below no root are
// handled as without a confinement.
//
// Roots nested in another root are reached from the outer root, so a link planted where an inner root
// (an archive folder inside the destination) should be is not followed either.
class TConfinement {
public:
    TConfinement();
    ~TConfinement();
    TConfinement(const TConfinement&) = delete;
    TConfinement& operator=(const TConfinement&) = delete;

    // Adds a root (an absolute path; a trailing '/' is ignored). A relative or empty path is ignored.
    void AddRoot(const QString& root);
    const std::vector<QString>& Roots() const { return roots_; }

    // A test hook called before every file-system operation of the thread while this confinement is
    // installed: a non-zero result is returned as the operation's errno instead of doing it. The hook
    // may also change the file system (replace a folder by a link between two operations).
    enum class TOperation {
        Status,
        List,
        Open,
        MakeFolder,
        RemoveFile,
        RemoveFolder,
        Rename,
        SetTimes,
        ChangeMode,
        ChangeOwner,
        ReadLink,
        MakeLink,
        Write,  // a block written to an open file (see FileSystem::WriteFault)
    };
    using TFaultHook = std::function<int(TOperation operation, const QString& path)>;
    void SetFaultHook(TFaultHook hook) { hook_ = std::move(hook); }
    int Fault(TOperation operation, const QString& path) const { return hook_ ? hook_(operation, path) : 0; }

    // Where a path lies: below a root (root >= 0) with its components below the root, or outside every
    // root (root -1, handled plainly). The root path itself counts as outside: it is taken as given.
    struct TPlace {
        int root = -1;
        QByteArray parent;  // components below the root up to the last one, '/'-joined; empty at the root
        QByteArray leaf;    // the last component
    };
    // False (with the errno) for a path below a root that holds an empty, "." or ".." component.
    bool Locate(const QString& path, TPlace& place, int& error) const;

    // A descriptor (O_PATH) of the folder place.parent below its root, reached without links; owned by
    // the confinement. 0 and fd set, or the errno (ELOOP when a component is a link).
    int ParentFolder(const TPlace& place, int& fd);
    // The cached descriptors of folders at or below the parent/leaf of place are dropped (the folder was
    // renamed or removed).
    void Forget(const TPlace& place);

    // The confinement installed on the calling thread, or none.
    static TConfinement* Current();

private:
    friend class TConfinementScope;
    struct TCached {
        int root = -1;
        QByteArray folder;
        int fd = -1;
        quint64 used = 0;
    };
    int RootFolder(int root, int& fd);
    int Walk(int rootFd, const QByteArray& relative, int& fd) const;

    std::vector<QString> roots_;  // without a trailing '/' ("/" stays "/")
    std::vector<int> rootFds_;    // -1 until first used
    std::vector<TCached> cache_;  // a few recently used folders below the roots
    quint64 clock_ = 0;
    TFaultHook hook_;
};

// Installs a confinement on the calling thread for the scope's lifetime (the previous one is restored).
class TConfinementScope {
public:
    explicit TConfinementScope(TConfinement& confinement);
    ~TConfinementScope();
    TConfinementScope(const TConfinementScope&) = delete;
    TConfinementScope& operator=(const TConfinementScope&) = delete;

private:
    TConfinement* previous_;
};
