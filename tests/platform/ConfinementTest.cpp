#include "platform/Confinement.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "fixtures/TempHome.h"
#include "platform/FileSystem.h"

namespace {

// A root (the "destination") and, beside it, a folder outside every root that an attacker wants the run
// to write to, delete from or rename into.
class ConfinementTest : public TarnovexTest {
protected:
    void SetUp() override {
        root = home.Path() + QStringLiteral("root");
        outside = home.Path() + QStringLiteral("outside");
        ASSERT_EQ(FileSystem::MakePath(root + QStringLiteral("/real")), 0);
        ASSERT_EQ(FileSystem::MakePath(outside), 0);
        Write(outside + QStringLiteral("/victim.txt"), "precious");
        // The planted link: where the run expects a folder of its own.
        ASSERT_EQ(FileSystem::MakeSymLink(outside, root + QStringLiteral("/sub")), 0);
        confinement.AddRoot(root + QLatin1Char('/'));
    }

    static void Write(const QString& path, const QByteArray& data) {
        int fd = -1;
        ASSERT_EQ(FileSystem::Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644, fd), 0);
        ASSERT_EQ(::write(fd, data.constData(), static_cast<size_t>(data.size())), data.size());
        ::close(fd);
    }
    QByteArray Read(const QString& path) const {
        int fd = -1;
        if (FileSystem::OpenForReading(path, fd) != 0)
            return "<missing>";
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        return QByteArray(buffer, static_cast<int>(std::max<ssize_t>(n, 0)));
    }

    QString root;
    QString outside;
    TConfinement confinement;
};

TEST_F(ConfinementTest, NoOperationReachesThroughALinkWhereAFolderIsExpected) {
    const QString through = root + QStringLiteral("/sub/victim.txt");
    // Without a confinement the link is followed (what a plain path does).
    ASSERT_EQ(Read(through), QByteArray("precious"));
    {
        const TConfinementScope scope(confinement);
        int fd = -1;
        EXPECT_EQ(FileSystem::Open(through, O_WRONLY | O_TRUNC, 0, fd), ELOOP);
        EXPECT_EQ(FileSystem::Open(root + QStringLiteral("/sub/new.txt"), O_WRONLY | O_CREAT, 0644, fd),
                  ELOOP);
        EXPECT_EQ(FileSystem::RemoveFile(through), ELOOP);
        EXPECT_EQ(FileSystem::Rename(root + QStringLiteral("/real"), root + QStringLiteral("/sub/taken")),
                  ELOOP);
        EXPECT_EQ(FileSystem::Rename(through, root + QStringLiteral("/stolen.txt")), ELOOP);
        EXPECT_EQ(FileSystem::MakeFolder(root + QStringLiteral("/sub/made")), ELOOP);
        EXPECT_EQ(FileSystem::MakePath(root + QStringLiteral("/sub/a/b")), ELOOP);
        EXPECT_EQ(FileSystem::MakeSymLink(QStringLiteral("x"), root + QStringLiteral("/sub/l")), ELOOP);
        const timespec t{1000, 0};
        EXPECT_EQ(FileSystem::SetTimes(through, t, t), ELOOP);
        EXPECT_EQ(FileSystem::ChangeMode(through, 0777), ELOOP);
        FileSystem::TFileStatus st;
        EXPECT_EQ(FileSystem::Status(through, st, true), ELOOP);
        std::vector<FileSystem::TFolderEntry> entries;
        EXPECT_EQ(FileSystem::ListFolder(root + QStringLiteral("/sub"), entries), ELOOP);
        // The link itself is an entry of the root like any other: it can be looked at and removed.
        ASSERT_EQ(FileSystem::Status(root + QStringLiteral("/sub"), st, true), 0);
        EXPECT_TRUE(st.IsSymLink());
    }
    EXPECT_EQ(Read(outside + QStringLiteral("/victim.txt")), QByteArray("precious"));
    std::vector<FileSystem::TFolderEntry> entries;
    ASSERT_EQ(FileSystem::ListFolder(outside, entries), 0);
    EXPECT_EQ(entries.size(), 1u);
}

TEST_F(ConfinementTest, ALinkAsTheLastComponentIsHandledAsALinkNeverAsItsTarget) {
    ASSERT_EQ(FileSystem::MakeSymLink(outside + QStringLiteral("/victim.txt"), root + QStringLiteral("/f")),
              0);
    const TConfinementScope scope(confinement);
    int fd = -1;
    EXPECT_EQ(FileSystem::Open(root + QStringLiteral("/f"), O_WRONLY | O_TRUNC, 0, fd), ELOOP);
    // A rename over the link replaces the link, and a delete removes it, never the file it names.
    Write(root + QStringLiteral("/real/new.txt"), "new");
    EXPECT_EQ(FileSystem::Rename(root + QStringLiteral("/real/new.txt"), root + QStringLiteral("/f")), 0);
    EXPECT_EQ(Read(root + QStringLiteral("/f")), QByteArray("new"));
    EXPECT_EQ(Read(outside + QStringLiteral("/victim.txt")), QByteArray("precious"));
}

TEST_F(ConfinementTest, PlainFoldersBelowTheRootWorkAsWithoutAConfinement) {
    const TConfinementScope scope(confinement);
    ASSERT_EQ(FileSystem::MakePath(root + QStringLiteral("/real/a/b/c")), 0);
    Write(root + QStringLiteral("/real/a/b/c/file.txt"), "content");
    EXPECT_EQ(Read(root + QStringLiteral("/real/a/b/c/file.txt")), QByteArray("content"));
    EXPECT_EQ(FileSystem::Rename(root + QStringLiteral("/real/a/b/c/file.txt"),
                                 root + QStringLiteral("/real/a/moved.txt")),
              0);
    EXPECT_EQ(FileSystem::RenameNoReplace(root + QStringLiteral("/real/a/moved.txt"),
                                          root + QStringLiteral("/real/a/moved.txt")),
              EEXIST);
    std::vector<FileSystem::TFolderEntry> entries;
    ASSERT_EQ(FileSystem::ListFolder(root + QStringLiteral("/real/a"), entries), 0);
    EXPECT_EQ(entries.size(), 2u);
    // A folder removed and made again is found again (kept descriptors do not go stale).
    EXPECT_EQ(FileSystem::RemoveFolder(root + QStringLiteral("/real/a/b/c")), 0);
    EXPECT_EQ(FileSystem::RemoveFolder(root + QStringLiteral("/real/a/b")), 0);
    ASSERT_EQ(FileSystem::MakePath(root + QStringLiteral("/real/a/b/c")), 0);
    Write(root + QStringLiteral("/real/a/b/c/again.txt"), "again");
    EXPECT_EQ(Read(root + QStringLiteral("/real/a/b/c/again.txt")), QByteArray("again"));
    // Paths outside every root are not affected; a path that climbs out of the root is refused.
    Write(outside + QStringLiteral("/plain.txt"), "plain");
    EXPECT_EQ(Read(outside + QStringLiteral("/plain.txt")), QByteArray("plain"));
    int fd = -1;
    EXPECT_EQ(FileSystem::Open(root + QStringLiteral("/real/../../outside/victim.txt"), O_RDONLY, 0, fd),
              EPERM);
}

TEST_F(ConfinementTest, AFolderSwappedForALinkBetweenTwoOperationsIsNotFollowed) {
    const TConfinementScope scope(confinement);
    ASSERT_EQ(FileSystem::MakePath(root + QStringLiteral("/swap")), 0);
    Write(root + QStringLiteral("/swap/one.txt"), "one");
    // Between the first operation and the second the folder becomes a link to the outside folder.
    ASSERT_EQ(FileSystem::RemoveFile(root + QStringLiteral("/swap/one.txt")), 0);
    ASSERT_EQ(FileSystem::RemoveFolder(root + QStringLiteral("/swap")), 0);
    ASSERT_EQ(FileSystem::MakeSymLink(outside, root + QStringLiteral("/swap")), 0);
    int fd = -1;
    EXPECT_EQ(FileSystem::Open(root + QStringLiteral("/swap/victim.txt"), O_WRONLY | O_TRUNC, 0, fd), ELOOP);
    EXPECT_EQ(Read(outside + QStringLiteral("/victim.txt")), QByteArray("precious"));
}

TEST_F(ConfinementTest, AnInnerRootIsReachedFromTheOuterOneSoALinkInItsPlaceIsNotFollowed) {
    // The archive folder of the task lies in the destination, and someone replaced it by a link.
    confinement.AddRoot(root + QStringLiteral("/sub"));
    const TConfinementScope scope(confinement);
    int fd = -1;
    EXPECT_EQ(FileSystem::Open(root + QStringLiteral("/sub/victim.txt"), O_WRONLY | O_TRUNC, 0, fd), ELOOP);
    EXPECT_EQ(Read(outside + QStringLiteral("/victim.txt")), QByteArray("precious"));
}

TEST_F(ConfinementTest, TheFaultHookSeesEveryOperationAndItsErrorIsReturned) {
    std::vector<TConfinement::TOperation> seen;
    confinement.SetFaultHook([&](TConfinement::TOperation operation, const QString& path) {
        seen.push_back(operation);
        return path.endsWith(QLatin1String("full.txt")) && operation == TConfinement::TOperation::Open
                   ? ENOSPC
                   : 0;
    });
    const TConfinementScope scope(confinement);
    int fd = -1;
    EXPECT_EQ(FileSystem::Open(root + QStringLiteral("/real/full.txt"), O_WRONLY | O_CREAT, 0644, fd),
              ENOSPC);
    EXPECT_FALSE(FileSystem::Exists(root + QStringLiteral("/real/full.txt")));
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), TConfinement::TOperation::Open);
    EXPECT_EQ(seen.back(), TConfinement::TOperation::Status);
}

}  // namespace
