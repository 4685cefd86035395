/*
 * Runs the tarnovex-cli command line. RunCli answers help and version requests first, refuses to
 * go on when the settings store has no file behind it, and then hands the remaining arguments to
 * one Cmd function before closing the store. Each command loads the global settings and all tasks
 * into a fresh TMainData and resolves TASK arguments by ID or name. Commands that change tasks
 * read, change and write inside one TStoreTransaction, and a failed commit becomes exit status 1.
 * One help table serves as the help texts, as the list of known command words and as the source of
 * near-miss suggestions.
 */
#include "cli/Cli.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <memory>

#include "cli/CliSupport.h"
#include "cli/ImportLegacyCommand.h"
#include "cli/RunCommand.h"
#include "legacy/LegacyText.h"
#include "model/Filters.h"
#include "model/MainData.h"
#include "model/Task.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "settings/GlobalSettings.h"
#include "store/RegFile.h"
#include "store/SafeRegistry.h"
#include "store/SettingsStore.h"

using namespace Cli;

namespace {

// The general help: printed to stdout when asked for, and to stderr (with exit status 2) when no
// command is given at all.
const char* const kUsage =
    "Usage: tarnovex-cli COMMAND [ARGUMENTS]\n"
    "\n"
    "The scripting front end of Tarnovex: manage the tasks of the settings store without a window.\n"
    "\n"
    "Commands:\n"
    "  list                 one line per task: ID, name, group, action, last run\n"
    "  show TASK            the task's settings as a REGEDIT4 fragment\n"
    "  new ...              create a task (see: tarnovex-cli new --help); prints its ID last\n"
    "  delete TASK          delete a task (its backups, index file and log stay on disk)\n"
    "  run TASK...          run tasks now and wait for their ends, printing their log\n"
    "  export FILE          save the whole settings tree to FILE (REGEDIT4)\n"
    "  import [--codepage CP] FILE\n"
    "                       load a settings file into the store (adds and replaces values)\n"
    "  import-legacy ...    add the tasks of the predecessor program (see: tarnovex-cli import-legacy "
    "--help)\n"
    "  demo                 list the tasks, creating a sample task when there is none\n"
    "  help [COMMAND]       this text, or the help of one command\n"
    "\n"
    "TASK is a task ID or a task name; a name that several tasks share is refused.\n"
    "The store is $TARNOVEX_HOME/settings.db when TARNOVEX_HOME is set, else\n"
    "$XDG_CONFIG_HOME/Tarnovex/settings.db (~/.config/Tarnovex/settings.db).\n"
    "Exit status: 0 done; 1 failed (nothing written); 2 bad arguments, an unknown command, or a TASK\n"
    "that names no task or several (nothing written); run also ends with 3 when its runs finished but\n"
    "need a look (see: tarnovex-cli run --help).\n";

// Pairs a command word with its help text. RunCli refuses any word without an entry in
// kCommandHelp before it dispatches, so a command needs an entry here to be reachable at all.
struct TCommandHelp {
    const char* name;
    const char* text;
};

// The help texts of import-legacy and run are declared with their commands; "help" has an entry so
// that "help help" prints its own usage.
const TCommandHelp kCommandHelp[] = {
    {"list",
     "Usage: tarnovex-cli list\n\nOne line per task, fields separated by tabs: ID, name, group, action, last "
     "run\n"
     "(\"never\" or YYYY-MM-DD HH:MM:SS). A header line is printed when the output is a terminal.\n"},
    {"show",
     "Usage: tarnovex-cli show TASK\n\nPrints the task's key of the settings store as a REGEDIT4 "
     "fragment.\n"
     "Exit status: 0 shown, 1 the task's settings could not be read out, 2 bad arguments or an unknown\n"
     "TASK.\n"},
    {"new",
     "Usage: tarnovex-cli new --name NAME --source DIR [--source DIR ...] --dest DIR\n"
     "                       [--action backup|sync|move] [--group GROUP] [--allow-duplicate-name]\n\n"
     "Creates a task with one filter that includes all files (as a new task of the main window has),\n"
     "saves it to the store and prints its ID as the last word of the output. Relative folders are\n"
     "taken from the current folder; path variables such as %Date% are kept as typed. The action is\n"
     "backup unless given. A group that does not exist yet is created.\n"
     "A NAME that another task has is refused, since TASK arguments could then name neither of them,\n"
     "unless --allow-duplicate-name is given (the tasks are then named by their IDs).\n"
     "A destination inside a source folder, or for sync a source inside the destination, is refused,\n"
     "also when a symbolic link or a path such as a/../b hides it.\n"
     "Exit status: 0 created, 2 bad arguments (the cases above included); nothing is written unless 0.\n"},
    {"delete",
     "Usage: tarnovex-cli delete TASK [--password PASSWORD]\n\n"
     "Removes the task from the store. A running task cannot be deleted; a task protected by a\n"
     "password needs --password. Its backups, index file and log stay on disk.\n"
     "Exit status: 0 deleted, 1 refused (running, or a missing or wrong password), 2 bad arguments or\n"
     "an unknown TASK.\n"},
    {"export",
     "Usage: tarnovex-cli export FILE\n\nWrites the whole settings tree (preferences, groups, tasks) to FILE "
     "in the\n"
     "REGEDIT4 format. The file is replaced only when the export is complete.\n"},
    {"import",
     "Usage: tarnovex-cli import [--codepage CP] FILE\n\nReads a REGEDIT4 settings file and writes it into "
     "the store: values in the file\n"
     "replace stored values of the same name; everything else stays. A malformed file is refused\n"
     "with the number of the offending line, and then nothing is written.\n"
     "A file that is not UTF-8 (an export of an older system) needs the code page it was written in,\n"
     "e.g. --codepage windows-1252; without one it is refused. Keys of the predecessor program\n"
     "(\\Software\\Halvorine\\Ombrisave) are kept apart from the program's own; see import-legacy.\n"},
    {"import-legacy", kImportLegacyHelp},
    {"demo",
     "Usage: tarnovex-cli demo\n\nLists the tasks like `list`; when the store holds no task, first creates "
     "a\n"
     "sample task that backs up ~/Documents to ~/Tarnovex Backup.\n"},
    {"run", kRunHelp},
    {"help", "Usage: tarnovex-cli help [COMMAND]\n"},
};

// Exact, case-sensitive match against the table; nullptr for any other word, which every caller
// turns into an unknown-command error.
const char* HelpOf(const QString& command) {
    for (const TCommandHelp& help : kCommandHelp)
        if (command == QLatin1String(help.name))
            return help.text;
    return nullptr;
}

// The flag wins wherever it stands among the command's arguments. For example, "new --name x
// --help" prints the help of new and writes nothing.
bool WantsHelp(const QStringList& args) {
    return args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"));
}

// A change that did not reach the store's file is no change: says so, for the exit status 1.
int NotStored() {
    Err(QStringLiteral("%1; nothing was stored").arg(SettingsStore::Problem()));
    return kExitFailed;
}

// An unknown command word: says so, with the command it was probably meant to be.
int UnknownCommand(const QString& word) {
    // The candidates are taken from the help table, so the suggestions always cover exactly the
    // commands RunCli accepts.
    QStringList commands;
    for (const TCommandHelp& help : kCommandHelp)
        commands.append(QLatin1String(help.name));
    // An empty result means no word was close enough, and then the message carries no suggestion.
    const QString nearest = NearestWord(word, commands);
    Err(nearest.isEmpty()
            ? QStringLiteral("unknown command \"%1\"").arg(word)
            : QStringLiteral("unknown command \"%1\"; did you mean \"%2\"?").arg(word, nearest));
    Err(QStringLiteral("try: tarnovex-cli --help"));
    return kExitUsage;
}

// The common exit for bad arguments: the message, then a pointer to the command's help (or to the
// general help when no command is given), with exit status 2.
int Usage(const QString& message, const QString& command = QString()) {
    Err(message);
    Err(command.isEmpty() ? QStringLiteral("try: tarnovex-cli --help")
                          : QStringLiteral("try: tarnovex-cli %1 --help").arg(command));
    return kExitUsage;
}

// A last run of 0 means the task never ran. A stored value that does not convert to a valid date
// also prints "never", so the column holds either "never" or the fixed "yyyy-MM-dd HH:mm:ss" form.
QString LastRunText(TDateTime lastRun) {
    if (lastRun == 0)
        return QStringLiteral("never");
    const QDateTime when = DateTime::ToQDateTime(lastRun);
    return when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("never");
}

// A task without a group shows "-" in the group column.
QString GroupText(const QString& group) {
    return group.isEmpty() ? QStringLiteral("-") : group;
}

void PrintTaskList(const TMainData& data) {
    // The header appears only on a terminal, so output piped to another program holds nothing but
    // one line per task.
    if (isatty(STDOUT_FILENO))
        Out(QStringLiteral("ID\tName\tGroup\tAction\tLast run"));
    for (const auto& task : data.Tasks)
        Out(QStringList{task->ID, task->Name, GroupText(task->BelongToGroup), task->ActionCaption(),
                        LastRunText(task->LastRun)}
                .join(QLatin1Char('\t')));
}

// Every command reads through this: the global settings first, then all groups and tasks.
void LoadEverything(TMainData& data) {
    LoadGlobalSettings();
    data.LoadAll();
}

int CmdList(const QStringList& args) {
    if (!args.isEmpty())
        return Usage(QStringLiteral("list takes no arguments"), QStringLiteral("list"));
    TMainData data;
    LoadEverything(data);
    PrintTaskList(data);
    return kExitOk;
}

int CmdShow(const QStringList& args) {
    if (args.size() != 1)
        return Usage(QStringLiteral("show needs one TASK"), QStringLiteral("show"));
    TMainData data;
    LoadEverything(data);
    // A TASK that names no task, or a name that several tasks share, gives null; this is exit
    // status 2, and no further message is printed here.
    const TTask* task = ResolveTask(data, args[0]);
    if (!task)
        return kExitUsage;
    // The export writes to a file, so it goes to a temporary folder. The folder is removed when
    // dir leaves scope, after its text has been copied to stdout.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("task.reg"));
    QString error;
    if (!dir.isValid() ||
        !ExportRegFile(file, kProgramRoot + QStringLiteral("\\Tasks\\") + task->ID, &error)) {
        Err(QStringLiteral("cannot export the task: %1").arg(error));
        return kExitFailed;
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        Err(QStringLiteral("cannot read %1").arg(file));
        return kExitFailed;
    }
    const QByteArray text = in.readAll();
    // Copied as raw bytes, with no conversion of the exported text.
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    return kExitOk;
}

// A text starting with '%' is returned unchanged. Otherwise the folder is made absolute against
// the current folder. For example, "b/../c" in /home/ann becomes /home/ann/c, while "x/%Sub%/.."
// becomes "/home/ann/x/%Sub%/.." and is left uncleaned.
QString AbsoluteFolder(const QString& folder) {
    // Path variables are expanded at run time; a text that starts with one is kept as typed.
    if (folder.startsWith(QLatin1Char('%')))
        return folder;
    // Cleaned ("a//b", "a/./b", "a/x/../b"), so that the test of a destination inside a source compares
    // the folders themselves; but a variable may stand for several folder levels, so ".." beside one
    // stays as typed.
    const QString absolute = QDir::current().absoluteFilePath(folder);
    return folder.contains(QLatin1Char('%')) ? absolute : QDir::cleanPath(absolute);
}

// Parses the options in any order. A repeated --name, --dest, --group or --action keeps the last
// value, while each --source adds one more folder.
int CmdNew(const QStringList& args) {
    QString name, dest, group;
    QStringList sources;
    TTaskAction action = TTaskAction::taBackup;
    bool haveName = false, haveGroup = false, allowDuplicateName = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& option = args[i];
        // value() advances i past the value it takes. Any next argument counts as a value, so
        // "--name --source" names the task "--source".
        const bool hasValue = i + 1 < args.size();
        auto value = [&]() { return args[++i]; };
        if (option == QLatin1String("--name") && hasValue) {
            name = value();
            haveName = true;
        } else if (option == QLatin1String("--source") && hasValue) {
            sources.append(value());
        } else if (option == QLatin1String("--dest") && hasValue) {
            dest = value();
        } else if (option == QLatin1String("--group") && hasValue) {
            group = value();
            haveGroup = true;
        } else if (option == QLatin1String("--allow-duplicate-name")) {
            allowDuplicateName = true;
        } else if (option == QLatin1String("--action") && hasValue) {
            const QString text = value();
            if (text == QLatin1String("backup"))
                action = TTaskAction::taBackup;
            else if (text == QLatin1String("sync") || text == QLatin1String("synchronize"))
                action = TTaskAction::taSynchronize;
            else if (text == QLatin1String("move"))
                action = TTaskAction::taMove;
            else
                return Usage(QStringLiteral("unknown action \"%1\" (backup, sync or move)").arg(text),
                             QStringLiteral("new"));
        } else if (option.startsWith(QLatin1String("--")) && !hasValue &&
                   QStringList{"--name", "--source", "--dest", "--group", "--action"}.contains(option)) {
            // Reached only by a value option that stands last with nothing after it.
            return Usage(QStringLiteral("%1 needs a value").arg(option), QStringLiteral("new"));
        } else {
            // A suggestion is offered only for words that start with "--"; a bare word is simply
            // reported as unexpected.
            const QString nearest = option.startsWith(QLatin1String("--"))
                                        ? NearestWord(option, {"--name", "--source", "--dest", "--group",
                                                               "--action", "--allow-duplicate-name"})
                                        : QString();
            return Usage(
                nearest.isEmpty()
                    ? QStringLiteral("unexpected argument \"%1\"").arg(option)
                    : QStringLiteral("unexpected argument \"%1\"; did you mean %2?").arg(option, nearest),
                QStringLiteral("new"));
        }
    }
    // Checked after the loop, so missing options are found whatever order the given ones came in;
    // a name or folder made only of blanks counts as missing.
    if (!haveName || name.trimmed().isEmpty())
        return Usage(QStringLiteral("new needs --name NAME"), QStringLiteral("new"));
    if (sources.isEmpty())
        return Usage(QStringLiteral("new needs at least one --source DIR"), QStringLiteral("new"));
    for (const QString& source : sources)
        if (source.trimmed().isEmpty())
            return Usage(QStringLiteral("a --source folder is empty"), QStringLiteral("new"));
    if (dest.trimmed().isEmpty())
        return Usage(QStringLiteral("new needs --dest DIR"), QStringLiteral("new"));

    // The task is built and validated before the store is opened, so an argument error never
    // starts a transaction.
    auto task = std::make_unique<TTask>();
    task->Name = name;
    task->TaskAction = action;
    task->DestType = TDestKind::dkLocal;
    task->DestLocal = AbsoluteFolder(dest);
    for (const QString& source : sources) {
        TSourceFolder folder;
        folder.Folder = AbsoluteFolder(source);
        task->SourceFolders.push_back(folder);
    }
    task->Filters.push_back(MakeIncludeAllFilter());
    if (haveGroup)
        task->BelongToGroup = group;

    // What Validate refuses here comes from the arguments (a destination inside a source, a synchronised
    // source inside the destination): a usage error, and nothing is stored.
    const QString problems = task->Validate();
    if (!problems.isEmpty()) {
        Err(QStringLiteral("the task cannot run: %1").arg(problems));
        return kExitUsage;
    }
    // Only a warning: the task is still created. Folders containing a variable are not checked,
    // because their real path is known only at run time.
    for (const TSourceFolder& folder : task->SourceFolders)
        if (!folder.Folder.contains(QLatin1Char('%')) && !QFileInfo(folder.Folder).isDir())
            Err(QStringLiteral("warning: the source folder %1 does not exist (yet)").arg(folder.Folder));

    QString id;
    {
        // Read, change and write in one transaction, so that a program saving at the same moment
        // cannot lose this task or have its own changes undone.
        TStoreTransaction transaction;
        TMainData data;
        LoadEverything(data);
        // Every later command names tasks by ID or name; a second task of the same name would make the
        // name useless for both.
        if (const std::vector<TTask*> named = data.FindTasksByName(name);
            !named.empty() && !allowDuplicateName) {
            Err(QStringLiteral("a task named \"%1\" exists already (ID %2); choose another name, or give "
                               "--allow-duplicate-name")
                    .arg(name, named.front()->ID));
            // Returns before AddTask and SaveAll, so nothing is saved.
            return kExitUsage;
        }
        // A new group name is added to the group list; an empty name, or the name of the all-tasks
        // view, is not. With --group "" the task is simply given no group.
        if (haveGroup && !group.isEmpty() && !data.Groups.contains(group) &&
            group != TMainData::AllTasksName())
            data.Groups.append(group);
        // The ID is read from the task as AddTask returns it, after it has joined the list.
        id = data.AddTask(std::move(task)).ID;
        data.SaveAll();
        if (!transaction.Commit()) return NotStored();
    }
    // The ID is the last word of the output, as the help of new promises scripts.
    Out(QStringLiteral("Created task %1").arg(id));
    return kExitOk;
}

// Answers the protection prompt with the password given on the command line.
class TCliPasswordPrompt final : public TPasswordPrompt {
public:
    // With no password, Ask answers false, so a protected task is refused. With one, every request
    // receives the same text.
    explicit TCliPasswordPrompt(std::optional<QString> password) : password_(std::move(password)) {}
    bool Ask(const QString&, const QString&, QString& typed) override {
        if (!password_)
            return false;
        typed = *password_;
        return true;
    }
    // Information is dropped; only error texts reach stderr.
    void ShowInformation(const QString&, const QString&) override {}
    void ShowError(const QString&, const QString& text) override { Err(text); }

private:
    std::optional<QString> password_;
};

int CmdDelete(const QStringList& args) {
    // which stays null until a TASK is given, so an empty argument ("") still counts as given and
    // is passed on to ResolveTask.
    QString which;
    std::optional<QString> password;
    for (int i = 0; i < args.size(); ++i) {
        // --password may stand before or after TASK; a second word that is not an option is
        // refused.
        if (args[i] == QLatin1String("--password")) {
            if (i + 1 >= args.size())
                return Usage(QStringLiteral("--password needs a value"), QStringLiteral("delete"));
            password = args[++i];
        } else if (which.isNull()) {
            which = args[i];
        } else {
            return Usage(QStringLiteral("unexpected argument \"%1\"").arg(args[i]), QStringLiteral("delete"));
        }
    }
    if (which.isNull())
        return Usage(QStringLiteral("delete needs one TASK"), QStringLiteral("delete"));

    TStoreTransaction transaction;
    TMainData data;
    LoadEverything(data);
    TTask* task = ResolveTask(data, which);
    if (!task)
        return kExitUsage;
    TCliPasswordPrompt prompt(password);
    if (!task->VerifyEditPassword(prompt)) {
        // The hint is printed only when no password was given at all.
        if (!password)
            Err(QStringLiteral("the task is protected by a password: give it with --password"));
        return kExitFailed;
    }
    // Copied before the delete, because *task belongs to data's task list and is needed after
    // DeleteTask only for the message.
    const QString name = task->Name, id = task->ID;
    QString error;
    if (!data.DeleteTask(*task, &error)) {
        Err(error);
        return kExitFailed;
    }
    data.SaveAll();
    if (!transaction.Commit()) return NotStored();
    Out(QStringLiteral("Deleted task %1 (%2)").arg(id, name));
    return kExitOk;
}

int CmdExport(const QStringList& args) {
    if (args.size() != 1)
        return Usage(QStringLiteral("export needs one FILE"), QStringLiteral("export"));
    QString error;
    // Exports the whole program tree. No transaction is opened, because the store is only read
    // here.
    if (!ExportRegFile(args[0], kProgramRoot, &error)) {
        Err(QStringLiteral("export to %1 failed: %2").arg(args[0], error));
        return kExitFailed;
    }
    Out(QStringLiteral("Exported the settings to %1").arg(args[0]));
    return kExitOk;
}

// args is taken by value so that the option and its value can be cut out. For example, ["f.reg",
// "--codepage", "windows-1252"] becomes ["f.reg"]. Only the first --codepage is removed, and a
// second one leaves two arguments, which is a usage error.
int CmdImport(QStringList args) {
    QString codePage;
    const qsizetype option = args.indexOf(QStringLiteral("--codepage"));
    if (option >= 0) {
        if (option + 1 >= args.size())
            return Usage(QStringLiteral("--codepage needs a code page"), QStringLiteral("import"));
        codePage = args[option + 1];
        args.remove(option, 2);
    }
    if (args.size() != 1)
        return Usage(QStringLiteral("import needs one FILE"), QStringLiteral("import"));
    QFile file(args[0]);
    // A missing path, a folder or an unreadable file all give the same "not found" message, with
    // exit status 1.
    if (!QFileInfo(args[0]).isFile() || !file.open(QIODevice::ReadOnly)) {
        Err(QStringLiteral("File \"%1\" not found!").arg(args[0]));
        return kExitFailed;
    }
    QString error;
    QByteArray text;
    // The file is converted to UTF-8 first and imported only when that succeeds; either step fills
    // error with the reason it refused.
    if (!Legacy::SettingsFileAsUtf8(file.readAll(), codePage, text, &error) || !ImportRegText(text, &error)) {
        Err(QStringLiteral("import of %1 refused: %2").arg(args[0], error));
        return kExitFailed;
    }
    Out(QStringLiteral("Imported the settings from %1").arg(args[0]));
    return kExitOk;
}

int CmdDemo(const QStringList& args) {
    if (!args.isEmpty())
        return Usage(QStringLiteral("demo takes no arguments"), QStringLiteral("demo"));
    TMainData data;
    LoadEverything(data);
    // The sample task is created only when the store holds no task at all.
    if (data.Tasks.Count() == 0) {
        const QString home = QDir::homePath();
        const QString documents = home + QStringLiteral("/Documents");
        QStringList newArgs{QStringLiteral("--name"),   QStringLiteral("Documents"),
                            QStringLiteral("--source"), documents,
                            QStringLiteral("--dest"),   home + QStringLiteral("/Tarnovex Backup")};
        Out(QStringLiteral("The store %1 holds no task yet; creating a sample task.")
                .arg(SettingsStore::FilePath()));
        // The sample goes through CmdNew with built arguments, so it gets the same checks,
        // transaction and exit status as a typed new command.
        const int status = CmdNew(newArgs);
        if (status != kExitOk)
            return status;
        // Reloaded because CmdNew saved through a TMainData of its own. The global settings were
        // loaded already, so only the tasks are read again.
        data.LoadAll();
    }
    Out(QStringLiteral("Tasks in %1:").arg(SettingsStore::FilePath()));
    // Unlike list, demo always prints the header.
    Out(QStringLiteral("ID\tName\tGroup\tAction\tLast run"));
    for (const auto& task : data.Tasks)
        Out(QStringList{task->ID, task->Name, GroupText(task->BelongToGroup), task->ActionCaption(),
                        LastRunText(task->LastRun)}
                .join(QLatin1Char('\t')));
    return kExitOk;
}

}  // namespace

int RunCli(const QStringList& arguments) {
    // arguments[0] is the program path and is dropped.
    QStringList args = arguments.mid(1);
    if (args.isEmpty()) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    // Help and version are answered before the store is checked, so they work even when the store
    // cannot be used.
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        if (!args.isEmpty()) {
            const char* help = HelpOf(args[0]);
            if (!help)
                return UnknownCommand(args[0]);
            std::fputs(help, stdout);
        } else {
            std::fputs(kUsage, stdout);
        }
        return kExitOk;
    }
    if (command == QLatin1String("--version")) {
        Out(QStringLiteral("tarnovex-cli " TARNOVEX_VERSION));
        return kExitOk;
    }
    // Every command word dispatched below must have a help entry; any other word stops here as
    // unknown.
    const char* help = HelpOf(command);
    if (!help)
        return UnknownCommand(command);
    // A command's own --help is answered before the store check, for the same reason.
    if (WantsHelp(args)) {
        std::fputs(help, stdout);
        return kExitOk;
    }
    // Without its file the store would start empty and keep changes only until the command ends: a
    // listing would show no task and a new task would be reported created while nothing is stored.
    if (!SettingsStore::Persistent()) {
        Err(QStringLiteral("%1; nothing was read or written").arg(SettingsStore::Problem()));
        SettingsStore::Close();
        return kExitFailed;
    }
    int status = kExitUsage;
    if (command == QLatin1String("list"))
        status = CmdList(args);
    else if (command == QLatin1String("show"))
        status = CmdShow(args);
    else if (command == QLatin1String("new"))
        status = CmdNew(args);
    else if (command == QLatin1String("delete"))
        status = CmdDelete(args);
    else if (command == QLatin1String("export"))
        status = CmdExport(args);
    else if (command == QLatin1String("import"))
        status = CmdImport(args);
    else if (command == QLatin1String("import-legacy"))
        status = CmdImportLegacy(args);
    else if (command == QLatin1String("demo"))
        status = CmdDemo(args);
    else if (command == QLatin1String("run"))
        status = CmdRun(args);
    // Reached after every dispatched command, whether it failed or not, so the store is always
    // closed before the status is returned.
    SettingsStore::Close();
    return status;
}
