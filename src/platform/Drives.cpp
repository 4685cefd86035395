/*
 * Turns the kernel's mount table, sysfs and statvfs into drive records. ParseMountTable reads
 * mountinfo lines into entries, and MountOf picks the longest mount point that prefixes a path's
 * nearest existing, link-free ancestor. ClassifyDrive and RemovableDevice give each mount a type.
 * DriveInformation combines these with statvfs sizes, a write probe, and the label and serial that
 * TSystemVolumeInfo reads. FreeSpace answers the largest qint64 whenever the room cannot be known,
 * so an unknown value never reads as zero. Nothing is cached: each call that is not handed a mount
 * list reads the table again.
 */
#include "platform/Drives.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <limits>

#include "platform/FileSystem.h"
#include "platform/Volumes.h"

namespace {

// FreeSpace returns this for every unknown answer; it is the largest qint64, so a comparison of a
// needed size against it passes.
constexpr qint64 kUnknownFreeSpace = std::numeric_limits<qint64>::max();

// mountinfo escapes blanks, tabs, newlines and backslashes as a backslash and three octal digits. The
// bytes are then decoded like any other file name, so a mount point that is not UTF-8 matches paths.
QString DecodeMountField(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // Index i + 3 must exist for three digits to follow. E.g. "a\040" (size 5) at i = 1: 4 <
        // 5, the digits 0, 4, 0 give 32, a blank, and i moves on to 4.
        if (c == '\\' && i + 3 < field.size()) {
            int value = 0;
            bool ok = true;
            for (int k = 1; k <= 3 && ok; ++k) {
                const char d = field[i + k];
                ok = d >= '0' && d <= '7';
                value = value * 8 + (d - '0');
            }
            // Three octal digits reach 0777 = 511, so a value of 256 or more is no byte and the
            // backslash is kept as it is, like one followed by a non-octal digit.
            if (ok && value < 256) {
                out.append(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    // The raw bytes are decoded like a listed file name, so invalid UTF-8 survives a round trip
    // through EncodeFileName.
    return DecodeFileName(out);
}

// The nearest existing ancestor of path (path itself when it exists), made absolute and link-free.
QString ExistingAncestor(const QString& path) {
    // Climbs one component at a time until realpath succeeds. E.g. "/mnt/usb/new/dir", where only
    // "/mnt/usb" exists, gives the canonical form of "/mnt/usb".
    QString current = path;
    while (true) {
        QString canonical;
        if (FileSystem::CanonicalPath(current, canonical) == 0)
            return canonical;
        // The top was reached without any folder resolving: each of these cases answers "/".
        if (current == QLatin1String("/") || current.isEmpty() || current == QLatin1String("."))
            return current.startsWith(QLatin1Char('/')) ? current : QStringLiteral("/");
        current = FileSystem::ParentFolder(current);
    }
}

bool StatFs(const QString& path, struct statvfs& out) {
    const QByteArray native = EncodeFileName(path);
    // EncodeFileName gives an empty array for an empty path, and an embedded NUL would cut the C
    // string short; both count as a failed query.
    if (native.isEmpty() || native.contains('\0'))
        return false;
    return statvfs(native.constData(), &out) == 0;
}

QByteArray ReadSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Only the first 64 bytes are read, then trimmed: sysfs attributes such as removable hold a
    // short value and a newline.
    return file.read(64).trimmed();
}

}  // namespace

namespace Drives {

QList<TMountEntry> ParseMountTable(const QByteArray& text) {
    QList<TMountEntry> result;
    for (const QByteArray& line : text.split('\n')) {
        // id, parent id, major:minor, root, mount point, options, optional fields..., "-", type, source, ...
        const QList<QByteArray> fields = line.split(' ');
        // The "-" separator is searched from field 6 on, past the six fixed fields, since optional
        // fields may stand before it. fields[dash + 1] and fields[dash + 2] must exist, because
        // they hold the type and the source.
        const qsizetype dash = fields.indexOf(QByteArray("-"), 6);
        if (fields.size() < 7 || dash < 0 || dash + 2 >= fields.size())
            continue;
        TMountEntry entry;
        entry.mountPoint = DecodeMountField(fields[4]);
        // Skips a line whose mount point does not decode to an absolute path; a blank line has
        // already failed the size check.
        if (!entry.mountPoint.startsWith(QLatin1Char('/')))
            continue;
        // Trailing slashes are dropped so that "/mnt/x/" and "/mnt/x" compare equal; "/" keeps its
        // single slash.
        while (entry.mountPoint.size() > 1 && entry.mountPoint.endsWith(QLatin1Char('/')))
            entry.mountPoint.chop(1);
        // major:minor, e.g. "8:17". toUInt gives 0 for a non-number, and RemovableDevice treats
        // major 0 as having no block device.
        const QList<QByteArray> device = fields[2].split(':');
        if (device.size() == 2) {
            entry.major = device[0].toUInt();
            entry.minor = device[1].toUInt();
        }
        // The per-mount options form a comma list, and "ro" must be a whole item, so an option
        // such as "errors=remount-ro" does not count.
        entry.readOnly = fields[5].split(',').contains(QByteArray("ro"));
        entry.fsType = QString::fromUtf8(fields[dash + 1]);
        entry.source = DecodeMountField(fields[dash + 2]);
        result.append(entry);
    }
    return result;
}

QList<TMountEntry> MountTable() {
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseMountTable(file.readAll());
}

QStringList ParseFstabMountPoints(const QByteArray& text) {
    QStringList result;
    for (const QByteArray& rawLine : text.split('\n')) {
        // simplified collapses runs of blanks and tabs into one blank, so the split finds the
        // fields however fstab aligns them.
        const QByteArray line = rawLine.simplified();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // spec, mount point, type, options, ...; fstab escapes blanks in a field as \040, like mountinfo.
        const QList<QByteArray> fields = line.split(' ');
        // fields[2] is the type; a line with fewer than three fields holds no mount.
        if (fields.size() < 3 || fields[2] == "swap")
            continue;
        QString point = DecodeMountField(fields[1]);
        if (!point.startsWith(QLatin1Char('/')))
            continue;  // "none", "swap"
        while (point.size() > 1 && point.endsWith(QLatin1Char('/')))
            point.chop(1);
        // "/" is left out, and a repeated point is listed once, at its first position.
        if (point != QLatin1String("/") && !result.contains(point))
            result.append(point);
    }
    return result;
}

QStringList DriveList() {
    QStringList result;
    // A mount point that is mounted over several times appears once, at its first position.
    for (const TMountEntry& mount : MountTable()) {
        if (!result.contains(mount.mountPoint))
            result.append(mount.mountPoint);
    }
    return result;
}

TMountEntry MountOf(const QString& path, const QList<TMountEntry>& mounts) {
    // Matching against the canonical nearest ancestor lets a path that does not exist yet, or one
    // reached through a link, find the mount that will hold it.
    const QString target = ExistingAncestor(path);
    TMountEntry best;
    // Default answer when nothing matches: the root mount point, with every other field left
    // empty.
    best.mountPoint = QStringLiteral("/");
    qsizetype bestLength = -1;
    // A later mount on the same point hides an earlier one, hence ">=".
    for (const TMountEntry& mount : mounts) {
        // Both sides end in '/' so that only whole components match: "/mnt/usb/" is a prefix of
        // "/mnt/usb/a/" but not of "/mnt/usb2/".
        const QString prefix = mount.mountPoint.endsWith(QLatin1Char('/'))
                                   ? mount.mountPoint
                                   : mount.mountPoint + QLatin1Char('/');
        // E.g. for target "/mnt/usb/a", the prefix "/" (length 1) and the prefix "/mnt/usb/"
        // (length 9) both match; the longer one wins.
        if (QString(target + QLatin1Char('/')).startsWith(prefix) && prefix.size() >= bestLength) {
            best = mount;
            bestLength = prefix.size();
        }
    }
    return best;
}

TMountEntry MountOf(const QString& path) {
    return MountOf(path, MountTable());
}

QString MountPointOf(const QString& path, const QList<TMountEntry>& mounts) {
    if (path.isEmpty())
        return {};
    // E.g. "/mnt/usb" becomes "/mnt/usb/", while "/" stays "/".
    QString point = MountOf(path, mounts).mountPoint;
    if (!point.endsWith(QLatin1Char('/')))
        point += QLatin1Char('/');
    return point;
}

QString MountPointOf(const QString& path) {
    return MountPointOf(path, MountTable());
}

TDriveType ClassifyDrive(const QString& fsType, bool removableDevice) {
    static const QStringList network = {QStringLiteral("nfs"),        QStringLiteral("nfs4"),
                                        QStringLiteral("cifs"),       QStringLiteral("smb3"),
                                        QStringLiteral("smbfs"),      QStringLiteral("sshfs"),
                                        QStringLiteral("fuse.sshfs"), QStringLiteral("9p")};
    // The order settles overlaps: the file-system type decides optical, network and memory drives
    // before the removable flag is looked at, so a removable device carrying iso9660 is CDROM.
    if (fsType == QLatin1String("iso9660") || fsType == QLatin1String("udf"))
        return TDriveType::CDROM;
    if (network.contains(fsType))
        return TDriveType::Network;
    if (fsType == QLatin1String("tmpfs") || fsType == QLatin1String("ramfs"))
        return TDriveType::RAM;
    if (removableDevice)
        return TDriveType::Removable;
    return TDriveType::Fixed;
}

bool RemovableDevice(quint32 major, quint32 minor, const QString& sysRoot) {
    if (major == 0)
        return false;  // anonymous devices (tmpfs, network, fuse) have no block device
    // sysfs keeps a link named major:minor that leads to the device's folder; canonicalizing it
    // gives the device's place in the device tree.
    const QString link = sysRoot + QStringLiteral("/dev/block/%1:%2").arg(major).arg(minor);
    QString device;
    if (FileSystem::CanonicalPath(link, device) != 0)
        return false;
    // A device that sits below a USB bus has "/usb" in its canonical path, and it counts as
    // removable whatever its removable flag says.
    if (device.contains(QLatin1String("/usb")))
        return true;
    // A partition's removable flag is kept by the disk it belongs to, its parent in sysfs.
    const QString disk =
        FileSystem::Exists(device + QStringLiteral("/partition")) ? FileSystem::ParentFolder(device) : device;
    // The flag file must read exactly "1"; a missing or unreadable file reads as empty, which
    // gives false.
    return ReadSmallFile(disk + QStringLiteral("/removable")) == "1";
}

TDriveType DriveType(const TMountEntry& mount) {
    return ClassifyDrive(mount.fsType, RemovableDevice(mount.major, mount.minor));
}

TDriveType DriveTypeOfPath(const QString& path) {
    return DriveType(MountOf(path));
}

QString DriveTypeName(TDriveType type) {
    switch (type) {
        case TDriveType::Removable:
            return QStringLiteral("Removable");
        case TDriveType::Fixed:
            return QStringLiteral("Fixed");
        case TDriveType::Network:
            return QStringLiteral("Network");
        case TDriveType::CDROM:
            return QStringLiteral("CDROM");
        case TDriveType::RAM:
            return QStringLiteral("RAM");
        default:
            return QStringLiteral("Unknown");
    }
}

bool DriveReady(const QString& mountPoint) {
    struct statvfs st {};
    // A mount is not ready when statvfs fails or reports zero blocks.
    return StatFs(mountPoint, st) && st.f_blocks > 0;
}

bool WriteProtected(const QString& mountPoint) {
    struct statvfs st {};
    // A read-only mount gives the answer at once, without writing to the medium.
    if (StatFs(mountPoint, st) && (st.f_flag & ST_RDONLY) != 0)
        return true;
    QString root = mountPoint;
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    // The random 64-bit number in 16 hex digits keeps the probe from colliding with an existing
    // name; O_EXCL below still refuses a name that exists.
    const QString probe =
        root +
        QStringLiteral(".RWRO%1.tmp").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    int fd = -1;
    // Any failure to create the probe counts as protected, whatever its errno.
    if (FileSystem::Open(probe, O_WRONLY | O_CREAT | O_EXCL, 0600, fd) != 0)
        return true;
    close(fd);
    // The root counts as writable only if the probe can also be removed again.
    return FileSystem::RemoveFile(probe) != 0;
}

TDriveInfo DriveInformation(const QString& mountPoint) {
    TDriveInfo info;
    info.letter = mountPoint;
    // A single read of the mount table serves the type lookup.
    const QList<TMountEntry> mounts = MountTable();
    info.typeName = DriveTypeName(DriveType(MountOf(mountPoint, mounts)));
    struct statvfs st {};
    // A drive that is not ready keeps only letter and typeName; access stays empty.
    if (!StatFs(mountPoint, st) || st.f_blocks == 0)
        return info;
    info.ready = true;
    info.access = WriteProtected(mountPoint) ? QStringLiteral("R/O") : QStringLiteral("R/W");
    // Size is the number of fragments times the fragment size; e.g. 1000 blocks of 4096 bytes give
    // 4096000 bytes.
    info.size = static_cast<qint64>(st.f_blocks) * static_cast<qint64>(st.f_frsize);
    // f_bavail counts only the blocks an unprivileged user may use, so it excludes the reserved
    // ones that f_bfree includes.
    info.free = static_cast<qint64>(st.f_bavail) * static_cast<qint64>(st.f_frsize);
    TVolumeInfo volume;
    if (TSystemVolumeInfo().Read(mountPoint, volume)) {
        info.volumeLabel = volume.label;
        bool ok = false;
        // The serial is read as hexadecimal; one that does not parse or does not fit 32 bits
        // leaves serialNumber at 0.
        const quint32 serial = volume.serial.toUInt(&ok, 16);
        if (ok)
            info.serialNumber = serial;
    }
    return info;
}

TMountView CurrentMountView() {
    const auto read = [](const char* variable, const char* systemFile) {
        // A file named by the environment variable replaces the system file. A file that cannot be
        // opened gives empty text, which yields no mounts or no fstab points.
        const QString override = qEnvironmentVariable(variable);
        QFile file(override.isEmpty() ? QString::fromLatin1(systemFile) : override);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    TMountView view;
    view.Mounts = ParseMountTable(read("TARNOVEX_MOUNTINFO", "/proc/self/mountinfo"));
    view.FstabMountPoints = ParseFstabMountPoints(read("TARNOVEX_FSTAB", "/etc/fstab"));
    return view;
}

qint64 FreeSpace(const QString& path) {
    if (path.isEmpty() || path.contains(QChar(0)))
        return kUnknownFreeSpace;
    struct statvfs st {};
    // The nearest existing ancestor is asked, so a destination not yet made gets the room of the
    // file system it will be made on.
    if (!StatFs(ExistingAncestor(path), st))
        return kUnknownFreeSpace;
    // A file system without any size (a pseudo file system, or a FUSE one that does not answer, such as
    // a network mount whose server is gone) has told nothing about its room: that is not "full".
    if (st.f_blocks == 0)
        return kUnknownFreeSpace;
    // Computed as unsigned 64-bit and then clamped: a product above the qint64 maximum is reported
    // as that maximum, which is also the unknown value.
    const unsigned long long bytes =
        static_cast<unsigned long long>(st.f_bavail) * static_cast<unsigned long long>(st.f_frsize);
    if (bytes > static_cast<unsigned long long>(kUnknownFreeSpace))
        return kUnknownFreeSpace;
    return static_cast<qint64>(bytes);
}

}  // namespace Drives
