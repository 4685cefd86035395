/*
 * Runs outside archiver and encryptor programs built from a task's command templates.
 * TExternalCompressor keeps the archive path and entry list as member state, and RunTemplate
 * expands the template through BuildCommand once, or once per entry when it holds "%%F". It
 * launches each expansion, logs entries left out, reports failures and then removes the list file.
 * CompressFiles records each file's state before packing and, on success, ConfirmStored checks the
 * archive's members, or for an archive that is not Zip, whether each named file is unchanged.
 * TExternalEncryptor sets source and destination, expands its template, supplies the password on a
 * descriptor when the template asks for it, and logs failures.
 */
#include "packing/ExternalPackers.h"

#include <exception>
#include <vector>

#include "logging/RunContext.h"
#include "model/Task.h"
#include "packing/ZipReadBack.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "settings/FormatText.h"
#include "settings/GlobalSettings.h"
#include "settings/Language.h"

namespace {

// The list file always sits in the archive's folder under this fixed name; BuildCommand and the
// error message in RunTemplate both build its path from it, so the two must agree.
QString ListFileName() {
    return QStringLiteral("filelist.lst");
}

QString WithSlash(const QString& folder) {
    // Adds a trailing '/' unless the folder is empty or already has one: "/tmp" gives "/tmp/",
    // while "" stays "".
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Splits a command at its first blank into program and parameters, as the launcher joins them again.
void SplitProgram(const QString& command, QString& program, QString& parameters) {
    // Only the first blank counts: "zip -r a.zip" gives program "zip" and parameters "-r a.zip",
    // and a command without a blank gives itself with empty parameters.
    const qsizetype blank = command.indexOf(QLatin1Char(' '));
    program = blank < 0 ? command : command.left(blank);
    parameters = blank < 0 ? QString() : command.mid(blank + 1);
}

// Logged as a warning when a launch failed with no system error, that is with a negative
// LastError.
QString AbnormalExitText(quint32 exitCode) {
    return FormatText(Translate(QStringLiteral("Command executed, but abnormal exit code returned: %d."),
                                QStringLiteral("strExternalLaunchAbnormalExitCode")),
                      {QString::number(exitCode)});
}

// The program's temporary folder, for work outside a run.
QString ProgramTempFolder() {
    const TPerformanceSettings& performance = GlobalSettings().Performance;
    const QString folder = performance.TempDirDefault ? Paths::SystemTempFolder() : performance.TempDirCustom;
    // Falls back to "/tmp/" when the chosen folder is empty, for instance when the default is off
    // and the custom folder is blank.
    return folder.isEmpty() ? QStringLiteral("/tmp/") : WithSlash(folder);
}

// The names an outside Zip archiver may have given a file's member, longest first: archivers store the
// path without its leading '/', relative to some folder, or the bare name.
QList<QByteArray> MemberNamesOf(const QString& path) {
    QList<QByteArray> names;
    // Worked example: "/home/u/a.txt" gives "home/u/a.txt", then "u/a.txt", then "a.txt". Every
    // leading '/' is stripped first, and an empty path gives an empty list.
    QByteArray name = EncodeFileName(path);
    while (name.startsWith('/'))
        name.remove(0, 1);
    while (!name.isEmpty()) {
        names << name;
        const qsizetype slash = name.indexOf('/');
        if (slash < 0)
            break;
        name = name.mid(slash + 1);
    }
    return names;
}

}  // namespace

QString LevelSwitchFor(const TExternalCompressorCommands& commands, int level) {
    // Levels 0–1 map to LevelMin, 2–7 to LevelMid and 8–9 to LevelMax. Any other level, such as -1
    // or 10, gives an empty switch, so the expansion removes the "%%S" word.
    if (level == 0 || level == 1)
        return commands.LevelMin.trimmed();
    if (level >= 2 && level <= 7)
        return commands.LevelMid.trimmed();
    if (level == 8 || level == 9)
        return commands.LevelMax.trimmed();
    return {};
}

// --- archiver -----------------------------------------------------------------------------------------

TExternalCompressor::TExternalCompressor(const TTask& task, TRunContext* context)
    : TCustomExternalLauncher(task, context),
      Commands(CompressorCommands(task.CompressType)),
      LevelSwitch(LevelSwitchFor(Commands, task.CompressLevel)) {}

TExternalCompressor::~TExternalCompressor() {
    // Deletes a list file that an expansion wrote but no RunTemplate call removed.
    RemoveListFile();
}

TArchiverExpansion TExternalCompressor::BuildCommand(const QString& templateText, int fileIndex) {
    TArchiverTemplateValues values;
    values.ArchivePath = ArchivePath;
    values.TempFolder =
        RunThread() ? RunThread()->TempFolder() : WithSlash(FileSystem::ParentFolder(ArchivePath));
    values.Password = Task.CompressPassword;
    values.Files = Files;
    values.LevelSwitch = LevelSwitch;
    values.FileIndex = fileIndex;
    values.ListFilePath = WithSlash(FileSystem::ParentFolder(ArchivePath)) + ListFileName();
    TArchiverExpansion expansion = ExpandArchiverTemplate(templateText, values);
    // Each call overwrites this member state. ListFilePath is set only when the expansion wrote a
    // file, so RemoveListFile deletes only a file this object created.
    NoFilePlaceholder = expansion.NoFilePlaceholder;
    if (expansion.ListFileWritten)
        ListFilePath = values.ListFilePath;
    // A template without "%%E" accepts only 0: a limit of an earlier template does not carry over.
    MaxSuccessExitCode = expansion.MaxSuccessExitCode.value_or(0);
    return expansion;
}

TLaunchResult TExternalCompressor::RunArchiverCommand(const TExpandedCommand& command) {
    // The log shows LogText, where any inserted password appears as asterisks; only Command is
    // launched.
    if (TRunContext* run = RunThread())
        run->LogMessage(TLogKind::lkSummary,
                        FormatText(QStringLiteral("Command executed (%s)!"), {command.LogText}));
    QString program, parameters;
    SplitProgram(command.Command, program, parameters);
    // The archive's folder is the run's temporary folder; "%%A" names the archive relative to it.
    return LaunchProgram(FileSystem::ParentFolder(ArchivePath), program, parameters, true);
}

bool TExternalCompressor::RunExpansion(const TArchiverExpansion& expansion, TLaunchResult& result) {
    result = RunArchiverCommand(expansion.Command);
    // The second command runs only after the first succeeded. The returned result is that of the
    // last command run.
    if (result.Success && expansion.SecondCommand)
        result = RunArchiverCommand(*expansion.SecondCommand);
    return result.Success;
}

void TExternalCompressor::ReportFailure(const TLaunchResult& result) {
    TRunContext* run = RunThread();
    // Without a run there is nowhere to log, so nothing is reported.
    if (!run || result.Stopped)
        return;  // a stopped run ends the operation without a message of its own
    const QString description = FileSystem::ErrorText(result.LastError);
    const QString code = QString::number(result.LastError);
    // A non-negative LastError is logged as an error with its system description; a negative one
    // is logged as an abnormal exit code.
    if (result.LastError >= 0)
        run->LogMessage(
            TLogKind::lkError,
            SingleFile.isEmpty()
                ? FormatText(
                      QStringLiteral("Error compressing files! (Description: %s; System error code: %d)."),
                      {description, code})
                : FormatText(
                      QStringLiteral("Error compressing file \"%s\"! (Description: %s; System error code: "
                                     "%d)."),
                      {SingleFile, description, code}));
    else
        run->LogMessage(TLogKind::lkWarning, AbnormalExitText(result.ExitCode));
}

bool TExternalCompressor::RunTemplate(const QString& templateText, QSet<QString>* named) {
    bool success = false;
    try {
        // The same test decides the command count below, so BuildCommand's NoFilePlaceholder
        // agrees with it.
        const bool perEntry = templateText.contains(QStringLiteral("%%F"));
        // A "%%F" template names one entry per command, so a list takes one command per entry; the
        // single-file operation names its one file.
        const int commands = perEntry ? static_cast<int>(Files.size()) : 1;
        for (int index = 0; index < commands; ++index) {
            const TArchiverExpansion expansion = BuildCommand(templateText, perEntry ? index : -1);
            if (!expansion.Ok) {
                if (RunThread())
                    RunThread()->LogMessage(
                        TLogKind::lkError,
                        FormatText(Translate(QStringLiteral("The list file \"%s\" cannot be written (%s)."),
                                             QStringLiteral("strExternalListFileError")),
                                   {WithSlash(FileSystem::ParentFolder(ArchivePath)) + ListFileName(),
                                    expansion.Error}));
                success = false;
                break;
            }
            if (RunThread()) {
                for (const QString& skipped : expansion.SkippedEntries)
                    RunThread()->LogMessage(
                        TLogKind::lkWarning,
                        FormatText(
                            Translate(QStringLiteral("\"%s\" holds a line break in its name and cannot "
                                                     "be written to the list file; it is left out."),
                                      QStringLiteral("strExternalListFileLineBreak")),
                            {skipped}));
                for (const QString& skipped : expansion.UnquotableEntries)
                    RunThread()->LogMessage(
                        TLogKind::lkWarning,
                        FormatText(
                            Translate(QStringLiteral("\"%s\" holds a double quote in its name and "
                                                     "cannot be written to the quoted list file; it is "
                                                     "left out."),
                                      QStringLiteral("strExternalListFileQuote")),
                            {skipped}));
            }
            const qsizetype leftOut = expansion.SkippedEntries.size() + expansion.UnquotableEntries.size();
            // Stops only when every entry was left out; with three entries and one skipped, the
            // other two still pack. The leftOut > 0 test keeps an empty list from counting as all
            // left out.
            if (leftOut > 0 && leftOut == Files.size()) {
                success = false;  // nothing left to pack
                break;
            }
            TLaunchResult result;
            success = RunExpansion(expansion, result);
            if (!success) {
                ReportFailure(result);
                break;
            }
            // Entries count as named only after their command succeeded, and a failing command
            // ends the loop before its entries are added.
            if (named)
                for (const QString& entry : expansion.NamedEntries)
                    named->insert(entry);
        }
    } catch (const std::exception&) {
        // The result stays what the commands reached before.
    }
    // Runs on every way out of the loop, including break and a caught exception, so no list file
    // stays behind.
    RemoveListFile();
    return success;
}

bool TExternalCompressor::CompressFile(const QString& sourceFile, const QString& archive) {
    SingleFile = sourceFile;
    // With one entry, a "%%F" template gives exactly one command.
    Files = QStringList{sourceFile};
    ArchivePath = archive;
    return RunTemplate(Commands.AddFiles, nullptr);
}

bool TExternalCompressor::CompressFiles(const QStringList& fileList, const QString& archive,
                                        TPackReport* report) {
    SingleFile.clear();
    Files = fileList;
    ArchivePath = archive;
    // The state of each file before the archiver reads it: one changed meanwhile is not confirmed.
    QHash<QString, TPackedSource> before;
    // Folders (ending with '/') and files whose state cannot be read are not recorded.
    // ConfirmStored later refuses such unreadable files as not stored.
    if (report)
        for (const QString& entry : fileList)
            if (!entry.endsWith(QLatin1Char('/')))
                if (const std::optional<TPackedSource> state = TPackedSource::Of(entry))
                    before.insert(entry, *state);
    QSet<QString> named;
    const bool success = RunTemplate(Commands.AddFilesAndFolders, report ? &named : nullptr);
    // Confirmation is attempted only when every command succeeded; on failure the report is left
    // untouched.
    if (success && report)
        ConfirmStored(before, named, *report);
    return success;
}

void TExternalCompressor::ConfirmStored(const QHash<QString, TPackedSource>& before,
                                        const QSet<QString>& named, TPackReport& report) const {
    std::vector<TExpectedMember> expected;
    // Each file entry ends with one outcome: refused as not named, refused as not stored, or
    // passed on in expected.
    for (const QString& entry : Files) {
        if (entry.endsWith(QLatin1Char('/')))
            continue;
        if (!named.contains(entry)) {
            report.Refuse(entry, PackReason::NotNamedToArchiver());
            continue;
        }
        const auto state = before.constFind(entry);
        if (state == before.constEnd()) {
            report.Refuse(entry, PackReason::NotStored());
            continue;
        }
        expected.push_back({*state, MemberNamesOf(entry)});
    }
    // Any read-back outcome other than NotAZip is final; the loop below runs only for an archive
    // this program cannot read as Zip.
    if (ConfirmZipMembers(ArchivePath, Task.CompressPassword.toUtf8(), expected, report, false) !=
        TZipReadBack::NotAZip)
        return;
    // An archive this program cannot read: the archiver's clean exit stands for every file it was
    // named, as long as the file is still the one it read.
    for (const TExpectedMember& member : expected) {
        if (member.Source.Unchanged())
            report.Confirm(member.Source);
        else
            report.Refuse(member.Source.Path, PackReason::ChangedWhilePacked());
    }
}

void TExternalCompressor::RemoveListFile() {
    // Clearing the path makes a second call, such as the destructor's after RunTemplate, do
    // nothing.
    if (!ListFilePath.isEmpty()) {
        FileSystem::RemoveFile(ListFilePath);
        ListFilePath.clear();
    }
}

// --- encryptor ----------------------------------------------------------------------------------------

TExternalEncryptor::TExternalEncryptor(const TTask& task, TRunContext* context)
    : TCustomExternalLauncher(task, context), Commands(EncryptorCommands(task.CryptType)) {}

TEncryptorExpansion TExternalEncryptor::BuildCommand(const QString& templateText) {
    TEncryptorExpansion expansion = ExpandEncryptorTemplate(
        templateText, {SourcePath, DestinationPath, Task.CryptPassword, kInputDescriptor});
    // As for the archiver, a template without "%%E" accepts only exit code 0.
    MaxSuccessExitCode = expansion.MaxSuccessExitCode.value_or(0);
    // One line, as a shell's "echo" would give it; the program drops the line feed.
    if (expansion.PasswordOnDescriptor)
        DescriptorInput = Task.CryptPassword.toUtf8() + '\n';
    else
        DescriptorInput.reset();
    return expansion;
}

bool TExternalEncryptor::EncryptFile(const QString& source, const QString& destination) {
    SourcePath = source;
    DestinationPath = destination;
    // The flag only selects the wording of the error message.
    return Run(Commands.Crypt, true);
}

bool TExternalEncryptor::DecryptFile(const QString& source, const QString& destination) {
    SourcePath = source;
    DestinationPath = destination;
    return Run(Commands.Decrypt, false);
}

bool TExternalEncryptor::Run(const QString& templateText, bool encrypt) {
    TRunContext* run = RunThread();
    TLaunchResult result;
    try {
        const TEncryptorExpansion expansion = BuildCommand(templateText);
        if (run)
            run->LogMessage(TLogKind::lkSummary, FormatText(QStringLiteral("Command executed (%s)!"),
                                                            {expansion.Command.LogText}));
        QString program, parameters;
        SplitProgram(expansion.Command.Command, program, parameters);
        // Inside a run, the program starts in the run's temporary folder; otherwise it starts in
        // the program's own.
        result = LaunchProgram(run ? run->TempFolder() : ProgramTempFolder(), program, parameters, true);
    } catch (const std::exception&) {
        // An exception from expansion or launch ends with false and no log message.
        return false;
    }
    if (result.Success)
        return true;
    // Same rule as ReportFailure: a stopped run or a missing context logs nothing.
    if (!run || result.Stopped)
        return false;
    if (result.LastError >= 0) {
        const QString text =
            encrypt ? QStringLiteral("Encryption error! (Description: %s; System error code: %d).")
                    : QStringLiteral("Decryption error! (Description: %s; System error code: %d).");
        run->LogMessage(TLogKind::lkError, FormatText(text, {FileSystem::ErrorText(result.LastError),
                                                             QString::number(result.LastError)}));
    } else {
        run->LogMessage(TLogKind::lkWarning, AbnormalExitText(result.ExitCode));
    }
    return false;
}
