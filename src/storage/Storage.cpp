/*
 * Holds the index bookkeeping that every storage back end shares, and picks the back end for a
 * task. TCustomStorage reaches its task through the run context, and each index call checks
 * IndexEnabled before using the list chosen by side. LoadIndex and SaveIndex call the virtual
 * fetch, locate, store and delete hooks in a fixed order around a temporary folder. CreateStorage
 * builds a local storage itself, and an FTP one only through a factory set earlier with
 * SetFtpStorageFactory.
 */
#include "storage/Storage.h"

#include "model/Task.h"
#include "platform/FileSystem.h"
#include "storage/FileUtils.h"

namespace {

// A function-local static is built on first use, so registering and creating work whichever runs
// first.
TStorageFactory& FtpFactory() {
    static TStorageFactory factory;
    return factory;
}

}  // namespace

TCustomStorage::TCustomStorage(TRunContext& context) : context_(context) {}

TCustomStorage::~TCustomStorage() = default;

const TTask& TCustomStorage::Task() const {
    return context_.Task();
}

void TCustomStorage::SetPackExtensions(const QString& compressorExtension,
                                       const QString& encryptorExtension) {
    compressorExtension_ = compressorExtension;
    encryptorExtension_ = encryptorExtension;
}

bool TCustomStorage::IndexEnabled() const {
    return ::IndexEnabled(Task());
}

void TCustomStorage::SetIndexTime(const QString& path, TStorageSide side, TDateTime time) {
    if (!IndexEnabled())
        return;
    Index(side).SetIndexTime(path, time);
}

TIndexFileItem* TCustomStorage::FindIndexItem(const QString& path, TStorageSide side) {
    return IndexEnabled() ? Index(side).Find(path) : nullptr;
}

TDateTime TCustomStorage::GetIndexTime(const QString& path, TStorageSide side) {
    return IndexEnabled() ? Index(side).GetIndexTime(path) : 0;
}

void TCustomStorage::RemoveIndexItem(TIndexFileItem* item, TStorageSide side) {
    if (IndexEnabled() && item)
        Index(side).Remove(item);
}

bool TCustomStorage::ListDestinationFolder(const QString&, std::vector<TStoredEntry>& entries,
                                           QString& error) {
    entries.clear();
    error = QStringLiteral("the destination is read where it lies");
    return false;
}

bool TCustomStorage::IndexLoaded(TStorageSide side) const {
    if (!IndexEnabled())
        return false;
    return side == TStorageSide::Destination ? DestinationIndex.Loaded : SourceIndex.Loaded;
}

namespace {

QString WithSlash(const QString& folder) {
    // "tmp" becomes "tmp/", "tmp/" stays as it is, and an empty folder stays empty, so the name is
    // joined as a bare relative name.
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}  // namespace

bool TCustomStorage::LoadIndex(const QString& tempFolder, TStorageSide side) {
    try {
        if (!IndexEnabled())
            return false;
        const QString name = Task().IndexFileName();
        QString path = WithSlash(tempFolder) + name;
        // The back end may repoint path at the file's real place; an empty path after a successful
        // fetch still counts as no index.
        if (!FetchIndexFile(name, path, side) || path.isEmpty())
            return false;
        // A file read where it lies (a local side) stays even when it is damaged: the user may want what
        // it holds, and the save at the end of the run replaces it in one step. A copy fetched from a
        // remote side is the run's own temporary file, removed after reading; a damaged original is
        // deleted at its place.
        const bool inPlace = path == SideRoot(side) + name;
        // Only a regular file is read: a FIFO of that name would block the run.
        FileSystem::TFileStatus status;
        // Loaded only when the status call succeeds, the path is a regular file and the parse
        // succeeds.
        const bool loaded = FileSystem::Status(path, status, true) == 0 && status.IsFile() &&
                            LoadIndexFile(path, Index(side));
        if (!inPlace) {
            const bool fetched = FileSystem::RemoveFile(path) == 0;
            // The original is deleted only when the temporary copy was removed and the load
            // failed.
            if (fetched && !loaded)
                DeleteIndexFile(side);
        }
        return loaded;
    } catch (...) {
        // Any exception becomes false, keeping the no-throw rule of the storage operations.
        return false;
    }
}

bool TCustomStorage::SaveIndex(const QString& tempFolder, TStorageSide side) {
    try {
        // Unlike LoadIndex, an empty temporary folder is refused rather than giving a bare file
        // name.
        if (!IndexEnabled() || tempFolder.isEmpty())
            return false;
        const QString name = Task().IndexFileName();
        const QString path = WithSlash(tempFolder) + name;
        if (!SaveIndexFile(path, Index(side)))
            return false;
        QString located = path;
        // LocateIndexFile works on a copy of the path, so StoreIndexFile still gets the file
        // written at path. When locating fails, that temporary file is removed here.
        if (!LocateIndexFile(name, located, side)) {
            FileSystem::RemoveFile(path);
            return false;
        }
        return StoreIndexFile(path, side);
    } catch (...) {
        return false;
    }
}

QString TCustomStorage::SideRoot(TStorageSide side) const {
    QString root =
        side == TStorageSide::Destination ? Task().DestinationFolder(-1) : Task().SourceFolderPath(0);
    // An empty root stays empty instead of becoming "/".
    if (!root.isEmpty() && !root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root;
}

void SetFtpStorageFactory(TStorageFactory factory) {
    FtpFactory() = std::move(factory);
}

std::unique_ptr<TCustomStorage> CreateStorage(const TTask& task, TRunContext& context) {
    switch (task.DestType) {
        case TDestKind::dkLocal:
            return std::make_unique<TLocalStorage>(context);
        case TDestKind::dkFtp:
            // With no factory registered, an FTP task gets a null storage, which the caller must
            // handle.
            return FtpFactory() ? FtpFactory()(context) : nullptr;
        default:
            return nullptr;
    }
}
