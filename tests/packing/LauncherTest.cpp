/*
 * Exercises TCustomExternalLauncher::LaunchProgram directly. It starts a program in a work folder
 * without a shell and logs its standard output as console lines. It judges the exit code against
 * MaxSuccessExitCode, passes DescriptorInput on descriptor 3, and ends the program and what it
 * started once the run's Stop flag is set. RunExternalProgram, RunBeforeAfterProgram,
 * RunBeforeProgram and RunAfterProgram are checked for what they log around that call. The
 * programs are /bin/sh scripts in a private bin folder reached through PATH, and helpers poll
 * /proc to tell when a process has ended.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <ostream>

#include "RecordingRun.h"
#include "fixtures/TempHome.h"
#include "packing/CommandLine.h"
#include "packing/Launcher.h"
#include "platform/FileSystem.h"

// Makes gtest print QString values in failure messages as quoted UTF-8 text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LauncherTest : public TarnovexTest {
protected:
    void SetUp() override {
        bin = home.Path() + QStringLiteral("bin/");
        QDir().mkpath(bin);
        run.Temp = home.Path() + QStringLiteral("run/");
        QDir().mkpath(run.Temp);
        previousPath = qgetenv("PATH");
        // Bare program names of the tests are found in bin/ through PATH.
        qputenv("PATH", bin.toUtf8() + ':' + previousPath);
    }
    void TearDown() override {
        qputenv("PATH", previousPath);
        TarnovexTest::TearDown();
    }

    // A shell script in bin/ (the script itself runs under /bin/sh through its first line; the launcher
    // never involves a shell).
    QString Script(const QString& name, const QByteArray& body, bool executable = true) {
        const QString path = bin + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        ::chmod(path.toUtf8().constData(), executable ? 0755 : 0644);
        return path;
    }

    static QByteArray ReadFile(const QString& path) {
        QFile file(path);
        // Gives an empty array when the file cannot be opened.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Waits (bounded) until a file appears; programs started without waiting report nothing back.
    static bool WaitForFile(const QString& path) {
        // 1000 checks 10 ms apart bound the wait to about ten seconds.
        for (int i = 0; i < 1000; ++i) {
            if (QFile::exists(path))
                return true;
            QThread::msleep(10);
        }
        return false;
    }

    // Waits (bounded) until the process no longer runs: a killed process ends when it is next scheduled.
    static bool WaitForEnd(const QByteArray& pid) {
        // 1000 checks 10 ms apart bound the wait to about ten seconds.
        for (int i = 0; i < 1000; ++i) {
            if (ProcessEnded(pid))
                return true;
            QThread::msleep(10);
        }
        return false;
    }

    // True when the process no longer runs (gone, or a zombie nobody has reaped yet).
    static bool ProcessEnded(const QByteArray& pid) {
        QFile stat(QStringLiteral("/proc/") + QString::fromLatin1(pid.trimmed()) + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        // The state letter sits two characters after the last ')' because the command name in
        // parentheses may itself contain ')' or blanks. For example, in "123 (sh) S" the ')' is at
        // 7 and the state 'S' at 9.
        const qsizetype close = text.lastIndexOf(')');
        return close >= 0 && close + 2 < text.size() && (text[close + 2] == 'Z' || text[close + 2] == 'X');
    }

    // Splits the line at its first blank only. The part before is the program, and the rest is one
    // argument string that the launcher parses. With no blank, the whole line is the program and
    // the arguments are empty.
    TLaunchResult Launch(const QString& commandLine, bool capture = true) {
        TCustomExternalLauncher launcher(task, &run);
        const qsizetype blank = commandLine.indexOf(QLatin1Char(' '));
        return launcher.LaunchProgram(run.Temp, commandLine.left(blank < 0 ? commandLine.size() : blank),
                                      blank < 0 ? QString() : commandLine.mid(blank + 1), capture);
    }

    TTask task;
    // Constructed from task, which works only because task is declared above it.
    TRecordingRun run{task};
    QString bin;
    QByteArray previousPath;
};

TEST_F(LauncherTest, CrLfEndsOneConsoleLineAndTheEmptyLineBetweenIsNotLogged) {
    Script(QStringLiteral("prog"), "printf 'Done\\r\\n'");
    const TLaunchResult result = Launch(QStringLiteral("prog"));
    EXPECT_TRUE(result.Success);
    EXPECT_EQ(result.ExitCode, 0u);
    // -1 means there was no start error.
    EXPECT_EQ(result.LastError, -1);
    EXPECT_THAT(run.Texts(TLogKind::lkConsole), ElementsAre(QStringLiteral("prog: Done")));
}

TEST_F(LauncherTest, LastLineWithoutLineEndIsNotLogged) {
    // printf turns %% into %, so the output is one, LF, two, CR, 50%. A CR ends a line just as LF
    // does, and the final 50% without a line end is dropped.
    Script(QStringLiteral("prog"), "printf 'one\\ntwo\\r50%%'");
    EXPECT_TRUE(Launch(QStringLiteral("prog")).Success);
    EXPECT_THAT(run.Texts(TLogKind::lkConsole),
                ElementsAre(QStringLiteral("prog: one"), QStringLiteral("prog: two")));
}

TEST_F(LauncherTest, LineLongerThanOneReadIsLoggedOnceWhole) {
    // 20000 characters cannot arrive in one read of the pipe.
    Script(QStringLiteral("prog"), "head -c 20000 /dev/zero | tr '\\0' x; printf '\\nend\\n'");
    EXPECT_TRUE(Launch(QStringLiteral("prog")).Success);
    EXPECT_THAT(run.Texts(TLogKind::lkConsole),
                ElementsAre(QStringLiteral("prog: ") + QString(20000, QLatin1Char('x')),
                            QStringLiteral("prog: end")));
}

TEST_F(LauncherTest, LineSplitAcrossPausesIsLoggedOnce) {
    Script(QStringLiteral("prog"), "printf 'hal'; sleep 0.3; printf 'f\\n'");
    EXPECT_TRUE(Launch(QStringLiteral("prog")).Success);
    // The two halves come in separate reads 0.3 s apart and must be joined into one record.
    EXPECT_THAT(run.Texts(TLogKind::lkConsole), ElementsAre(QStringLiteral("prog: half")));
}

TEST_F(LauncherTest, OutputWrittenJustBeforeTheEndIsAllLogged) {
    // Much more than one read's worth waits in the pipe when the program has already ended.
    Script(QStringLiteral("prog"), "i=0; while [ $i -lt 2000 ]; do echo line$i; i=$((i+1)); done");
    EXPECT_TRUE(Launch(QStringLiteral("prog")).Success);
    const auto lines = run.Texts(TLogKind::lkConsole);
    // All 2000 lines must be logged, so the pipe has to be drained fully after the program ends.
    ASSERT_EQ(lines.size(), 2000u);
    EXPECT_EQ(lines.back(), QStringLiteral("prog: line1999"));
}

TEST_F(LauncherTest, ErrorOutputIsNotLogged) {
    Script(QStringLiteral("prog"), "echo 'only an error' >&2");
    EXPECT_TRUE(Launch(QStringLiteral("prog")).Success);
    // Only standard output is captured; text on standard error leaves no record.
    EXPECT_THAT(run.Records, IsEmpty());
}

// Success means a normal exit with a code from 0 up to MaxSuccessExitCode. A death by signal
// reports 128 plus the signal number, here 128 + 9 = 137 for SIGKILL, and fails even under a limit
// of 100.
TEST_F(LauncherTest, ExitCodeIsJudgedAgainstMaxSuccessExitCode) {
    Script(QStringLiteral("exit0"), "exit 0");
    Script(QStringLiteral("exit1"), "exit 1");
    Script(QStringLiteral("exit2"), "exit 2");
    Script(QStringLiteral("killed"), "kill -9 $$");
    TCustomExternalLauncher launcher(task, &run);
    EXPECT_TRUE(launcher.LaunchProgram(run.Temp, QStringLiteral("exit0"), QString(), true).Success);
    TLaunchResult r = launcher.LaunchProgram(run.Temp, QStringLiteral("exit1"), QString(), true);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.ExitCode, 1u);

    launcher.MaxSuccessExitCode = 1;
    r = launcher.LaunchProgram(run.Temp, QStringLiteral("exit1"), QString(), true);
    EXPECT_TRUE(r.Success);
    EXPECT_EQ(r.ExitCode, 1u);
    r = launcher.LaunchProgram(run.Temp, QStringLiteral("exit2"), QString(), true);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.ExitCode, 2u);

    // A negative limit lets nothing succeed.
    launcher.MaxSuccessExitCode = -1;
    EXPECT_FALSE(launcher.LaunchProgram(run.Temp, QStringLiteral("exit0"), QString(), true).Success);

    // A program killed by a signal never counts as a success.
    launcher.MaxSuccessExitCode = 100;
    r = launcher.LaunchProgram(run.Temp, QStringLiteral("killed"), QString(), true);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.ExitCode, 128u + SIGKILL);
}

// A failed start reports ExitCode 0 and the errno of the attempt: ENOENT for a name not on PATH or
// an empty name, and EACCES for a file without execute permission or a folder, whether or not
// output is captured.
TEST_F(LauncherTest, ProgramThatCannotStartReportsTheSystemErrorCode) {
    Script(QStringLiteral("notexec"), "exit 0", false);
    QDir().mkpath(bin + QStringLiteral("afolder"));
    TCustomExternalLauncher launcher(task, &run);
    TLaunchResult r =
        launcher.LaunchProgram(run.Temp, QStringLiteral("no-such-program-xyz"), QString(), true);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.ExitCode, 0u);
    EXPECT_EQ(r.LastError, ENOENT);
    r = launcher.LaunchProgram(run.Temp, bin + QStringLiteral("notexec"), QString(), true);
    EXPECT_EQ(r.LastError, EACCES);
    r = launcher.LaunchProgram(run.Temp, bin + QStringLiteral("afolder"), QString(), false);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.LastError, EACCES);
    r = launcher.LaunchProgram(run.Temp, QString(), QString(), true);
    EXPECT_EQ(r.LastError, ENOENT);
    EXPECT_THAT(run.Records, IsEmpty());  // the caller decides what to log
}

// Double quotes group words and are removed, and a backslash-escaped quote stays as a quote.
// Inside quotes, two quotes in a row give one literal quote. Single quotes, $( ), ;, $IFS, *, ~, |
// and > all stay literal. A backtick does not group, so "`touch" and the marker become two
// arguments.
TEST_F(LauncherTest, ArgumentsReachTheProgramLiterallyWithoutAShell) {
    Script(QStringLiteral("args"), "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done");
    const QString marker = home.Path() + QStringLiteral("created-by-shell");
    const QString line =
        QStringLiteral("args \"$(touch ") + marker + QStringLiteral(")\" `touch ") + marker +
        QStringLiteral("` a;touch$IFS") + marker +
        QStringLiteral(" \"two  words\" 'single' *.txt ~ \"\" say\\\"hi\\\" \"a\"\"b\" x|y>z");
    ASSERT_TRUE(Launch(line).Success);
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_THAT(run.Texts(TLogKind::lkConsole),
                ElementsAre(QStringLiteral("args: [$(touch ") + marker + QStringLiteral(")]"),
                            QStringLiteral("args: [`touch]"),
                            QStringLiteral("args: [") + marker + QStringLiteral("`]"),
                            QStringLiteral("args: [a;touch$IFS") + marker + QStringLiteral("]"),
                            QStringLiteral("args: [two  words]"), QStringLiteral("args: ['single']"),
                            QStringLiteral("args: [*.txt]"), QStringLiteral("args: [~]"),
                            QStringLiteral("args: []"), QStringLiteral("args: [say\"hi\"]"),
                            QStringLiteral("args: [a\"b]"), QStringLiteral("args: [x|y>z]")));
}

TEST_F(LauncherTest, FileNameBytesThatAreNotUtf8ReachTheProgramUnchanged) {
    Script(QStringLiteral("echo1"), "printf '%s' \"$1\" > out.bin");
    // 0xE9 followed by a blank, and 0xFF, are not valid UTF-8. DecodeFileName turns the bytes into
    // a QString that QuoteArgument and the launcher must turn back into the same ten bytes.
    const QByteArray name("caf\xE9 \xFF.txt", 10);
    const QString decoded = DecodeFileName(name);
    ASSERT_TRUE(Launch(QStringLiteral("echo1 ") + QuoteArgument(decoded)).Success);
    EXPECT_EQ(ReadFile(run.Temp + QStringLiteral("out.bin")), name);
}

// Descriptor 77 would be inherited unless the launcher closes everything above the standard three,
// so the script must print clean and must not print input.
TEST_F(LauncherTest, ProgramGetsOnlyTheStandardDescriptors) {
    Script(QStringLiteral("fds"),
           "[ -e /proc/$$/fd/77 ] && echo leaked || echo clean; if read x; then echo input; fi");
    const int fd = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::dup2(fd, 77), 77);
    ::close(fd);
    const bool ok = Launch(QStringLiteral("fds")).Success;
    ::close(77);
    EXPECT_TRUE(ok);
    // Standard input gives nothing to read.
    EXPECT_THAT(run.Texts(TLogKind::lkConsole), ElementsAre(QStringLiteral("fds: clean")));
}

// Without DescriptorInput the child has no descriptor 3. With it, the bytes arrive on 3 and the
// write end is closed so cat finishes, and no descriptor 4 may leak.
TEST_F(LauncherTest, DescriptorInputReachesTheProgramOnDescriptorThreeAndEnds) {
    // Reads descriptor 3 up to its end (a pipe that stayed open would make cat wait for ever).
    Script(QStringLiteral("secret"),
           "if [ -e /proc/$$/fd/3 ]; then echo \"got $(cat <&3)\"; else echo none; fi;"
           " [ -e /proc/$$/fd/4 ] && echo leaked; exit 0");
    TCustomExternalLauncher launcher(task, &run);
    EXPECT_TRUE(launcher.LaunchProgram(run.Temp, QStringLiteral("secret"), QString(), true).Success);
    launcher.DescriptorInput = QByteArray("pass word");
    EXPECT_TRUE(launcher.LaunchProgram(run.Temp, QStringLiteral("secret"), QString(), true).Success);
    EXPECT_THAT(run.Texts(TLogKind::lkConsole), ElementsAre("secret: none", "secret: got pass word"));
}

// The bare name where is found through PATH and ./local in the work folder. Both must print the
// canonical form of run.Temp.
TEST_F(LauncherTest, RunsInTheWorkFolderAndFindsRelativeProgramsThere) {
    Script(QStringLiteral("where"), "pwd");
    QFile::copy(bin + QStringLiteral("where"), run.Temp + QStringLiteral("local"));
    ::chmod((run.Temp + QStringLiteral("local")).toUtf8().constData(), 0755);
    ASSERT_TRUE(Launch(QStringLiteral("where")).Success);
    ASSERT_TRUE(Launch(QStringLiteral("./local")).Success);
    const QString folder = QDir(run.Temp).canonicalPath();
    EXPECT_THAT(run.Texts(TLogKind::lkConsole),
                ElementsAre(QStringLiteral("where: ") + folder, QStringLiteral("./local: ") + folder));
}

// OnLog sets Stop as soon as "started" is logged. The script must be gone when LaunchProgram
// returns, and its background sleep must end shortly after, so the test waits for that one.
TEST_F(LauncherTest, StopTerminatesTheProgramAndEverythingItStarted) {
    Script(QStringLiteral("long"), "echo $$ > \"$1\"; sleep 1000 & echo $! > \"$2\"; echo started; wait");
    const QString pidFile = run.Temp + QStringLiteral("pid");
    const QString childPidFile = run.Temp + QStringLiteral("child");
    run.OnLog = [this](TLogKind kind, const QString& text) {
        if (kind == TLogKind::lkConsole && text == QStringLiteral("long: started"))
            run.Stop = true;
    };
    const TLaunchResult r = Launch(QStringLiteral("long ") + pidFile + QLatin1Char(' ') + childPidFile);
    EXPECT_FALSE(r.Success);
    EXPECT_TRUE(r.Stopped);
    EXPECT_TRUE(ProcessEnded(ReadFile(pidFile)));
    EXPECT_TRUE(WaitForEnd(ReadFile(childPidFile)));
}

// The script ignores SIGTERM, so after TerminateGraceMs of 100 ms the launcher has to kill it, and
// the script must be gone by the time LaunchProgram returns.
TEST_F(LauncherTest, StopKillsAProgramThatIgnoresTheTerminationRequest) {
    Script(QStringLiteral("stubborn"),
           "trap '' TERM; echo $$ > \"$1\"; echo started; while :; do sleep 0.05; done");
    const QString pidFile = run.Temp + QStringLiteral("pid");
    run.OnLog = [this](TLogKind kind, const QString&) {
        if (kind == TLogKind::lkConsole)
            run.Stop = true;
    };
    TCustomExternalLauncher launcher(task, &run);
    launcher.TerminateGraceMs = 100;
    const TLaunchResult r = launcher.LaunchProgram(run.Temp, QStringLiteral("stubborn"), pidFile, true);
    EXPECT_TRUE(r.Stopped);
    EXPECT_TRUE(ProcessEnded(ReadFile(pidFile)));
}

// The child ignores TERM and replaces itself with sleep under the same pid, so it outlives its
// parent script; it must still be ended.
TEST_F(LauncherTest, StopKillsWhatTheProgramStartedWhenItOutlivesTheProgram) {
    Script(QStringLiteral("parent"),
           "sh -c 'trap \"\" TERM; echo $$ > \"$1\"; exec sleep 1000' child \"$1\" &\n"
           "while [ ! -s \"$1\" ]; do sleep 0.02; done; echo started; wait");
    const QString childPidFile = run.Temp + QStringLiteral("child");
    run.OnLog = [this](TLogKind kind, const QString&) {
        if (kind == TLogKind::lkConsole)
            run.Stop = true;
    };
    TCustomExternalLauncher launcher(task, &run);
    launcher.TerminateGraceMs = 200;
    const TLaunchResult r = launcher.LaunchProgram(run.Temp, QStringLiteral("parent"), childPidFile, true);
    EXPECT_TRUE(r.Stopped);
    EXPECT_TRUE(WaitForEnd(ReadFile(childPidFile)));
}

// LaunchProgram returns Success with exit code 0 while the script is still waiting for the gate
// file. The result describes only the start, and the later exit 3 and the script's output are
// never seen.
TEST_F(LauncherTest, WithoutCaptureTheProgramRunsOnItsOwn) {
    const QString gate = run.Temp + QStringLiteral("gate");
    const QString done = run.Temp + QStringLiteral("done");
    // The program waits for the test, so the launcher cannot have waited for it.
    Script(QStringLiteral("bg"),
           "echo visible; while [ ! -e \"$1\" ]; do sleep 0.02; done; touch \"$2\"; exit 3");
    TCustomExternalLauncher launcher(task, &run);
    const TLaunchResult r =
        launcher.LaunchProgram(run.Temp, QStringLiteral("bg"), gate + QLatin1Char(' ') + done, false);
    EXPECT_TRUE(r.Success);
    EXPECT_EQ(r.ExitCode, 0u);
    QFile(gate).open(QIODevice::WriteOnly);
    EXPECT_TRUE(WaitForFile(done));
    EXPECT_THAT(run.Texts(TLogKind::lkConsole), IsEmpty());
}

// Built without a run, it still runs the program and reports exit 4 as a failure, but records
// nothing.
TEST_F(LauncherTest, WithoutARunNothingIsLogged) {
    Script(QStringLiteral("prog"), "echo hello; exit 4");
    TExternalProgramRun launcher(task);
    const TLaunchResult r = launcher.RunCommand(QStringLiteral("prog"), true);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.ExitCode, 4u);
    EXPECT_THAT(run.Records, IsEmpty());
}

// A quoted path that contains a blank still runs as one program, but the console prefix is the
// line up to its first blank: the opening quote and the path up to "my". When the program is not
// waited for, only the Command executed summary is logged.
TEST_F(LauncherTest, RunCommandLogsAroundTheProgramAndKeepsTheCommandLineWhole) {
    QDir().mkpath(bin + QStringLiteral("my tools"));
    const QString program = bin + QStringLiteral("my tools/say");
    Script(QStringLiteral("my tools/say"), "echo \"$1\"");
    const QString line = QLatin1Char('"') + program + QStringLiteral("\" \"hello world\"");
    ASSERT_TRUE(RunExternalProgram(run, line, true).Success);
    // The program part of the line is everything before its first blank.
    const QString part = line.left(line.indexOf(QLatin1Char(' ')));
    ASSERT_EQ(run.Records.size(), 4u);
    EXPECT_EQ(run.Records[0].Kind, TLogKind::lkSummary);
    EXPECT_EQ(run.Records[0].Text, QStringLiteral("Command executed (") + line + QStringLiteral(")!"));
    EXPECT_EQ(run.Records[1].Text, QStringLiteral("Waiting for execution finish..."));
    EXPECT_EQ(run.Records[2].Kind, TLogKind::lkConsole);
    EXPECT_EQ(run.Records[2].Text, part + QStringLiteral(": hello world"));
    EXPECT_EQ(run.Records[3].Kind, TLogKind::lkSummary);
    EXPECT_EQ(run.Records[3].Text, QStringLiteral("...external program execution done!"));

    run.Records.clear();
    Script(QStringLiteral("quiet"), "exit 0");
    ASSERT_TRUE(RunExternalProgram(run, QStringLiteral("quiet"), false).Success);
    ASSERT_EQ(run.Records.size(), 1u);
    EXPECT_EQ(run.Records[0].Text, QStringLiteral("Command executed (quiet)!"));
}

// The second argument switches the program on. A non-zero exit becomes a warning, and a failed
// start becomes an error that quotes the whole line. When the program is not waited for, its exit
// is never judged. With the switch off, nothing runs or is logged.
TEST_F(LauncherTest, BeforeAfterProgramLogsAbnormalExitAndStartFailure) {
    Script(QStringLiteral("fails"), "exit 1");
    Script(QStringLiteral("fine"), "exit 0");

    RunBeforeAfterProgram(run, true, QStringLiteral("fine"), true);
    EXPECT_THAT(run.Texts(TLogKind::lkWarning), IsEmpty());
    EXPECT_THAT(run.Texts(TLogKind::lkError), IsEmpty());

    RunBeforeAfterProgram(run, true, QStringLiteral("fails --now"), true);
    EXPECT_THAT(run.Texts(TLogKind::lkWarning),
                ElementsAre(QStringLiteral("Command executed, but abnormal exit code returned: 1.")));

    run.Records.clear();
    RunBeforeAfterProgram(run, true, QStringLiteral("no-such-program-xyz -a"), true);
    EXPECT_THAT(run.Texts(TLogKind::lkError),
                ElementsAre(QStringLiteral("Unable to execute external program \"no-such-program-xyz -a\". "
                                           "(Description: ") +
                            FileSystem::ErrorText(ENOENT) + QStringLiteral("; System error code: 2).")));
    EXPECT_THAT(run.Texts(TLogKind::lkWarning), IsEmpty());

    // Not waiting: a later failure of the program is not seen, only a failed start would be.
    run.Records.clear();
    RunBeforeAfterProgram(run, true, QStringLiteral("fails"), false);
    EXPECT_THAT(run.Texts(TLogKind::lkWarning), IsEmpty());
    EXPECT_THAT(run.Texts(TLogKind::lkError), IsEmpty());

    run.Records.clear();
    RunBeforeAfterProgram(run, false, QStringLiteral("fails"), true);
    EXPECT_THAT(run.Records, IsEmpty());
}

// Stop is set at the first console line, and a program ended that way must be reported neither as
// an error nor as a warning.
TEST_F(LauncherTest, StoppedBeforeAfterProgramIsNotReportedAsAStartFailure) {
    Script(QStringLiteral("long"), "echo started; sleep 1000");
    run.OnLog = [this](TLogKind kind, const QString&) {
        if (kind == TLogKind::lkConsole)
            run.Stop = true;
    };
    RunBeforeAfterProgram(run, true, QStringLiteral("long"), true);
    EXPECT_THAT(run.Texts(TLogKind::lkError), IsEmpty());
    EXPECT_THAT(run.Texts(TLogKind::lkWarning), IsEmpty());
}

// With RunPrograms_UseDefault off, the task's own settings apply. Before is off, so nothing is
// logged and before-ran never appears. After waits for its program, so the marker already exists
// when RunAfterProgram returns.
TEST_F(LauncherTest, EffectiveRunProgramsOfTheTaskAreUsed) {
    const QString marker = run.Temp + QStringLiteral("after-ran");
    Script(QStringLiteral("after"), "touch \"$1\"");
    task.RunPrograms_UseDefault = false;
    task.Before = false;
    task.BeforeProgramName = QStringLiteral("after ") + run.Temp + QStringLiteral("before-ran");
    task.After = true;
    task.AfterProgramName = QStringLiteral("after ") + marker;
    task.AfterWaitProgram = true;
    RunBeforeProgram(run);
    EXPECT_THAT(run.Records, IsEmpty());
    RunAfterProgram(run);
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_FALSE(QFile::exists(run.Temp + QStringLiteral("before-ran")));
}

}  // namespace
