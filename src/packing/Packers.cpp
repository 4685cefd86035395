/*
 * Records the state of packed source files and which of them an archive is confirmed to hold, and
 * supplies the translated reasons shown for the others. It also installs the factories that create
 * a task's compressor and encryptor. Until RegisterPackers runs, CreateCompressor and
 * CreateEncryptor return null. RegisterPackers also hooks the extension look-ups and both packer
 * tables into the global settings, and each of these takes PackerSettingsMutex. The factories are
 * shared state guarded by their own factoryMutex.
 */
#include "packing/Packers.h"

#include <mutex>

#include "model/Task.h"
#include "packing/ExternalPackers.h"
#include "packing/PackerSettings.h"
#include "packing/ZipCompressor.h"
#include "platform/FileSystem.h"
#include "settings/FormatText.h"
#include "settings/GlobalSettings.h"
#include "settings/Language.h"

namespace {
// Guards only the two factories below; the packer tables use PackerSettingsMutex instead.
std::mutex factoryMutex;
TCompressorFactory compressorFactory;
TEncryptorFactory encryptorFactory;
}  // namespace

// Empty when Status reports a nonzero result, for example for a path that no longer exists.
std::optional<TPackedSource> TPackedSource::Of(const QString& path) {
    FileSystem::TFileStatus status;
    if (FileSystem::Status(path, status) != 0)
        return std::nullopt;
    return FromStatus(path, status);
}

TPackedSource TPackedSource::FromStatus(const QString& path, const FileSystem::TFileStatus& status) {
    TPackedSource source;
    source.Path = path;
    source.Size = status.size;
    source.ModificationTime = status.modificationTime;
    source.Device = status.device;
    source.Inode = status.inode;
    return source;
}

// Compares the full modification time, seconds and nanoseconds, as well as device and inode. A
// file replaced under the same name with equal size and time therefore still counts as changed.
bool TPackedSource::SameStateAs(const TPackedSource& other) const {
    return Size == other.Size && ModificationTime.tv_sec == other.ModificationTime.tv_sec &&
           ModificationTime.tv_nsec == other.ModificationTime.tv_nsec && Device == other.Device &&
           Inode == other.Inode;
}

// Also false when the path can no longer be statted.
bool TPackedSource::Unchanged() const {
    const std::optional<TPackedSource> now = Of(Path);
    return now && SameStateAs(*now);
}

// Confirm and Refuse each remove the path from the other map, so a path sits in at most one of
// them and the later call wins.
void TPackReport::Confirm(const TPackedSource& source) {
    Unconfirmed.remove(source.Path);
    Confirmed.insert(source.Path, source);
}

void TPackReport::Refuse(const QString& path, const QString& why) {
    Confirmed.remove(path);
    Unconfirmed.insert(path, why);
}

const TPackedSource* TPackReport::Find(const QString& path) const {
    const auto found = Confirmed.constFind(path);
    return found == Confirmed.constEnd() ? nullptr : &*found;
}

// Any path without a recorded refusal reads as not stored, and that includes a confirmed path.
QString TPackReport::WhyNotConfirmed(const QString& path) const {
    return Unconfirmed.value(path, PackReason::NotStored());
}

namespace PackReason {
QString NotStored() {
    return Translate(QStringLiteral("not stored in the archive"), QStringLiteral("strPackNotStored"));
}
QString ChangedWhilePacked() {
    return Translate(QStringLiteral("changed while it was packed"),
                     QStringLiteral("strPackChangedWhilePacked"));
}
QString ContentDiffers() {
    return Translate(QStringLiteral("the archive holds other content under its name"),
                     QStringLiteral("strPackContentDiffers"));
}
QString NotNamedToArchiver() {
    return Translate(QStringLiteral("its name could not be given to the archiver"),
                     QStringLiteral("strPackNotNamedToArchiver"));
}
QString ChangedSincePacked() {
    return Translate(QStringLiteral("changed since it was packed"),
                     QStringLiteral("strPackChangedSincePacked"));
}
// The error text fills the %s of the translated pattern.
QString ArchiveUnreadable(const QString& error) {
    return FormatText(Translate(QStringLiteral("the archive cannot be read back (%s)"),
                                QStringLiteral("strPackArchiveUnreadable")),
                      {error});
}
}  // namespace PackReason

void SetCompressorFactory(TCompressorFactory factory) {
    std::lock_guard lock(factoryMutex);
    compressorFactory = std::move(factory);
}

void SetEncryptorFactory(TEncryptorFactory factory) {
    std::lock_guard lock(factoryMutex);
    encryptorFactory = std::move(factory);
}

// Copies the factory under the lock and calls it only after the lock is released. A slow
// construction then never blocks SetCompressorFactory, and a concurrent replacement cannot change
// this call. Returns null when no factory is set.
std::unique_ptr<TCustomCompressor> CreateCompressor(const TTask& task, TRunContext& context) {
    TCompressorFactory factory;
    {
        std::lock_guard lock(factoryMutex);
        factory = compressorFactory;
    }
    return factory ? factory(task, context) : nullptr;
}

std::unique_ptr<TCustomEncryptor> CreateEncryptor(const TTask& task, TRunContext& context) {
    TEncryptorFactory factory;
    {
        std::lock_guard lock(factoryMutex);
        factory = encryptorFactory;
    }
    return factory ? factory(task, context) : nullptr;
}

void RegisterPackers() {
    // Only an exact match with BuiltinName selects the built-in Zip compressor; any other name,
    // unknown ones included, gets the external compressor.
    SetCompressorFactory([](const TTask& task, TRunContext& context) -> std::unique_ptr<TCustomCompressor> {
        if (task.CompressType == TExternalCompressorsSettings::BuiltinName)
            return std::make_unique<TZipCompressor>(task, &context);
        return std::make_unique<TExternalCompressor>(task, &context);
    });
    SetEncryptorFactory([](const TTask& task, TRunContext& context) -> std::unique_ptr<TCustomEncryptor> {
        return std::make_unique<TExternalEncryptor>(task, &context);
    });
    // The extension look-ups read the shared tables, so they take PackerSettingsMutex like every
    // other access.
    SetCompressorExtensionLookup([](const QString& name) {
        std::lock_guard lock(PackerSettingsMutex());
        return ExternalCompressors().CompressorExtension(name);
    });
    SetEncryptorExtensionLookup([](const QString& name) {
        std::lock_guard lock(PackerSettingsMutex());
        return ExternalEncryptors().EncryptorExtension(name);
    });
    // Load and Save each hold the table lock for their whole run, so a worker thread never reads a
    // half-loaded or half-saved table.
    RegisterGlobalSettingsTable(
        QStringLiteral("External Compressors"),
        [] {
            std::lock_guard lock(PackerSettingsMutex());
            ExternalCompressors().Load();
        },
        [] {
            std::lock_guard lock(PackerSettingsMutex());
            ExternalCompressors().Save();
        });
    RegisterGlobalSettingsTable(
        QStringLiteral("External Encryptors"),
        [] {
            std::lock_guard lock(PackerSettingsMutex());
            ExternalEncryptors().Load();
        },
        [] {
            std::lock_guard lock(PackerSettingsMutex());
            ExternalEncryptors().Save();
        });
}
