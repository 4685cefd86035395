#pragma once

#include <sys/types.h>

#include <QHash>
#include <QString>
#include <QStringList>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

class TTask;
class TRunContext;
namespace FileSystem {
struct TFileStatus;
}

// A source file as it was just before it was packed. A move deletes a source only while it is still
// this file (same file, size and modification time): a file changed after it was read would otherwise
// go with its new content stored nowhere.
struct TPackedSource {
    QString Path;
    qint64 Size = 0;
    timespec ModificationTime{};
    dev_t Device = 0;
    ino_t Inode = 0;

    // The state of path now (a link describes itself); none when it cannot be looked at.
    static std::optional<TPackedSource> Of(const QString& path);
    static TPackedSource FromStatus(const QString& path, const FileSystem::TFileStatus& status);
    bool SameStateAs(const TPackedSource& other) const;
    // Whether the file at Path is still in this state.
    bool Unchanged() const;
};

// What a pack operation confirms of the sources it was given, for a move that deletes them after the
// archive is stored. Folders are never in it: a move leaves folders in place.
struct TPackReport {
    // Sources whose content, as it is now, is confirmed in the archive, with their state when packed.
    QHash<QString, TPackedSource> Confirmed;
    // Why a source is not confirmed, in words for the log.
    QHash<QString, QString> Unconfirmed;

    void Confirm(const TPackedSource& source);
    void Refuse(const QString& path, const QString& why);
    const TPackedSource* Find(const QString& path) const;
    // The recorded reason, or "not stored in the archive".
    QString WhyNotConfirmed(const QString& path) const;
};

// The reasons a source is not confirmed stored, translated.
namespace PackReason {
QString NotStored();
QString ChangedWhilePacked();
QString ContentDiffers();
QString NotNamedToArchiver();
QString ChangedSincePacked();
QString ArchiveUnreadable(const QString& error);
}  // namespace PackReason

// A compressor of a run: the built-in Zip compressor or an external archiver. Both operations report
// their own failures to the run's log and return false.
class TCustomCompressor {
public:
    virtual ~TCustomCompressor() = default;
    // Packs one file into a new archive (one archive per file).
    virtual bool CompressFile(const QString& sourcePath, const QString& archivePath) = 0;
    // Packs every entry of the run's file list (files, and folders ending with '/') into one archive and
    // returns whether the archive was written. With a report (a move), each file source is confirmed
    // there only when the written archive is seen to hold it as it is now; the others get their reason.
    virtual bool CompressFiles(const QStringList& files, const QString& archivePath, TPackReport* report) = 0;
    // For callers that only ask whether the archive was written.
    bool CompressFiles(const QStringList& files, const QString& archivePath) {
        return CompressFiles(files, archivePath, nullptr);
    }
    // The extension of the archives it makes, without the dot ("zip").
    virtual QString Extension() const = 0;
};

// An encryptor of a run: produces an encrypted copy of a file; reports its own failures.
class TCustomEncryptor {
public:
    virtual ~TCustomEncryptor() = default;
    virtual bool EncryptFile(const QString& sourcePath, const QString& targetPath) = 0;
    // The extension of the files it makes, without the dot.
    virtual QString Extension() const = 0;
};

// Makers of the packers of a run. The packing code registers them at start-up; without one, a task that
// compresses or encrypts cannot run and says so.
using TCompressorFactory = std::function<std::unique_ptr<TCustomCompressor>(const TTask&, TRunContext&)>;
using TEncryptorFactory = std::function<std::unique_ptr<TCustomEncryptor>(const TTask&, TRunContext&)>;
void SetCompressorFactory(TCompressorFactory factory);
void SetEncryptorFactory(TEncryptorFactory factory);
// None when no factory is registered.
std::unique_ptr<TCustomCompressor> CreateCompressor(const TTask& task, TRunContext& context);
std::unique_ptr<TCustomEncryptor> CreateEncryptor(const TTask& task, TRunContext& context);

// Installs the program's packers: the factories (the built-in Zip compressor for "BUILTIN", an outside
// archiver for every other compressor name, the outside encryptor), the extension look-ups of the task
// model and the load and save of the archiver and encryptor tables with the global settings. Called once
// at start-up; calling it again changes nothing.
void RegisterPackers();
