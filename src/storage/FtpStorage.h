#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

#include "storage/FtpClient.h"
#include "storage/Storage.h"
#include "storage/SyncDecision.h"

// Storage on an FTP server (or FTPS, or SFTP): the destination tree lies below the task's remote base
// folder. The decisions per file are those of the local storage, with the remote file's listing entry
// and the destination index in place of the target file; versions and obsolete copies are kept on the
// server. One client connection serves the whole run; a broken connection is made again with the
// task's reconnection retries.
//
// Files reach the server under a temporary name in their folder and are renamed to their own name only
// when complete, so a broken transfer never leaves a truncated file under the name of a stored copy.
// Files fetched from the server for a synchronisation arrive the same way in the source folder.
//
// A synchronisation decides each file present on both sides by the two-way rule (DecideSync), with the
// server file's time from the listing (or MDTM); where the server gives no time, the time the
// destination index recorded stands for it.
class TFtpStorage : public TLocalStorage {
public:
    explicit TFtpStorage(TRunContext& context);
    ~TFtpStorage() override;

    bool Connect() override;
    bool Disconnect() override;
    bool ForceDestinationFolder(const QString& sourceFolder) override;
    bool ForceSourceFolder(const QString& destinationFolder) override;
    bool PutFileToDestination(const QString& sourcePath) override;
    bool PutFileToSource(const QString& destinationPath) override;
    bool StoreEncryptedFile(const QString& sourcePath, const QString& tempFile) override;
    bool StoreIndexFile(const QString& tempFile, TStorageSide side) override;
    bool StoreArchive(const QString& tempArchive) override;
    bool StoreCompressedFile(const QString& sourcePath, const QString& tempFile) override;
    bool StoreEncryptedArchive(const QString& tempArchive) override;
    bool FetchIndexFile(const QString& fileName, QString& path, TStorageSide side) override;
    bool LocateIndexFile(const QString& fileName, QString& path, TStorageSide side) override;
    bool DeleteIndexFile(TStorageSide side) override;
    void SaveFileVersion(const QString& path) override;
    void ProcessObsoleteFiles(TStorageSide side) override;
    bool MayTransfer(const QString& path, TStorageSide side) override;
    bool ListDestinationFolder(const QString& folder, std::vector<TStoredEntry>& entries,
                               QString& error) override;

    // Where a packed file or the single archive goes: the current remote folder + its file name.
    QString ArchiveStagingPath() const;
    QString FileStagingPath(const QString& path) const;

    // The remote path of a new version (or obsolete copy) of a remote file, its folder made and the
    // quota applied; empty when the folder cannot be made (the run is then asked to stop).
    QString MakeFtpVersionPath(const QString& remotePath);
    // A free name beside a server file for the copy a synchronisation conflict keeps.
    QString MakeFtpConflictPath(const QString& remotePath);
    QString MakeFtpObsoleteArchivePath(const QString& remotePath, const QString& root);
    bool ApplyFtpObsoleteAction(const QString& remotePath);
    bool DeleteEmptyRemoteFoldersUpward(const QString& folder, const QString& stopAt);

    QString CurrentRemoteFolder() const { return currentFolder_; }
    TFtpClient& Client() { return client_; }
    // The client settings of the task's destination (host, login, mode, security, bandwidth).
    static TFtpSettings SettingsOf(const TTask& task);

protected:
    // The archive folders of a server's task lie on the server: the versions and obsolete copies that a
    // synchronisation keeps of source files stay beside them.
    bool ArchiveFoldersAreLocal() const override;

private:
    enum class TOutcome { Copied, Skipped, Failed };
    enum class TKnown { Unknown, Yes, No };

    bool ConnectionLoop();
    // Runs a client operation; a lost connection is logged and made again (the operation is not
    // repeated here).
    TFtpStatus Call(const std::function<TFtpStatus()>& operation);
    void LogLine(bool sent, const QString& line);
    bool Progress(qint64 done, qint64 total);

    bool ChangeFolder(const QString& path);
    // madeLast (when given) tells whether the deepest level was made by this call, so it is empty.
    bool CreateFolder(const QString& path, bool* madeLast = nullptr);
    bool CreateFolderWithRetries(const QString& path, bool* madeLast = nullptr);
    // listed: the caller has just failed to change into path, so it is not listed again before it is made.
    bool ChangeFolderCreating(const QString& path, bool listed = false);
    // The listing entry of a remote path (its folder is changed into when it is not the current one).
    const TFtpEntry* RemoteEntry(const QString& path);
    bool RemoteFileExists(const QString& path);

    // The modification time of a server file in seconds since the epoch: from the listing, else asked of
    // the server (once per file); -1 when the server gives none.
    qint64 RemoteSeconds(const QString& remotePath);
    // The same as the engine compares times; without one from the server, the time the destination
    // index recorded for the file (0 when it has none).
    TDateTime RemoteTime(const QString& remotePath);
    // The time the server gives a file just uploaded from a file of localSeconds.
    TDateTime TimeAfterUpload(const QString& remotePath, qint64 localSeconds);
    void MarkSeen(const QString& path, TStorageSide side);

    TOutcome CopyWithFtpRules(const QString& source, const QString& remote);
    // The empty-file and in-use rules, the announcement and the upload of source over remote.
    TOutcome SendFile(const QString& source, const QString& remote, bool exists, qint64 remoteSize,
                      bool inUse);
    // SaveFileVersion with its outcome: false when a version was due and could not be kept.
    bool KeepFtpVersion(const QString& path);

    // One file of a two-way synchronisation: local in the first source folder, remote its counterpart
    // on the server; forward is the pass from the source (the local file is the pass's own).
    bool SyncWithServer(const QString& local, const QString& remote, bool forward);
    bool ResolveServerConflict(const QString& local, const QString& remote, bool forward, bool localWins,
                               const TSyncFile& localFile, const TSyncFile& remoteFile, qint64 listedSize);
    // Uploads local over remote for a synchronisation, keeping a version of the server's copy first.
    bool UploadOver(const QString& local, const QString& remote, bool keepVersion);
    // Fetches remote into a new temporary file in folder, complete, synced and with the server's time
    // (seconds; -1 leaves the time of the download) and the permission bits given (mode; -1: the
    // defaults). Empty, with the reason, when it failed; nothing is left behind then.
    QString DownloadToTemp(const QString& remote, const QString& folder, qint64 size, qint64 seconds,
                           int mode, QString& why);
    // Downloads remote to local: into a temporary file beside it, renamed over it only when complete
    // and only while local is still what it was. setAside (a version, or the conflict copy of local)
    // runs once the download is complete; targetStays tells whether local is still there for the
    // empty-file rule.
    bool FetchFile(const QString& remote, const QString& local, qint64 seconds, qint64 size,
                   const std::function<bool()>& setAside, bool targetStays);
    // Whether the server file holds what the local file holds (downloaded to the run's temporary folder
    // and compared).
    bool SameContentAsServer(const QString& remote, const QString& local, qint64 size);
    // Uploads a local file to remotePath through a temporary name; retries after a lost connection
    // while the run has retries left. False (nothing under remotePath changed) on failure.
    bool UploadFile(const QString& localPath, const QString& remotePath);
    bool UploadPacked(const QString& tempFile, const QString& remotePath);
    void Forget(const QString& remotePath);
    void Remember(const QString& remotePath, bool folder, qint64 size);

    TFtpClient client_;
    TFtpSettings settings_;
    QString currentFolder_;              // with a trailing '/'; empty until a folder was changed into
    QHash<QString, TFtpEntry> listing_;  // the entries of currentFolder_, by exact name
    bool listingStale_ = false;          // listing_ was taken for the index file, not for the files
    bool connecting_ = true;
    int attempts_ = 0;
    TKnown serverKeepsTimes_ = TKnown::Unknown;  // whether an upload keeps the source's time (MFMT)
    bool timeCommandMissing_ = false;            // the server does not know MDTM
    bool noTimesSaid_ = false;
};

// Lets runs of FTP tasks use TFtpStorage.
void RegisterFtpStorage();

// The hidden temporary name in the same folder under which a file is uploaded before it is renamed.
QString FtpUploadTempPath(const QString& remotePath);
// Whether a file name (without folder) is such a temporary name.
bool IsFtpUploadTempName(const QString& fileName);
