/*
 * Derives a task's working values from its stored fields: expanded source, destination, archive
 * and FTP paths; the values taken from the global task defaults when a UseDefault switch is set;
 * captions, validation, and the error flag with its automatic reset. Expanded paths are computed
 * on first read and cached in members written from const methods. Code that changes a path field
 * therefore has to call ClearPathCaches before the next read. The compressor and encryptor
 * extension lookups are process-wide and share one mutex.
 */
#include "model/Task.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cmath>
#include <mutex>

#include "model/TaskPaths.h"
#include "model/TaskVariables.h"
#include "settings/FormatText.h"
#include "settings/GlobalSettings.h"
#include "settings/Language.h"

namespace {

// Both lookups share this mutex. Readers copy a lookup under it and call the copy only after
// releasing it.
std::mutex lookupMutex;
TExtensionLookup compressorLookup;
TExtensionLookup encryptorLookup;

// fileName with the extension of its last path component replaced by "." + extension.
QString ChangeExtension(const QString& fileName, const QString& extension) {
    // Only a dot after the last slash starts an extension. For /a.b/c the dot (at 2) lies before
    // the slash (at 3), so the whole name is the stem and /a.b/c.zip results. A name without a dot
    // just gets the extension appended.
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > slash ? fileName.left(dot) : fileName;
    return stem + QLatin1Char('.') + extension;
}

// The folder a path names, as a text to compare with another: ".", ".." and doubled separators are
// taken out and the symbolic links of the part that exists are resolved, so that /data//Backup and
// /home/ann/link-to-data/Backup both read /data/Backup/. Ends in '/'. A path that is not absolute (a
// variable that gave nothing usable) is only cleaned.
QString ComparableFolder(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    if (!QDir::isAbsolutePath(clean))
        return IncludeTrailingSlash(clean);
    QString existing = clean;
    QString rest;
    // canonicalFilePath gives nothing for a missing path, so the loop climbs to the longest part
    // that exists. For /data/new/sub with only /data present, existing ends as /data and rest as
    // /new/sub; rest is put back after /data is resolved.
    while (existing.size() > 1 && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        rest = existing.mid(slash) + rest;
        existing = slash > 0 ? existing.left(slash) : QStringLiteral("/");
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    // Empty when even the existing part cannot be resolved; the cleaned path is then compared as
    // written.
    if (canonical.isEmpty())
        return IncludeTrailingSlash(clean);
    return IncludeTrailingSlash(QDir::cleanPath(canonical + rest));
}

}  // namespace

// These name functions give the text each value is stored under. Any value the switch does not
// list falls to the default branch's name.
QString TaskActionName(TTaskAction value) {
    switch (value) {
        case TTaskAction::taSynchronize:
            return QStringLiteral("taSynchronize");
        case TTaskAction::taMove:
            return QStringLiteral("taMove");
        default:
            return QStringLiteral("taBackup");
    }
}

QString ErrorResetUnitName(TErrorResetUnit value) {
    switch (value) {
        case TErrorResetUnit::ertuSeconds:
            return QStringLiteral("ertuSeconds");
        case TErrorResetUnit::ertuMinutes:
            return QStringLiteral("ertuMinutes");
        case TErrorResetUnit::ertuDays:
            return QStringLiteral("ertuDays");
        default:
            return QStringLiteral("ertuHours");
    }
}

QString VersionsKeepKindName(TVersionsKeepKind value) {
    switch (value) {
        case TVersionsKeepKind::vkSameFolder:
            return QStringLiteral("vkSameFolder");
        case TVersionsKeepKind::vkArcFolder:
            return QStringLiteral("vkArcFolder");
        default:
            return QStringLiteral("vkNone");
    }
}

QString DeleteKindName(TDeleteKind value) {
    switch (value) {
        case TDeleteKind::adkLeave:
            return QStringLiteral("adkLeave");
        case TDeleteKind::adkDelete:
            return QStringLiteral("adkDelete");
        case TDeleteKind::adkDeleteRecycle:
            return QStringLiteral("adkDeleteRecycle");
        case TDeleteKind::adkMoveSameFolder:
            return QStringLiteral("adkMoveSameFolder");
        default:
            return QStringLiteral("adkMoveArcFolder");
    }
}

QString BandwidthMeasureName(TBandwidthMeasure value) {
    return value == TBandwidthMeasure::bmkKBits ? QStringLiteral("bmkKBits") : QStringLiteral("bmkMBits");
}

TEventAlerts TTaskOptions::NewTaskEventAlerts() {
    TEventAlerts alerts{};  // Sound, EmailUse false, texts empty, EmailSendLog true
    using S = TAlertSet;
    using E = TAlertEventKind;
    // Each call sets both channels of one set and event. Pairs not named here, such as a manual
    // start, keep what value-initialisation of TEventAlerts gave them.
    const auto set = [&](S s, E e, bool dialog, bool balloon) {
        AlertOf(alerts, s, e).Dialog = dialog;
        AlertOf(alerts, s, e).Balloon = balloon;
    };
    set(S::Scheduled, E::Start, false, true);
    set(S::Scheduled, E::DiskSpan, true, true);
    set(S::Scheduled, E::Error, false, true);
    set(S::Scheduled, E::Warning, false, true);
    set(S::Scheduled, E::Finish, false, true);
    set(S::Manual, E::DiskSpan, true, true);
    set(S::Manual, E::Error, false, true);
    set(S::Manual, E::Warning, false, true);
    set(S::Manual, E::Finish, false, true);
    set(S::Silent, E::File, false, true);
    set(S::Silent, E::DiskSpan, false, true);
    return alerts;
}

void SetCompressorExtensionLookup(TExtensionLookup lookup) {
    std::lock_guard lock(lookupMutex);
    compressorLookup = std::move(lookup);
}

void SetEncryptorExtensionLookup(TExtensionLookup lookup) {
    std::lock_guard lock(lookupMutex);
    encryptorLookup = std::move(lookup);
}

QString CompressorExtension(const QString& name) {
    // The lookup is copied under the lock and called outside it, so a slow lookup never holds the
    // mutex and a concurrent setter cannot replace the function while it runs.
    TExtensionLookup lookup;
    {
        std::lock_guard lock(lookupMutex);
        lookup = compressorLookup;
    }
    if (lookup)
        return lookup(name);
    // Without an installed lookup only the name BUILTIN is known (as zip); every other name gives
    // an empty extension.
    return name == QLatin1String("BUILTIN") ? QStringLiteral("zip") : QString();
}

QString EncryptorExtension(const QString& name) {
    TExtensionLookup lookup;
    {
        std::lock_guard lock(lookupMutex);
        lookup = encryptorLookup;
    }
    // There is no built-in encryptor: without a lookup, every name gives an empty extension.
    return lookup ? lookup(name) : QString();
}

// ---------------------------------------------------------------------------------------------------

TTask::TTask() {
    // A new task gets a translated default name, a random ID, its creation time and no hot key.
    // Two tasks built this way can draw the same ID; AddTask settles that against the list.
    Name = Translate(QStringLiteral("Untitled"), QStringLiteral("strUntitled"));
    GenerateId();
    Created = DateTime::Now();
    HotKey = 0;
}

void TTask::GenerateId() {
    // Builds 21 characters from the first 15 symbols, giving 15^21 possible IDs.
    static const QString symbols = QStringLiteral("1234567890ABCDEF");
    QString id;
    id.reserve(21);
    // Only the first 15 symbols are drawn: IDs never hold an 'F'.
    for (int i = 0; i < 21; ++i)
        id.append(symbols.at(QRandomGenerator::global()->bounded(15)));
    ID = id;
}

// --- source folders --------------------------------------------------------------------------------

QString TTask::SourceFolderPath(int i) const {
    // An out-of-range index, such as the -1 from FindSourceFolder, gives an empty path and so an
    // empty prefix.
    if (i < 0 || i >= SourceFolderCount())
        return {};
    const TSourceFolder& folder = SourceFolders[static_cast<std::size_t>(i)];
    // Each folder is expanded once and stays cached until ClearPathCaches runs, even if the folder
    // text or a path variable changes.
    if (!folder.ExpandedValid) {
        const QString expanded = IncludeTrailingSlash(ExpandTaskPath(*this, folder.Folder));
        folder.ExpandedCache = expanded;
        folder.ExpandedValid = true;
    }
    return folder.ExpandedCache;
}

bool TTask::IncludeSubfolders(int i) const {
    if (i < 0 || i >= SourceFolderCount())
        return false;
    return SourceFolders[static_cast<std::size_t>(i)].IncludeSubfolders;
}

int TTask::FindSourceFolder(const QString& path) const {
    // Exact, prefix comparison: file names are case-sensitive here, and a source folder that merely
    // occurs somewhere inside the path (/a/ in /backup/a/x) is not the folder the path lies in.
    const QString withSlash = IncludeTrailingSlash(path);
    // The first folder in list order wins. With /a/ listed before /a/b/, the path /a/b/x belongs
    // to folder 0.
    for (int i = 0; i < SourceFolderCount(); ++i)
        if (withSlash.startsWith(SourceFolderPath(i)))
            return i;
    return -1;
}

// --- destination -----------------------------------------------------------------------------------

QString TTask::DestinationFolder(int i) const {
    // The expanded local destination root is cached the same way as the source paths.
    if (!destRoot_.Valid) {
        const QString expanded = IncludeTrailingSlash(ExpandTaskPath(*this, DestLocal));
        destRoot_.Value = expanded;
        destRoot_.Valid = true;
    }
    QString result = destRoot_.Value;
    // Only a backup or move with KeepStructureFromRoot set appends the source folder's path, after
    // StripRoot, below the root. Index -1, or a synchronisation, gives the bare root.
    if (i != -1 && TaskAction != TTaskAction::taSynchronize && KeepStructureFromRoot)
        result += StripRoot(SourceFolderPath(i));
    return result;
}

QString TTask::DestinationPathOf(const QString& sourcePath) const {
    // When no source folder holds the path, i is -1. The bare root is then taken and, because
    // SourceFolderPath(-1) is empty, the whole source path is appended to it.
    const int i = FindSourceFolder(sourcePath);
    return DestinationFolder(i) + sourcePath.mid(SourceFolderPath(i).size());
}

QString TTask::SourcePathOf(const QString& destinationPath) const {
    // A server's files are named by their remote paths, below the remote root.
    const QString root = DestType == TDestKind::dkFtp ? FtpDestinationFolder(-1) : DestinationFolder(-1);
    return SourceFolderPath(0) + destinationPath.mid(root.size());
}

QString TTask::ExpandedCompressFilename() const {
    if (!compressFilename_.Valid) {
        const QString expanded = ExpandTaskPath(*this, CompressFilename);
        compressFilename_.Value = expanded;
        compressFilename_.Valid = true;
    }
    return compressFilename_.Value;
}

QString TTask::ArchiveFileName() const {
    // The archive always lies in the bare destination root, never below a per-source subfolder.
    return DestinationFolder(-1) + ExpandedCompressFilename();
}

QString TTask::EncryptedArchiveFileName() const {
    // This replaces the archive's extension rather than appending one: with a lookup giving ext
    // for CryptType, /bk/a.zip becomes /bk/a.ext.
    return ChangeExtension(ArchiveFileName(), EncryptorExtension(CryptType));
}

QString TTask::WithProcessingExtension(const QString& fileName) const {
    // Encryption takes precedence. A file that is both compressed and encrypted gets only the
    // encryptor's extension appended, never both.
    if (EncryptionActive())
        return fileName + QLatin1Char('.') + EncryptorExtension(CryptType);
    if (CompressionActive())
        return fileName + QLatin1Char('.') + CompressorExtension(CompressType);
    return fileName;
}

namespace {

QString ArchiveFolderFor(TDestKind kind, const QString& expanded) {
    // Local archive folders end in '/' and FTP ones do not; other destination kinds keep the
    // expanded text unchanged.
    if (kind == TDestKind::dkLocal)
        return IncludeTrailingSlash(expanded);
    if (kind == TDestKind::dkFtp)
        return ExcludeTrailingSlash(expanded);
    return expanded;
}

}  // namespace

QString TTask::VersionsArchiveFolder() const {
    // When versions are not kept in an archive folder, this returns the marker text n/a rather
    // than a path. Callers must test VersionsKeepType before using the result as a folder.
    if (VersionsKeepType != TVersionsKeepKind::vkArcFolder)
        return QStringLiteral("n/a");
    if (!versionsFolder_.Valid) {
        const QString expanded = ExpandTaskPath(*this, VersionsKeepArcFolder);
        versionsFolder_.Value = expanded;
        versionsFolder_.Valid = true;
    }
    return ArchiveFolderFor(DestType, versionsFolder_.Value);
}

QString TTask::DeletedArchiveFolder() const {
    // Likewise gives n/a unless deleted files are moved to an archive folder.
    if (DeleteKind != TDeleteKind::adkMoveArcFolder)
        return QStringLiteral("n/a");
    if (!deletedFolder_.Valid) {
        const QString expanded = ExpandTaskPath(*this, ArchiveFolder);
        deletedFolder_.Value = expanded;
        deletedFolder_.Valid = true;
    }
    return ArchiveFolderFor(DestType, deletedFolder_.Value);
}

// --- FTP -------------------------------------------------------------------------------------------

QString TTask::EffectiveFtpHost() const {
    // The host comes only from the address. Folder, port, login and password below prefer the
    // task's own field and fall back to the address.
    return ParseFtpAddress(DestFTP_Address).Host;
}

QString TTask::EffectiveFtpFolder() const {
    // A blank or whitespace-only own value counts as unset.
    const QString own = DestFTP_Folder.trimmed();
    return own.isEmpty() ? ParseFtpAddress(DestFTP_Address).Folder : own;
}

int TTask::EffectiveFtpPort() const {
    // Port 0 counts as unset.
    return DestFTP_Port != 0 ? DestFTP_Port : ParseFtpAddress(DestFTP_Address).Port;
}

QString TTask::EffectiveFtpLogin() const {
    const QString own = DestFTP_Login.trimmed();
    return own.isEmpty() ? ParseFtpAddress(DestFTP_Address).User : own;
}

QString TTask::EffectiveFtpPassword() const {
    const QString own = DestFTP_Password.trimmed();
    return own.isEmpty() ? ParseFtpAddress(DestFTP_Address).Password : own;
}

QString TTask::FtpDestinationFolder(int i) const {
    if (!ftpRoot_.Valid) {
        const QString expanded = ExpandTaskPath(*this, EffectiveFtpFolder());
        // A folder that expands to blanks becomes an empty text rather than gaining a trailing
        // slash.
        ftpRoot_.Value = expanded.trimmed().isEmpty() ? QString() : IncludeTrailingSlash(expanded);
        ftpRoot_.Valid = true;
    }
    QString result = ftpRoot_.Value;
    // Follows the same structure rule as the local DestinationFolder.
    if (i != -1 && TaskAction != TTaskAction::taSynchronize && KeepStructureFromRoot)
        result += StripRoot(SourceFolderPath(i));
    return NormalizeFtpPath(result);
}

QString TTask::FtpDestinationPathOf(const QString& sourcePath) const {
    const int i = FindSourceFolder(sourcePath);
    return NormalizeFtpPath(FtpDestinationFolder(i) + sourcePath.mid(SourceFolderPath(i).size()));
}

bool TTask::ArchivesApplicable() const {
    // Archive folders apply only to local and FTP destinations, and only while compression is off.
    return (DestType == TDestKind::dkLocal || DestType == TDestKind::dkFtp) && !CompressionActive();
}

void TTask::ClearPathCaches() const {
    // Resets every cached expansion, each source folder's included. After a path field or path
    // variable changes, skipping this keeps the old expansion in use.
    for (const TSourceFolder& folder : SourceFolders) {
        folder.ExpandedValid = false;
        folder.ExpandedCache.clear();
    }
    destRoot_ = {};
    ftpRoot_ = {};
    versionsFolder_ = {};
    deletedFolder_ = {};
    compressFilename_ = {};
}

// --- effective values ------------------------------------------------------------------------------

TEffectiveRunPrograms TTask::EffectiveRunPrograms() const {
    // With the switch set, all six values come from the global task defaults and none from the
    // task.
    if (RunPrograms_UseDefault) {
        const TTasksDefaults& d = GlobalSettings().TasksDefaults;
        return {d.RunBefore, d.RunBeforeProgramName, d.RunBeforeWaitProgram,
                d.RunAfter,  d.RunAfterProgramName,  d.RunAfterWaitProgram};
    }
    return {Before, BeforeProgramName, BeforeWaitProgram, After, AfterProgramName, AfterWaitProgram};
}

QString TTask::EffectiveDialEntry() const {
    // The dial entry and the hardware skip list each follow the same switch pattern for a single
    // value.
    return Dial_UseDefault ? GlobalSettings().TasksDefaults.DialEntry : DialEntry;
}

QString TTask::EffectiveHardwareSkipList() const {
    return HardwareProfile_UseDefault ? GlobalSettings().TasksDefaults.HardwareSkipList : SkipList;
}

TEffectiveBandwidth TTask::EffectiveBandwidth() const {
    if (Bandwidth_UseDefault) {
        const TTasksDefaults& d = GlobalSettings().TasksDefaults;
        // Only the exact text KBits selects kilobits; any other stored text, an empty one
        // included, gives megabits.
        return {d.BandwidthUse, d.BandwidthValue,
                d.BandwidthMeasure == QLatin1String("KBits") ? TBandwidthMeasure::bmkKBits
                                                             : TBandwidthMeasure::bmkMBits};
    }
    return {Bandwidth_Use, Bandwidth_Value, MeasureKind};
}

TEffectiveProtection TTask::EffectiveProtection() const {
    if (Protection_UseDefault) {
        const TTasksDefaults& d = GlobalSettings().TasksDefaults;
        return {d.Password, d.PasswordReminder};
    }
    return {Protection_Password, Reminder};
}

TEffectiveLog TTask::EffectiveLog() const {
    if (Log_UseDefault) {
        const TTasksDefaults& d = GlobalSettings().TasksDefaults;
        return {d.LogEnabled,      d.LogFileName,        d.LogMaxSize,         d.LogIncludeSummary,
                d.LogIncludeFiles, d.LogIncludeSkipping, d.LogIncludeWarnings, d.LogIncludeErrors,
                d.LogIncludeFtp,   d.LogIncludeConsole};
    }
    return {Log_Enabled,     Log_FileName,    MaxSize,       IncludeSummary, IncludeFiles,
            IncludeSkipping, IncludeWarnings, IncludeErrors, IncludeFtp,     IncludeConsole};
}

const TEventAlerts& TTask::EffectiveEventAlerts() const {
    // The reference points into either the task or the global settings, so it is valid only as
    // long as that object lives.
    return EventAlerts_UseDefault ? GlobalSettings().TasksDefaults.Events : EventAlerts;
}

const TAlertChannels& TTask::EffectiveAlert(TAlertSet set, TAlertEventKind event) const {
    return AlertOf(EffectiveEventAlerts(), set, event);
}

TEffectiveEmailSettings TTask::EffectiveEmailSettings() const {
    if (EmailSettings_UseDefault) {
        const TTasksDefaults& d = GlobalSettings().TasksDefaults;
        // The recipient is always the task's own To, even when the rest comes from the defaults.
        return {d.EmailSmtpServer,
                d.EmailSmtpServerPort,
                d.EmailSmtpServerAuthUse,
                d.EmailSmtpServerAuthUser,
                d.EmailSmtpServerAuthPassword,
                To,
                d.EmailFrom,
                d.EmailSubject};
    }
    return {SmtpServer, SmtpServerPort, SmtpServerAuthUse, SmtpServerAuthUser, SmtpServerAuthPassword, To,
            From,       Subject};
}

TAlertSet TTask::AlertSet(bool silentMode) const {
    // Silent mode overrides how the run was started.
    if (silentMode)
        return TAlertSet::Silent;
    return StartedManually ? TAlertSet::Manual : TAlertSet::Scheduled;
}

// --- display ---------------------------------------------------------------------------------------

QString TTask::ActionCaption() const {
    QString caption;
    // A synchronisation returns at once, so its caption never carries the compress or encrypt
    // note; backup and move get it appended.
    switch (TaskAction) {
        case TTaskAction::taSynchronize:
            return Translate(QStringLiteral("Synchronize"), QStringLiteral("strTaskTypesSynchronize"));
        case TTaskAction::taMove:
            caption = Translate(QStringLiteral("Move"), QStringLiteral("strTaskTypesMove"));
            break;
        default:
            caption = Translate(QStringLiteral("Backup"), QStringLiteral("strTaskTypesBackup"));
            break;
    }
    if (CompressionActive() && EncryptionActive())
        caption += QStringLiteral(" (Compress + Encrypt)");
    else if (CompressionActive())
        caption += QStringLiteral(" (Compress)");
    else if (EncryptionActive())
        caption += QStringLiteral(" (Encrypt)");
    return caption;
}

QString TTask::SourceCaption() const {
    QString caption = SourceFolderPath(0);
    // Two or more folders show as the first followed by "...". With no folder at all, the caption
    // is empty because SourceFolderPath(0) is out of range.
    if (SourceFolderCount() >= 2)
        caption += QStringLiteral("...");
    return caption;
}

QString TTask::DestinationCaption() const {
    switch (DestType) {
        case TDestKind::dkLocal:
            // Shows DestLocal as written, without expanding variables, unlike DestinationFolder.
            return IncludeTrailingSlash(DestLocal);
        case TDestKind::dkFtp: {
            // The host comes out of the address without its scheme, so the prefix is always added.
            const QString host = EffectiveFtpHost();
            const QString prefix = host.contains(QLatin1String("FTP://"), Qt::CaseInsensitive)
                                       ? QString()
                                       : QStringLiteral("ftp://");
            return prefix + host + IncludeTrailingSlash(NormalizeFtpPath(EffectiveFtpFolder())) +
                   QLatin1Char(':') + QString::number(EffectiveFtpPort());
        }
        case TDestKind::dkCdDvd:
            return QStringLiteral("CD/DVD");
        case TDestKind::dkEmail:
            return QStringLiteral("Email: ");
    }
    return {};
}

QString TTask::CurrentFileCaption(const QString& workerFile) const {
    return IsRunning ? workerFile : QString();
}

QString TTask::ProgressPercent(qint64 processed, qint64 total) const {
    // No percentage while idle or for a zero total, which also keeps the division from dividing by
    // zero. The result truncates: 199 of 200 gives 99.
    if (!IsRunning || total == 0)
        return {};
    // Integer arithmetic: processed * 100 can exceed 2^53 for huge runs, where a double would round.
    const __int128 percent = static_cast<__int128>(processed) * 100 / total;
    return QString::number(static_cast<qint64>(percent));
}

int TTask::StatusImageIndex() const {
    // A running task gives 3, or 4 while suspended, whatever its error flag. An idle one gives 7
    // when flagged and -1 otherwise.
    if (IsRunning)
        return Suspended ? 4 : 3;
    return ErrorFlag ? 7 : -1;
}

// --- checks ----------------------------------------------------------------------------------------

QString TTask::Validate() const {
    QString problems;
    // Every problem is collected rather than stopping at the first, each followed by "; ".
    const auto add = [&problems](const QString& text) { problems += text + QStringLiteral("; "); };

    if (SourceFolders.empty()) {
        add(Translate(QStringLiteral("No source folder(s) defined!"),
                      QStringLiteral("strBackupSourceEmpty")));
    } else {
        for (int i = 0; i < SourceFolderCount(); ++i) {
            const QString path = SourceFolderPath(i);
            // A folder that expands to nothing but '/' or blanks counts as invalid.
            if (ExcludeTrailingSlash(path).trimmed().isEmpty())
                add(FormatText(Translate(QStringLiteral("Invalid source folder (%s)!"),
                                         QStringLiteral("strBackupSourceInvalid")),
                               {path}));
        }
    }

    // The archive name is checked only while compression is active and CompressSeparate is unset.
    if (CompressionActive() && !CompressSeparate) {
        const QString name = ExpandedCompressFilename();
        if (name.trimmed().isEmpty())
            add(QStringLiteral("Invalid archive file name \"%1\"!").arg(name));
    }

    if (DestType == TDestKind::dkLocal) {
        const QString destination = DestinationFolder(-1);
        const QString bare = ExcludeTrailingSlash(destination);
        if (bare.trimmed().isEmpty()) {
            add(FormatText(Translate(QStringLiteral("Invalid destination folder (%s)!"),
                                     QStringLiteral("strBackupDestinationInvalid")),
                           {bare}));
        } else {
            // Overlap is tested only once the destination itself is usable.
            for (const QString& overlap : SourceDestinationOverlap())
                add(overlap);
        }
    }

    if (!problems.isEmpty())
        problems.chop(2);
    return problems;
}

QStringList TTask::SourceDestinationOverlap() const {
    QStringList problems;
    if (DestType != TDestKind::dkLocal)
        return problems;
    const QString destination = DestinationFolder(-1);
    if (ExcludeTrailingSlash(destination).trimmed().isEmpty())
        return problems;
    // Both paths end in '/', so /data/ holds /data/backup/ but /dat/ does not. The test is an exact
    // prefix test: a source that merely occurs inside the destination (/a/ in /backup/a/) does not
    // contain it, and /Data/ is another folder than /data/. It is made on the paths as written and on
    // the folders they name, so that neither a/../b nor a symbolic link lets a run write into the folder
    // it reads.
    const QString destinationFolder = ComparableFolder(destination);
    // Sources that expand to blanks are skipped, as Validate reports them separately. Each
    // remaining source adds at most one message.
    for (int i = 0; i < SourceFolderCount(); ++i) {
        const QString source = SourceFolderPath(i);
        if (ExcludeTrailingSlash(source).trimmed().isEmpty())
            continue;
        const QString sourceFolder = ComparableFolder(source);
        // The reverse test below runs only for a source whose check here did not already report
        // the destination under it.
        if (destination.startsWith(source) || destinationFolder.startsWith(sourceFolder))
            problems.append(
                Translate(QStringLiteral("Destination folder can't be placed under Source folder path!"),
                          QStringLiteral("strBackupDestinationUnderSource")));
        // The backward pass of a synchronisation walks the destination, and with it the source inside
        // it. A backup's walk never enters its destination, so only the other way round loops there.
        else if (TaskAction == TTaskAction::taSynchronize &&
                 (source.startsWith(destination) || sourceFolder.startsWith(destinationFolder)))
            problems.append(
                Translate(QStringLiteral("Source folder can't be placed under Destination folder path!"),
                          QStringLiteral("strBackupSourceUnderDestination")));
    }
    return problems;
}

QString TTask::ReminderTitle() {
    return Translate(QStringLiteral("Information"), QStringLiteral("strInformation"));
}

bool TTask::VerifyEditPassword(TPasswordPrompt& prompt) const {
    const TEffectiveProtection protection = EffectiveProtection();
    // With no effective password, editing is allowed without asking.
    if (protection.Password.isEmpty())
        return true;
    QString typed;
    // When Ask returns false, the edit is refused without an error message.
    if (!prompt.Ask(QStringLiteral("Enter password to continue"), protection.Reminder, typed))
        return false;
    if (typed == protection.Password)
        return true;
    prompt.ShowError(Translate(QStringLiteral("Error"), QStringLiteral("strError")),
                     Translate(QStringLiteral("Invalid password."), QStringLiteral("strPasswordInvalid")));
    return false;
}

// --- error flag ------------------------------------------------------------------------------------

void TTask::RaiseErrorFlag(TDateTime now) {
    ErrorFlag = true;
    ErrorFlagTime = now;
}

void TTask::ClearErrorFlag() {
    ErrorFlag = false;
    // Clearing also zeroes the time, so ErrorFlagResetTime counts from 0 until the flag is raised
    // again.
    ErrorFlagTime = 0;
}

TDateTime TTask::ErrorFlagResetTime() const {
    // TDateTime counts days, so the reset value becomes a fraction of a day: 30 minutes adds 30 /
    // 1440, about 0.0208 days, to ErrorFlagTime.
    double unitDays = 0;
    switch (FlagAutoResetUnit) {
        case TErrorResetUnit::ertuSeconds:
            unitDays = 1.0 / 86400.0;
            break;
        case TErrorResetUnit::ertuMinutes:
            unitDays = 1.0 / 1440.0;
            break;
        case TErrorResetUnit::ertuHours:
            unitDays = 1.0 / 24.0;
            break;
        case TErrorResetUnit::ertuDays:
            unitDays = 1.0;
            break;
        default:
            // An unlisted unit gives reset time 0, which ResetErrorFlagIfExpired treats as already
            // passed for any later now.
            return 0;
    }
    return ErrorFlagTime + FlagAutoResetValue * unitDays;
}

bool TTask::ResetErrorFlagIfExpired(TDateTime now) {
    // Only a raised flag with automatic reset enabled can be cleared.
    if (!ErrorFlag || !FlagAutoReset)
        return false;
    // Compared in whole milliseconds so that "at" the reset time counts despite rounding of the sum.
    if (std::llround(now * DateTime::MsPerDay) < std::llround(ErrorFlagResetTime() * DateTime::MsPerDay))
        return false;
    ClearErrorFlag();
    return true;
}

bool SamePersistedValues(const TTask& a, const TTask& b) {
    // Compares only stored values: the options part, each source folder's text and subfolder
    // switch, the filters and the schedule. Cached expansions take no part.
    if (!(static_cast<const TTaskOptions&>(a) == static_cast<const TTaskOptions&>(b)))
        return false;
    if (a.SourceFolders.size() != b.SourceFolders.size())
        return false;
    for (std::size_t i = 0; i < a.SourceFolders.size(); ++i) {
        if (a.SourceFolders[i].Folder != b.SourceFolders[i].Folder ||
            a.SourceFolders[i].IncludeSubfolders != b.SourceFolders[i].IncludeSubfolders)
            return false;
    }
    return a.Filters == b.Filters && a.Schedule == b.Schedule;
}

QString TTask::IndexFileNameForId(const QString& id) {
    // '/' and NUL become '_' and everything from the last dot is cut, so A/B.C gives A_B.idx. A
    // generated ID has neither character and only gains .idx.
    QString name = id;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QChar(0), QLatin1Char('_'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name + QStringLiteral(".idx");
}
