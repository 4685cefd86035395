/*
 * Reads a freshly written Zip archive back from disk to decide which packed sources a move may
 * delete. ConfirmZipMembers opens the archive read-only, finds each expected source's member by
 * the first of its names present, and compares the member's size and CRC-32 with what
 * ContentChecksum computes from the source as it is now. The source's state is checked before and
 * after that comparison, so a file changed meanwhile is refused. When the directory has no usable
 * CRC, MemberChecksum decodes the member through the password and computes it. Each expected
 * source ends up confirmed or refused with a reason, unless the file is no Zip and need not be.
 */
#include "packing/ZipReadBack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <memory>

#include "platform/FileSystem.h"

namespace {

// Both the archive members and the source files are read in blocks of 64 KiB.
constexpr size_t kBlock = 1 << 16;

struct TZipClose {
    void operator()(zip_t* archive) const { zip_discard(archive); }  // read-only: nothing to write
};
using TZipReader = std::unique_ptr<zip_t, TZipClose>;

// Update(0, nullptr, 0) gives zlib's starting CRC value, from which both sides of the comparison
// begin.
quint32 Update(quint32 crc, const char* data, size_t size) {
    return static_cast<quint32>(::crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

bool IsWinZipAes(zip_uint16_t method) {
    return method == ZIP_EM_AES_128 || method == ZIP_EM_AES_192 || method == ZIP_EM_AES_256;
}

// The CRC-32 of a member's data as libzip decodes it (decrypted and inflated).
bool MemberChecksum(zip_t* archive, zip_uint64_t index, bool encrypted, const QByteArray& password,
                    quint32& crc, zip_uint64_t& size) {
    // The password is used only when the directory says the member is encrypted.
    zip_file_t* file = encrypted ? zip_fopen_index_encrypted(archive, index, 0, password.constData())
                                 : zip_fopen_index(archive, index, 0);
    if (!file)
        return false;
    crc = Update(0, nullptr, 0);
    size = 0;
    std::unique_ptr<char[]> buffer(new char[kBlock]);
    zip_int64_t n = 0;
    while ((n = zip_fread(file, buffer.get(), kBlock)) > 0) {
        crc = Update(crc, buffer.get(), static_cast<size_t>(n));
        size += static_cast<zip_uint64_t>(n);
    }
    // zip_fclose reports a failed CRC or authentication check of the member itself.
    return zip_fclose(file) == 0 && n == 0;
}

}  // namespace

// A link is hashed by its target bytes, as Pack stores it; a file is opened with O_NOFOLLOW and
// O_NONBLOCK, so a path that became a link fails and a FIFO put in its place does not block, and
// fstat then requires a regular file with the packed device and inode.
bool ContentChecksum(const TPackedSource& source, quint32& crc, qint64& size) {
    crc = Update(0, nullptr, 0);
    size = 0;
    FileSystem::TFileStatus status;
    if (FileSystem::Status(source.Path, status) != 0)
        return false;
    if (status.IsSymLink()) {
        QString target;
        if (FileSystem::ReadSymLink(source.Path, target) != 0)
            return false;
        const QByteArray bytes = EncodeFileName(target);
        crc = Update(crc, bytes.constData(), static_cast<size_t>(bytes.size()));
        size = bytes.size();
        return status.device == source.Device && status.inode == source.Inode;
    }
    int fd = -1;
    if (FileSystem::Open(source.Path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0, fd) != 0)
        return false;
    struct stat opened {};
    bool ok = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == source.Device &&
              opened.st_ino == source.Inode;
    std::unique_ptr<char[]> buffer(new char[kBlock]);
    while (ok) {
        const ssize_t n = ::read(fd, buffer.get(), kBlock);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
        } else if (n == 0) {
            break;
        } else {
            crc = Update(crc, buffer.get(), static_cast<size_t>(n));
            size += n;
        }
    }
    ::close(fd);
    return ok;
}

TZipReadBack ConfirmZipMembers(const QString& archive, const QByteArray& password,
                               const std::vector<TExpectedMember>& expected, TPackReport& report,
                               bool mustBeZip) {
    int openError = 0;
    const QByteArray archiveBytes = EncodeFileName(archive);
    // ZIP_CHECKCONS makes libzip check the directory against the local headers while opening.
    TZipReader zip(zip_open(archiveBytes.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &openError));
    if (!zip) {
        // Only a caller that allows non-Zip files gets NotAZip; every other open failure refuses
        // all expected sources with libzip's reason.
        if (openError == ZIP_ER_NOZIP && !mustBeZip)
            return TZipReadBack::NotAZip;
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        const QString why = PackReason::ArchiveUnreadable(QString::fromUtf8(zip_error_strerror(&error)));
        zip_error_fini(&error);
        for (const TExpectedMember& member : expected)
            report.Refuse(member.Source.Path, why);
        return TZipReadBack::Unreadable;
    }

    for (const TExpectedMember& member : expected) {
        const TPackedSource& source = member.Source;
        zip_int64_t index = -1;
        // Names are tried in order and the first one present is the member; none present means the
        // source was not stored.
        for (const QByteArray& name : member.Names) {
            index = zip_name_locate(zip.get(), name.constData(), ZIP_FL_ENC_RAW);
            if (index >= 0)
                break;
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (index < 0 || zip_stat_index(zip.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
            report.Refuse(source.Path, PackReason::NotStored());
            continue;
        }
        quint32 crc = 0;
        qint64 size = 0;
        // Checked before hashing, so a file that has already changed is refused without being
        // read; ContentChecksum also fails when the path now holds another file.
        if (!source.Unchanged() || !ContentChecksum(source, crc, size)) {
            report.Refuse(source.Path, PackReason::ChangedWhilePacked());
            continue;
        }
        // A size mismatch is refused at once, without any decoding.
        if (!(stat.valid & ZIP_STAT_SIZE) || stat.size != static_cast<zip_uint64_t>(size)) {
            report.Refuse(source.Path, PackReason::ContentDiffers());
            continue;
        }
        const bool encrypted =
            (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
        quint32 stored = 0;
        bool known = false;
        // Example: a WinZip AES member has its CRC flag set but holds 0, so it takes the decoding
        // branch even though the CRC looks valid.
        if ((stat.valid & ZIP_STAT_CRC) &&
            !((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && IsWinZipAes(stat.encryption_method))) {
            stored = stat.crc;
            known = true;
        } else {
            // WinZip AE-2 entries keep 0 in place of the CRC: the member is decoded and its CRC computed.
            zip_uint64_t decoded = 0;
            // The decoded length must match too, besides the CRC.
            known = MemberChecksum(zip.get(), static_cast<zip_uint64_t>(index), encrypted, password, stored,
                                   decoded) &&
                    decoded == static_cast<zip_uint64_t>(size);
        }
        if (!known || stored != crc) {
            report.Refuse(source.Path, PackReason::ContentDiffers());
            continue;
        }
        // The content was compared against the file as it is now; it must still be the packed state.
        if (!source.Unchanged()) {
            report.Refuse(source.Path, PackReason::ChangedWhilePacked());
            continue;
        }
        report.Confirm(source);
    }
    return TZipReadBack::Checked;
}
