/*
 * Builds or updates a Zip archive through libzip for the built-in compressor. The constructor
 * fixes the level, password, replace policy, folder entries and encryption method from the task
 * once; CompressFile and CompressFiles both go through Pack. Pack opens the archive for update
 * and, for each source in turn, adds, replaces or keeps one entry. The data is only read,
 * compressed and written in zip_close, where the progress and stop callbacks run. Every source
 * added, or kept as an up-to-date entry, is collected as a TExpectedMember, and with a report the
 * closed file is handed to ConfirmZipMembers so that only what the archive on disk holds is
 * confirmed.
 */
#include "packing/ZipCompressor.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <QSet>
#include <memory>
#include <vector>

#include "logging/RunContext.h"
#include "model/Filters.h"
#include "model/Task.h"
#include "packing/ZipReadBack.h"
#include "platform/FileSystem.h"
#include "settings/FormatText.h"
#include "settings/Language.h"

namespace {

// Used whenever the task's level lies outside 0 to 9: LevelFor(12) and LevelFor(-1) both give 6.
constexpr int kDefaultLevel = 6;

// Without a password nothing is encrypted, whatever CompressEncryption says; with one, exactly
// "AES256" selects AES-256 and any other value traditional PKWARE.
quint16 MethodFor(const TTask& task) {
    if (task.CompressPassword.isEmpty())
        return ZIP_EM_NONE;
    return task.CompressEncryption == QLatin1String("AES256") ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE;
}

int LevelFor(int level) {
    return level >= 0 && level <= 9 ? level : kDefaultLevel;
}

// Turns a libzip error state into text for the log; the overload below reads the last error of an
// open archive handle.
QString ZipErrorText(zip_error_t* error) {
    return QString::fromUtf8(zip_error_strerror(error));
}

QString ZipErrorText(zip_t* archive) {
    return ZipErrorText(zip_get_error(archive));
}

// zip_discard writes nothing, so an early return from Pack leaves the archive file as it was; Pack
// releases the handle only after zip_close has succeeded.
struct TZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using TZipHandle = std::unique_ptr<zip_t, TZipDiscard>;

// The name of an entry as bytes: the path below its root, '/'-separated, never absolute.
QByteArray EntryName(QString relative) {
    // Leading slashes are removed one at a time, so "//a/b" becomes "a/b" and an entry name never
    // starts at the archive's root.
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return EncodeFileName(relative);
}

// Unix mode bits in the upper half of the external attributes, as Info-ZIP and 7-Zip read them; folders
// also carry the DOS folder bit.
zip_uint32_t ExternalAttributes(mode_t mode) {
    // Example: a regular file with mode 0100644 gives 0x81A40000, a folder with mode 040755 gives
    // 0x41ED0000 plus the folder bit, 0x41ED0010.
    zip_uint32_t attributes = static_cast<zip_uint32_t>(mode & 0xFFFF) << 16;
    if (S_ISDIR(mode))
        attributes |= 0x10;
    return attributes;
}

}  // namespace

// The settings are copied from the task once here; an encryption method this libzip cannot write
// is reported and the run asked to stop, and Pack checks the method again before writing anything.
TZipCompressor::TZipCompressor(const TTask& task, TRunContext* context)
    : TCustomExternalLauncher(task, context),
      Level(LevelFor(task.CompressLevel)),
      Password(task.CompressPassword),
      ReplaceExisting(task.BackupOverwriteNeverDestination),
      FolderEntries(IncludesEmptyFolders(task.Filters)),
      EncryptionMethod(MethodFor(task)) {
    if (EncryptionMethod != ZIP_EM_NONE && !zip_encryption_method_supported(EncryptionMethod, 1)) {
        // Packing without the encryption the user asked for would store the files readable by anyone.
        Log(TLogKind::lkError,
            FormatText(Translate(QStringLiteral("The Zip encryption \"%s\" is not available on this system."),
                                 QStringLiteral("strZipEncryptionUnavailable")),
                       {task.CompressEncryption}));
        // Without a run there is nowhere to log or stop, and the message above is dropped as well.
        if (RunThread())
            RunThread()->RequestStop();
    }
}

// The extension is looked up under the compressor name "BUILTIN", the name under which the
// built-in Zip compressor is registered.
QString TZipCompressor::Extension() const {
    return CompressorExtension(QStringLiteral("BUILTIN"));
}

QString TZipCompressor::ArchiveComment() {
    return QStringLiteral("Created with Tarnovex https://tarnovex.org/");
}

// Log and Stopped do nothing without a run; Stopped then always answers false, so packing goes on
// to the end.
void TZipCompressor::Log(TLogKind kind, const QString& text) const {
    if (TRunContext* run = RunThread())
        run->LogMessage(kind, text);
}

bool TZipCompressor::Stopped() const {
    TRunContext* run = RunThread();
    return run && run->StopRequested();
}

// The prefix cut off a path to form its entry name. It is "/" when the structure is kept from the
// root, or when the path lies in none of the task's source folders, so the entry name is then the
// whole path without its leading slash.
QString TZipCompressor::RootFolderOf(const QString& path) const {
    if (Task.KeepStructureFromRoot)
        return QStringLiteral("/");
    const int folder = Task.FindSourceFolder(path);
    return folder < 0 ? QStringLiteral("/") : Task.SourceFolderPath(folder);
}

// A single file is stored under its bare name, without a folder. Success needs both the archive
// written and the file packed, so a skipped source also logs the failure.
bool TZipCompressor::CompressFile(const QString& sourceFile, const QString& archive) {
    bool packedAll = false;
    if (Pack(QStringList{sourceFile}, archive, false, packedAll, nullptr) && packedAll)
        return true;
    Log(TLogKind::lkError,
        FormatText(QStringLiteral("Compression failed (%s)!"), {FileSystem::FileNameOf(archive)}));
    return false;
}

// Only the report tells which sources made it: true means just that the archive was written, and
// packedAll is not looked at.
bool TZipCompressor::CompressFiles(const QStringList& fileList, const QString& archive, TPackReport* report) {
    bool packedAll = false;
    return Pack(fileList, archive, true, packedAll, report);
}

bool TZipCompressor::Pack(const QStringList& files, const QString& archive, bool storePaths, bool& packedAll,
                          TPackReport* report) {
    // added_ counts per operation; packedAll starts true and is cleared by each source that cannot
    // be read or added.
    added_ = 0;
    packedAll = true;
    // Checked here too, because the constructor only asked the run to stop: an unavailable method
    // writes nothing at all.
    if (EncryptionMethod != ZIP_EM_NONE && !zip_encryption_method_supported(EncryptionMethod, 1))
        return false;
    TRunContext* run = RunThread();
    if (run) {
        // The total is 100 so that the progress callback can report percent directly.
        run->SetProgress(
            Translate(QStringLiteral("Compressing"), QStringLiteral("strBackupProgressCompressing")), 100);
        run->SetProgressDone(0);
    }
    Log(TLogKind::lkFile, FormatText(QStringLiteral("Creating archive file \"%s\"..."), {archive}));

    int openError = 0;
    const QByteArray archiveBytes = EncodeFileName(archive);
    // ZIP_CREATE without ZIP_TRUNCATE opens an existing archive for update, so its entries stay
    // unless they are replaced; nothing reaches the file before zip_close.
    TZipHandle zip(zip_open(archiveBytes.constData(), ZIP_CREATE, &openError));
    if (!zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        Log(TLogKind::lkWarning, FormatText(Translate(QStringLiteral("Compressor message: \"%s %s\"."),
                                                      QStringLiteral("strBackupFileCompresMessage")),
                                            {archive, ZipErrorText(&error)}));
        zip_error_fini(&error);
        return false;
    }
    const QByteArray comment = ArchiveComment().toUtf8();
    // The comment is a short fixed text, so its length fits the 16-bit field.
    zip_set_archive_comment(zip.get(), comment.constData(), static_cast<zip_uint16_t>(comment.size()));
    const QByteArray password = Password.toUtf8();

    const auto message = [this](const QString& first, const QString& second) {
        Log(TLogKind::lkWarning, FormatText(Translate(QStringLiteral("Compressor message: \"%s %s\"."),
                                                      QStringLiteral("strBackupFileCompresMessage")),
                                            {first, second}));
    };

    // Each source with its state before it was added and its member's name, for the read-back.
    std::vector<TExpectedMember> expected;
    // Names given during this operation, to tell a clash between two sources apart from an entry
    // left by an earlier run, which is updated in place instead.
    QSet<QByteArray> namesOfThisRun;
    for (const QString& path : files) {
        if (Stopped())
            return false;
        const bool folder = path.endsWith(QLatin1Char('/'));
        // Folder entries are stored only with paths and only when the filters keep empty folders;
        // CompressFile never stores one.
        if (folder && (!FolderEntries || !storePaths))
            continue;
        const QString root = storePaths ? RootFolderOf(path) : QString();
        Log(TLogKind::lkFile, FormatText(Translate(QStringLiteral("Compressing \"%s\"."),
                                                   QStringLiteral("strBackupFileCompressing")),
                                         {path}) +
                                  FormatText(QStringLiteral(" (%s)"), {root}));

        FileSystem::TFileStatus status;
        if (const int error = FileSystem::Status(path, status); error != 0) {
            message(path, FileSystem::ErrorText(error));
            packedAll = false;
            continue;
        }
        QByteArray name =
            storePaths ? EntryName(path.mid(root.size())) : EntryName(FileSystem::FileNameOf(path));
        // A path equal to its root gives an empty name, and nothing is stored for it.
        if (name.isEmpty() || name == "/")
            continue;
        // Example: /a/x.txt and /b/x.txt with roots /a and /b both give "x.txt"; the second is
        // stored as "b/x.txt".
        if (namesOfThisRun.contains(name)) {
            // Two source folders hold files of the same relative name: the second is stored with its
            // path from the top, so that neither replaces the other inside the archive.
            const QByteArray full = EntryName(path);
            message(path, FormatText(Translate(QStringLiteral("The name \"%s\" is taken in this archive; "
                                                              "stored as \"%s\"."),
                                               QStringLiteral("strBackupFileCompressNameTaken")),
                                     {DecodeFileName(name), DecodeFileName(full)}));
            name = full;
        }
        namesOfThisRun.insert(name);

        if (folder) {
            // A folder entry already in the archive is kept untouched and not counted.
            if (zip_name_locate(zip.get(), name.constData(), ZIP_FL_ENC_RAW) >= 0)
                continue;
            const zip_int64_t index = zip_dir_add(zip.get(), name.constData(), ZIP_FL_ENC_GUESS);
            if (index < 0) {
                message(path, ZipErrorText(zip.get()));
                continue;
            }
            // The same Unix mode bits and modification time as for files; folders are never
            // expected by the read-back.
            zip_file_set_external_attributes(zip.get(), static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             ExternalAttributes(status.mode));
            zip_file_set_mtime(zip.get(), static_cast<zip_uint64_t>(index), status.modificationTime.tv_sec,
                               0);
            continue;
        }

        const zip_int64_t existing = zip_name_locate(zip.get(), name.constData(), ZIP_FL_ENC_RAW);
        // An entry left by an earlier run is kept when replacing is off and the file is not newer.
        // Example: a file stamped 101 counts as 100 and keeps an entry stamped 100, while a file
        // at 103 counts as 102 and is packed again over an entry at 100.
        if (existing >= 0 && !ReplaceExisting) {
            // Zip stamps have 2-second steps: the file counts as newer only beyond its entry's stamp.
            zip_stat_t entry;
            zip_stat_init(&entry);
            const time_t fileTime = status.modificationTime.tv_sec - (status.modificationTime.tv_sec & 1);
            if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(existing), 0, &entry) == 0 &&
                (entry.valid & ZIP_STAT_MTIME) && fileTime <= entry.mtime) {
                // The entry there may well hold this very content; the read-back tells.
                if (status.IsFile() || status.IsSymLink())
                    expected.push_back({TPackedSource::FromStatus(path, status), {name}});
                continue;
            }
        }

        zip_source_t* source = nullptr;
        zip_error_t error;
        zip_error_init(&error);
        if (status.IsSymLink()) {
            QString target;
            // A link is stored as its target text, not as the file it points to.
            if (const int linkError = FileSystem::ReadSymLink(path, target); linkError != 0) {
                message(path, FileSystem::ErrorText(linkError));
                packedAll = false;
                continue;
            }
            const QByteArray bytes = EncodeFileName(target);
            // libzip frees the buffer with the source (the 1 passed below), so it must come from
            // malloc; the extra byte keeps malloc from being asked for zero bytes when the target
            // is empty. When the source cannot be made, the copy is freed here.
            void* copy = ::malloc(static_cast<size_t>(bytes.size()) + 1);
            if (copy)
                ::memcpy(copy, bytes.constData(), static_cast<size_t>(bytes.size()));
            source = copy ? zip_source_buffer_create(copy, static_cast<zip_uint64_t>(bytes.size()), 1, &error)
                          : nullptr;
            if (!source)
                ::free(copy);
        } else if (status.IsFile()) {
            // Opened once now, so that a file that cannot be read is left out with a message instead of
            // failing the whole archive when it is written.
            int fd = -1;
            if (const int openFailure = FileSystem::OpenForReading(path, fd); openFailure != 0) {
                message(path, FileSystem::ErrorText(openFailure));
                packedAll = false;
                continue;
            }
            ::close(fd);
            const QByteArray pathBytes = EncodeFileName(path);
            // Start 0 and length -1 take the whole file as it is when zip_close reads it by its
            // path, which is why the read-back compares against the file afterwards.
            source = zip_source_file_create(pathBytes.constData(), 0, -1, &error);
        } else {
            continue;  // folders without folder entries, and special files, have no data to pack
        }
        if (!source) {
            message(path, ZipErrorText(&error));
            zip_error_fini(&error);
            packedAll = false;
            continue;
        }
        zip_error_fini(&error);

        // A replace keeps the entry's index; an add returns a new one.
        zip_int64_t index = existing;
        if (existing >= 0) {
            if (zip_file_replace(zip.get(), static_cast<zip_uint64_t>(existing), source, 0) != 0)
                index = -1;
        } else {
            index = zip_file_add(zip.get(), name.constData(), source, ZIP_FL_ENC_GUESS);
        }
        // After a failed add or replace the source still belongs to this code and is freed here.
        if (index < 0) {
            zip_source_free(source);
            message(path, ZipErrorText(zip.get()));
            packedAll = false;
            continue;
        }
        const auto entry = static_cast<zip_uint64_t>(index);
        // Link targets are stored uncompressed, as is every entry at level 0; all other entries
        // are deflated at the task's level.
        if (status.IsSymLink())
            zip_set_file_compression(zip.get(), entry, ZIP_CM_STORE, 0);
        else if (Level == 0)
            zip_set_file_compression(zip.get(), entry, ZIP_CM_STORE, 0);
        else
            zip_set_file_compression(zip.get(), entry, ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(Level));
        zip_file_set_external_attributes(zip.get(), entry, 0, ZIP_OPSYS_UNIX,
                                         ExternalAttributes(status.mode));
        zip_file_set_mtime(zip.get(), entry, status.modificationTime.tv_sec, 0);
        if (EncryptionMethod != ZIP_EM_NONE &&
            zip_file_set_encryption(zip.get(), entry, EncryptionMethod, password.constData()) != 0) {
            // An entry that cannot be encrypted must not be stored readable: the archive fails.
            message(path, ZipErrorText(zip.get()));
            // Returning here discards the whole handle, so no archive is written with this entry
            // unencrypted.
            return false;
        }
        // Only entries that were really added or replaced are counted in added_; kept entries
        // joined the read-back above without it.
        expected.push_back({TPackedSource::FromStatus(path, status), {name}});
        ++added_;
    }

    // The data is read, compressed and written while the archive is closed; progress and the stop
    // request are looked at throughout.
    zip_register_progress_callback_with_state(
        zip.get(), 0.01,
        [](zip_t*, double done, void* self) {
            // done runs from 0.0 to 1.0 in steps of at least 0.01; adding 0.5 rounds to the
            // nearest percent of the total of 100 set at the start.
            if (TRunContext* r = static_cast<TZipCompressor*>(self)->RunThread())
                r->SetProgressDone(static_cast<qint64>(done * 100.0 + 0.5));
        },
        nullptr, this);
    // A non-zero answer makes zip_close give up with ZIP_ER_CANCELLED, which is not logged as an
    // error below.
    zip_register_cancel_callback_with_state(
        zip.get(), [](zip_t*, void* self) { return static_cast<TZipCompressor*>(self)->Stopped() ? 1 : 0; },
        nullptr, this);
    if (zip_close(zip.get()) != 0) {
        if (zip_error_code_zip(zip_get_error(zip.get())) != ZIP_ER_CANCELLED)
            message(archive, ZipErrorText(zip.get()));
        return false;  // the handle is discarded; an existing archive stays as it was
    }
    (void)zip.release();  // closed
    Log(TLogKind::lkFile, FormatText(QStringLiteral("Compression done %s: %d file(s) added/updated."),
                                     {archive, QString::number(added_)}));
    // What the writer meant to store is not yet stored: a move deletes only what the archive, read back
    // from the file, is seen to hold.
    if (report)
        ConfirmZipMembers(archive, password, expected, *report, true);
    return true;
}
