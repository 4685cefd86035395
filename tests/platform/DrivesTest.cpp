/*
 * Tests the Drives helpers on their own inputs: text from a mount table and an fstab, file system
 * names, a fake sysfs tree built in a temporary folder, and hand-made mount lists. Most tests pass
 * that input in directly, so the results do not depend on the machine that runs them. The last
 * three tests also query the real system: the live mount table, free space and a probe file on
 * real folders. Canonical and WriteText are the shared setup helpers.
 */
#include "platform/Drives.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <limits>

#include "platform/FileSystem.h"

namespace {

// Resolves links so that temporary folder names are spelled the way MountOf and MountPointOf see
// them once they resolve a path; if the call fails, the test is marked failed and this returns an
// empty string.
QString Canonical(const QString& path) {
    QString out;
    EXPECT_EQ(FileSystem::CanonicalPath(path, out), 0);
    return out;
}

// ASSERT_TRUE in a void helper only leaves the helper, so a failed open skips the write but the
// calling test goes on.
void WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

}  // namespace

TEST(Drives, MountTableParsesEscapesOptionalFieldsAndReadOnly) {
    const QByteArray text =
        "26 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "40 26 8:17 / /media/ann/My\\040Stick rw,nosuid shared:7 master:2 - vfat /dev/sdb1 rw,uid=1000\n"
        "41 26 11:0 / /media/cd ro,nosuid - iso9660 /dev/sr0 ro\n"
        "42 26 0:50 / /mnt/nas rw - nfs4 nas:/export rw\n"
        "43 26 0:51 / /mnt/odd\\377 rw - tmpfs tmpfs rw\n"
        "broken line\n";
    const QList<TMountEntry> mounts = Drives::ParseMountTable(text);
    // The one-field "broken line" is dropped, leaving five entries.
    ASSERT_EQ(mounts.size(), 5);
    EXPECT_EQ(mounts[1].mountPoint, QStringLiteral("/media/ann/My Stick"));
    EXPECT_EQ(mounts[1].fsType, QStringLiteral("vfat"));
    EXPECT_EQ(mounts[1].source, QStringLiteral("/dev/sdb1"));
    EXPECT_EQ(mounts[1].major, 8u);
    EXPECT_EQ(mounts[1].minor, 17u);
    EXPECT_FALSE(mounts[1].readOnly);
    // The cd mount has "ro" among its mount options.
    EXPECT_TRUE(mounts[2].readOnly);
    EXPECT_EQ(mounts[3].source, QStringLiteral("nas:/export"));
    // A mount point that is not UTF-8 is decoded like any file name.
    EXPECT_EQ(EncodeFileName(mounts[4].mountPoint), QByteArray("/mnt/odd\xff"));
}

TEST(Drives, FstabGivesTheMountPointsThatHoldFolders) {
    // Comment lines, a leading tab, a trailing "#" comment, the swap entries and the one-field
    // line all have to be handled; "/home/" loses its trailing slash.
    const QByteArray text =
        "# /etc/fstab: static file system information.\n"
        "UUID=1234 /               ext4    errors=remount-ro 0 1\n"
        "UUID=5678 /home/          ext4    defaults 0 2\n"
        "\tLABEL=Stick\t/media/usb\\040stick  vfat noauto,user 0 0\n"
        "UUID=9abc none            swap    sw 0 0\n"
        "/swapfile swap swap defaults 0 0\n"
        "nas:/export /mnt/nas nfs4 noauto 0 0\n"
        "/dev/sr0 /media/cdrom0 udf,iso9660 user,noauto 0 0 # the drive\n"
        "broken\n";
    // The root "/" is not in the expected list, and neither are the swap targets "none" and
    // "swap".
    EXPECT_EQ(Drives::ParseFstabMountPoints(text),
              (QStringList{QStringLiteral("/home"), QStringLiteral("/media/usb stick"),
                           QStringLiteral("/mnt/nas"), QStringLiteral("/media/cdrom0")}));
}

TEST(Drives, TypesFollowTheFileSystemAndTheDevice) {
    // iso9660 is CDROM even with the removable flag set, so the file system type takes precedence
    // over the device flag.
    EXPECT_EQ(Drives::ClassifyDrive(QStringLiteral("iso9660"), true), TDriveType::CDROM);
    EXPECT_EQ(Drives::ClassifyDrive(QStringLiteral("udf"), false), TDriveType::CDROM);
    for (const char* network : {"nfs", "nfs4", "cifs", "smb3", "sshfs", "fuse.sshfs", "9p"})
        EXPECT_EQ(Drives::ClassifyDrive(QString::fromLatin1(network), false), TDriveType::Network) << network;
    EXPECT_EQ(Drives::ClassifyDrive(QStringLiteral("tmpfs"), false), TDriveType::RAM);
    EXPECT_EQ(Drives::ClassifyDrive(QStringLiteral("ramfs"), false), TDriveType::RAM);
    EXPECT_EQ(Drives::ClassifyDrive(QStringLiteral("vfat"), true), TDriveType::Removable);
    EXPECT_EQ(Drives::ClassifyDrive(QStringLiteral("ext4"), false), TDriveType::Fixed);
    EXPECT_EQ(Drives::DriveTypeName(TDriveType::Removable), QStringLiteral("Removable"));
    EXPECT_EQ(Drives::DriveTypeName(TDriveType::CDROM), QStringLiteral("CDROM"));
    // NoRootDir has no name of its own and maps to "Unknown".
    EXPECT_EQ(Drives::DriveTypeName(TDriveType::NoRootDir), QStringLiteral("Unknown"));
}

TEST(Drives, RemovableFlagComesFromTheDiskOfAPartitionOrAUsbPath) {
    QTemporaryDir sys;
    const QString root = sys.path();
    // sdb is removable; its partition sdb1 carries the flag through its parent.
    const QString disk = root + QStringLiteral("/devices/pci0/ata1/block/sdb");
    ASSERT_EQ(FileSystem::MakePath(disk + QStringLiteral("/sdb1")), 0);
    WriteText(disk + QStringLiteral("/removable"), "1\n");
    WriteText(disk + QStringLiteral("/sdb1/partition"), "1\n");
    // sda is a fixed disk.
    const QString fixed = root + QStringLiteral("/devices/pci0/ata2/block/sda");
    ASSERT_EQ(FileSystem::MakePath(fixed + QStringLiteral("/sda1")), 0);
    WriteText(fixed + QStringLiteral("/removable"), "0\n");
    WriteText(fixed + QStringLiteral("/sda1/partition"), "1\n");
    // sdc is a USB disk that reports itself as not removable.
    const QString usb = root + QStringLiteral("/devices/pci0/usb2/2-1/block/sdc");
    ASSERT_EQ(FileSystem::MakePath(usb), 0);
    WriteText(usb + QStringLiteral("/removable"), "0\n");

    ASSERT_EQ(FileSystem::MakePath(root + QStringLiteral("/dev/block")), 0);
    ASSERT_EQ(
        FileSystem::MakeSymLink(disk + QStringLiteral("/sdb1"), root + QStringLiteral("/dev/block/8:17")), 0);
    ASSERT_EQ(
        FileSystem::MakeSymLink(fixed + QStringLiteral("/sda1"), root + QStringLiteral("/dev/block/8:1")), 0);
    ASSERT_EQ(FileSystem::MakeSymLink(usb, root + QStringLiteral("/dev/block/8:32")), 0);

    // 8:17 links to sdb1, which is a partition, so the flag comes from sdb, which holds "1".
    EXPECT_TRUE(Drives::RemovableDevice(8, 17, root));
    EXPECT_FALSE(Drives::RemovableDevice(8, 1, root));
    // The flag for sdc says "0", but its resolved path runs through a usb folder, so it counts as
    // removable.
    EXPECT_TRUE(Drives::RemovableDevice(8, 32, root));
    EXPECT_FALSE(Drives::RemovableDevice(8, 99, root));  // unknown device
    EXPECT_FALSE(Drives::RemovableDevice(0, 51, root));  // anonymous device (tmpfs, network)
}

TEST(Drives, MountOfAPathIsTheLongestMountAboveItsExistingPart) {
    QTemporaryDir dir;
    const QString base = Canonical(dir.path());
    ASSERT_EQ(FileSystem::MakePath(base + QStringLiteral("/mnt/a")), 0);
    ASSERT_EQ(FileSystem::MakePath(base + QStringLiteral("/mnt/ab")), 0);
    QList<TMountEntry> mounts(3);
    mounts[0].mountPoint = QStringLiteral("/");
    mounts[0].fsType = QStringLiteral("ext4");
    mounts[1].mountPoint = base + QStringLiteral("/mnt/a");
    mounts[1].fsType = QStringLiteral("vfat");
    mounts[2].mountPoint = base + QStringLiteral("/mnt");
    mounts[2].fsType = QStringLiteral("tmpfs");

    // The missing tail is cut back to base/mnt/a. Both "/mnt" (tmpfs) and "/mnt/a" (vfat) are
    // above it, and the longer one wins.
    EXPECT_EQ(Drives::MountOf(base + QStringLiteral("/mnt/a/not/yet/there.txt"), mounts).fsType,
              QStringLiteral("vfat"));
    EXPECT_EQ(Drives::MountOf(base + QStringLiteral("/mnt/a"), mounts).fsType, QStringLiteral("vfat"));
    // "/mnt/a" is no prefix of "/mnt/ab".
    EXPECT_EQ(Drives::MountOf(base + QStringLiteral("/mnt/ab/x"), mounts).fsType, QStringLiteral("tmpfs"));
    // Both mnt mounts lie below base, so only "/" is above it.
    EXPECT_EQ(Drives::MountOf(base, mounts).fsType, QStringLiteral("ext4"));
    // A link into the mount counts as the mount.
    ASSERT_EQ(FileSystem::MakeSymLink(base + QStringLiteral("/mnt/a"), base + QStringLiteral("/shortcut")),
              0);
    // shortcut resolves to base/mnt/a before the lookup, so the vfat mount applies.
    EXPECT_EQ(Drives::MountOf(base + QStringLiteral("/shortcut/file"), mounts).fsType,
              QStringLiteral("vfat"));
}

TEST(Drives, MountPointOfEndsWithASlash) {
    QTemporaryDir dir;
    const QString real = Canonical(dir.path());
    const QString parent = QFileInfo(real).path();
    QList<TMountEntry> mounts(4);
    mounts[0].mountPoint = QStringLiteral("/");
    mounts[1].mountPoint = parent;
    mounts[2].mountPoint = real + QStringLiteral("x");  // a longer name, not a parent
    mounts[3].mountPoint = QStringLiteral("/proc");
    // real is not itself a mount point, so the nearest one above it is its parent, returned with a
    // slash added.
    EXPECT_EQ(Drives::MountPointOf(real + QStringLiteral("/not/yet/there"), mounts), parent + QLatin1Char('/'));
    EXPECT_EQ(Drives::MountPointOf(QStringLiteral("/"), mounts), QStringLiteral("/"));
    // An empty path has no mount point and yields an empty string.
    EXPECT_EQ(Drives::MountPointOf(QString(), mounts), QString());
    // The real table always holds the root, so every path has a mount point.
    EXPECT_TRUE(Drives::MountPointOf(real).endsWith(QLatin1Char('/')));
    EXPECT_TRUE(Drives::DriveList().contains(QStringLiteral("/")));
}

TEST(Drives, FreeSpaceAsksTheNearestExistingFolderAndUnknownIsUnlimited) {
    QTemporaryDir dir;
    // missing/deeper does not exist, so the size comes from the temporary folder.
    const qint64 free = Drives::FreeSpace(dir.path() + QStringLiteral("/missing/deeper/file"));
    EXPECT_GT(free, 0);
    EXPECT_LT(free, std::numeric_limits<qint64>::max());
    EXPECT_EQ(Drives::FreeSpace(QString()), std::numeric_limits<qint64>::max());
    // A path with an embedded NUL cannot be passed to the system, so it counts as unknown and
    // yields the largest qint64.
    EXPECT_EQ(Drives::FreeSpace(QStringLiteral("/a") + QChar(0)), std::numeric_limits<qint64>::max());
}

TEST(Drives, WriteProtectionByProbeFile) {
    QTemporaryDir dir;
    EXPECT_FALSE(Drives::WriteProtected(dir.path()));
    std::vector<FileSystem::TFolderEntry> left;
    ASSERT_EQ(FileSystem::ListFolder(dir.path(), left), 0);
    EXPECT_TRUE(left.empty());  // the probe is removed again
    // Root ignores permission bits, so a 0500 folder would still be writable and the check would
    // fail.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(EncodeFileName(dir.path()).constData(), 0500), 0);
        EXPECT_TRUE(Drives::WriteProtected(dir.path()));
        // Write access is restored so that QTemporaryDir can delete the folder.
        chmod(EncodeFileName(dir.path()).constData(), 0700);
    }
    // The real root mount, so ready, a positive size and a type name are expected on any system
    // running the tests.
    const TDriveInfo info = Drives::DriveInformation(QStringLiteral("/"));
    EXPECT_TRUE(info.ready);
    EXPECT_GT(info.size, 0);
    EXPECT_FALSE(info.typeName.isEmpty());
}
