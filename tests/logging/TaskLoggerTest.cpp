/*
 * Tests TTaskLogger, mostly through the LoggerOf registry, by logging records for one task and
 * checking three outputs. The first is the records kept in memory (Count, Item, LogItemText,
 * RunStartIndex). The second is the line appended to the log file, "<task name> - <date> <time>:
 * <text>" followed by CRLF. The third is the alerts: balloons, sounds, e-mail and the log
 * observer. Other tests cover file-name resolution and setting full files aside as ".1", ".2" at
 * session start and after every 101 lines. They also cover the bound on kept records and writes
 * from several threads at once.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <condition_variable>
#include <thread>

#include "LoggingFixture.h"

namespace {

class TaskLogger : public LoggingTest {
protected:
    // The base SetUp runs first so the registry is emptied and the clock fixed before the task is
    // named. Every default-log line in this file then starts with "Nightly documents - ".
    void SetUp() override {
        LoggingTest::SetUp();
        task.Name = QStringLiteral("Nightly documents");
    }
    // A task with its own log settings writing to the bare file name.
    void UseOwnLog(const QString& fileName, int maxSize) {
        // With the default switched off, the logger uses the task's own file name and MaxSize
        // instead of the global TasksDefaults. In these tests a size of 10 means 10240 bytes.
        task.Log_UseDefault = false;
        task.Log_FileName = fileName;
        task.MaxSize = maxSize;
    }
    // Splits on '\n' only, so each line keeps the '\r' of its CRLF ending. The empty piece after
    // the final newline is dropped so the count equals the number of lines written.
    QList<QByteArray> Lines(const QString& path) const {
        QList<QByteArray> lines = ReadFile(path).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    TTask task;
};

TEST_F(TaskLogger, LineHoldsNameTimestampAndRecordTextEndingInCrLf) {
    // For a start record the message "anything" is ignored; the record text comes from the kind
    // alone.
    LoggerOf(task).Log(TLogKind::lkTaskStarted, QStringLiteral("anything"));
    EXPECT_EQ(ReadFile(DefaultLogPath()),
              QByteArray("Nightly documents - 08.12.2026 21:30:05: Task started.\r\n"));

    TTaskLogger& logger = LoggerOf(task);
    ASSERT_EQ(logger.Count(), 1);
    EXPECT_EQ(logger.Item(0).Kind, TLogKind::lkTaskStarted);
    EXPECT_EQ(logger.Item(0).Text, QStringLiteral("Task started."));
    EXPECT_TRUE(DateTime::SameTime(logger.Item(0).Time, now));
    // LogItemText drops the task name and the colon: date, time, one space, then the text.
    EXPECT_EQ(logger.LogItemText(0), QStringLiteral("08.12.2026 21:30:05 Task started."));
}

// Run records (finished, aborted) get fixed text. Summary, file, skipped and FTP records keep the
// message as given. Warning, error and console records get a prefix.
TEST_F(TaskLogger, RecordTextFollowsKindAndIgnoresMessageOfRunRecords) {
    TTaskLogger& logger = LoggerOf(task);
    logger.Log(TLogKind::lkTaskFinished, QStringLiteral("ignored"));
    logger.Log(TLogKind::lkTaskAborted, QString());
    logger.Log(TLogKind::lkSummary, QStringLiteral("3 files copied"));
    logger.Log(TLogKind::lkFile, QStringLiteral("/home/ann/a.txt"));
    logger.Log(TLogKind::lkSkipped, QStringLiteral("b.txt"));
    logger.Log(TLogKind::lkWarning, QStringLiteral("in use"));
    logger.Log(TLogKind::lkError, QStringLiteral("cannot read"));
    logger.Log(TLogKind::lkFtp, QStringLiteral("» NOOP"));
    logger.Log(TLogKind::lkConsole, QStringLiteral("done"));
    const QStringList expected = {QStringLiteral("Task finished."),
                                  QStringLiteral("Task ABORTED!"),
                                  QStringLiteral("3 files copied"),
                                  QStringLiteral("/home/ann/a.txt"),
                                  QStringLiteral("b.txt"),
                                  QStringLiteral("WARNING: in use"),
                                  QStringLiteral("ERROR: cannot read"),
                                  QStringLiteral("» NOOP"),
                                  QStringLiteral("Console: done")};
    ASSERT_EQ(logger.Count(), expected.size());
    for (int i = 0; i < logger.Count(); ++i)
        EXPECT_EQ(logger.Item(i).Text, expected[i]) << i;
    const QList<QByteArray> lines = Lines(DefaultLogPath());
    ASSERT_EQ(lines.size(), expected.size());
    // lines[7] is the FTP record; its non-ASCII "»" shows the line is written as UTF-8.
    EXPECT_EQ(lines[7], QStringLiteral("Nightly documents - 08.12.2026 21:30:05: » NOOP\r").toUtf8());
}

TEST_F(TaskLogger, EmptyRecordTextProducesNothing) {
    TTaskLogger& logger = LoggerOf(task);
    logger.Log(TLogKind::lkSummary, QString());
    logger.Log(TLogKind::lkFile, QString());
    // A value with no named kind has no record text, so like the empty summary and file records it
    // is neither kept nor written.
    logger.Log(static_cast<TLogKind>(10), QStringLiteral("unknown kind"));
    EXPECT_EQ(logger.Count(), 0);
    // With nothing kept, the log file is not even created.
    EXPECT_FALSE(QFileInfo::exists(DefaultLogPath()));
    // A warning's prefix alone is a record.
    logger.Log(TLogKind::lkWarning, QString());
    ASSERT_EQ(logger.Count(), 1);
    EXPECT_EQ(logger.Item(0).Text, QStringLiteral("WARNING: "));
}

TEST_F(TaskLogger, PercentSignsAreDoubledInFileRecordBalloonAndObserver) {
    QStringList observed;
    SetLogObserver([&](const TTask&, TLogKind, const QString& text, TDateTime) { observed << text; });
    // One escaped text reaches every output: "100% of %d" becomes "100%% of %%d" in the record,
    // the file, the balloon and the observer.
    LoggerOf(task).Log(TLogKind::lkError, QStringLiteral("100% of %d"));
    EXPECT_EQ(LoggerOf(task).Item(0).Text, QStringLiteral("ERROR: 100%% of %%d"));
    EXPECT_EQ(ReadFile(DefaultLogPath()),
              QByteArray("Nightly documents - 08.12.2026 21:30:05: ERROR: 100%% of %%d\r\n"));
    ASSERT_EQ(ui.Balloons.size(), 1u);
    EXPECT_EQ(ui.Balloons[0].Text, QStringLiteral("ERROR: 100%% of %%d"));
    EXPECT_EQ(observed, QStringList{QStringLiteral("ERROR: 100%% of %%d")});
}

TEST_F(TaskLogger, ControlCharactersInNamesCannotForgeALineOfTheirOwn) {
    task.Name = QStringLiteral("Night\nly");
    QStringList observed;
    SetLogObserver([&](const TTask&, TLogKind, const QString& text, TDateTime) { observed << text; });
    // The file name holds a newline followed by a complete imitation log line. It also holds a CR,
    // an escape sequence, DEL, U+0085, U+2028 and the literal backslash text "\x0a", all of which
    // must appear as visible escapes.
    const QString file = QStringLiteral("/src/a\nOther - 01.01.2026 00:00:00: Task finished.\r\x1b[2J\x7f") +
                         QChar(0x85) + QChar(0x2028) + QStringLiteral("C:\\x0a\tend");
    LoggerOf(task).Log(TLogKind::lkWarning, QStringLiteral("Copying in use file \"%1\".").arg(file));

    const QString escaped = QStringLiteral(
        "WARNING: Copying in use file \"/src/a\\nOther - 01.01.2026 00:00:00: Task "
        "finished.\\r\\x1b[2J\\x7f\\x85\\u2028"
        "C:\\\\x0a\tend\".");
    const QList<QByteArray> lines = Lines(DefaultLogPath());
    ASSERT_EQ(lines.size(), 1);
    // The task name is escaped too, so "Night\nly" stays on the one line.
    EXPECT_EQ(lines[0], (QStringLiteral("Night\\nly - 08.12.2026 21:30:05: ") + escaped + '\r').toUtf8());
    // The panel, the alerts and a printed log see the same one line.
    EXPECT_EQ(LoggerOf(task).Item(0).Text, escaped);
    EXPECT_EQ(observed, QStringList{escaped});
    ASSERT_EQ(ui.Balloons.size(), 1u);
    EXPECT_EQ(ui.Balloons[0].Text, escaped);
    // LogLine rebuilds the same file line from name, time and escaped text; chopped(1) removes the
    // '\r' the file line ends with.
    EXPECT_EQ(LogLine(task.Name, now, escaped), QString::fromUtf8(lines[0].chopped(1)));
    // Nothing else is touched, and a backslash of the text stays told apart from an escape.
    EXPECT_EQ(EscapeLogText(QStringLiteral("plain 100% ünïcödé")), QStringLiteral("plain 100% ünïcödé"));
    EXPECT_NE(EscapeLogText(QStringLiteral("\\n")), EscapeLogText(QStringLiteral("\n")));
}

TEST_F(TaskLogger, MidnightLineCarriesOnlyTheDate) {
    // At exactly midnight the file line carries only the date; one second later the time appears
    // again.
    now = DateTime::Encode(2026, 12, 8);
    LoggerOf(task).Log(TLogKind::lkSummary, QStringLiteral("tick"));
    now = DateTime::Encode(2026, 12, 8, 0, 0, 1);
    LoggerOf(task).Log(TLogKind::lkSummary, QStringLiteral("tock"));
    EXPECT_EQ(ReadFile(DefaultLogPath()), QByteArray("Nightly documents - 08.12.2026: tick\r\n"
                                                     "Nightly documents - 08.12.2026 00:00:01: tock\r\n"));
    // The exported item text always shows the time.
    EXPECT_EQ(LoggerOf(task).LogItemText(0), QStringLiteral("08.12.2026 00:00:00 tick"));
}

TEST_F(TaskLogger, ExcludedWarningGivesNoLineNoRecordAndNoAlert) {
    TRecordingEmailNotifier mail;
    SetEmailNotifier(&mail);
    // Warnings are excluded from the log while the e-mail alert for scheduled warnings is on. The
    // test shows that exclusion stops the alert too, not just the line.
    GlobalSettings().TasksDefaults.LogIncludeWarnings = false;
    AlertOf(GlobalSettings().TasksDefaults.Events, TAlertSet::Scheduled, TAlertEventKind::Warning).EmailUse =
        true;
    QStringList observed;
    SetLogObserver([&](const TTask&, TLogKind, const QString& text, TDateTime) { observed << text; });

    LoggerOf(task).Log(TLogKind::lkWarning, QStringLiteral("in use"));
    EXPECT_EQ(LoggerOf(task).Count(), 0);
    EXPECT_FALSE(QFileInfo::exists(DefaultLogPath()));
    // Silent means no balloon and no sound were raised.
    EXPECT_TRUE(ui.Silent());
    EXPECT_TRUE(mail.Mails.empty());
    EXPECT_TRUE(observed.isEmpty());

    // Errors are still included.
    LoggerOf(task).Log(TLogKind::lkError, QStringLiteral("broken"));
    EXPECT_EQ(LoggerOf(task).Count(), 1);
}

TEST_F(TaskLogger, DisabledLogStillRaisesAlertsButWritesAndKeepsNothing) {
    // The own log is given the default file's name, so a missing default file proves nothing was
    // written.
    UseOwnLog(QStringLiteral("Tarnovex.log"), 0);
    task.Log_Enabled = false;
    LoggerOf(task).Log(TLogKind::lkError, QStringLiteral("broken"));
    EXPECT_EQ(LoggerOf(task).Count(), 0);
    EXPECT_FALSE(QFileInfo::exists(DefaultLogPath()));
    ASSERT_EQ(ui.Balloons.size(), 1u);
    EXPECT_EQ(ui.Balloons[0].Icon, TBalloonIcon::biError);
    EXPECT_EQ(ui.Sounds.size(), 1);
    // The start of a run is remembered even though no record was kept.
    LoggerOf(task).Log(TLogKind::lkTaskStarted, QString());
    EXPECT_EQ(LoggerOf(task).RunStartIndex(), -1);
    EXPECT_TRUE(LoggerOf(task).CurrentRunItemTexts().isEmpty());
}

TEST_F(TaskLogger, FileNameBareInDataFolderRelativeAgainstCurrentFolder) {
    UseOwnLog(QStringLiteral("own.log"), 0);
    // A bare file name resolves into the data folder (home).
    EXPECT_EQ(LoggerOf(task).LogFileName(), home.File(QStringLiteral("own.log")));

    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir().mkpath(home.File(QStringLiteral("cwd"))));
    ASSERT_TRUE(QDir::setCurrent(home.File(QStringLiteral("cwd"))));
    // A name with a folder part resolves against the current folder, and the ".." step is
    // collapsed.
    task.Log_FileName = QStringLiteral("logs/../logs/nested/run.log");
    const QString expected = home.File(QStringLiteral("cwd/logs/nested/run.log"));
    // Both sides go through absoluteFilePath so the compared paths have the same form.
    EXPECT_EQ(QFileInfo(LoggerOf(task).LogFileName()).absoluteFilePath(),
              QFileInfo(expected).absoluteFilePath());
    // Missing parent folders are created.
    LoggerOf(task).Log(TLogKind::lkSummary, QStringLiteral("here"));
    // Restores the current folder before the checks so later code resolves relative paths as
    // before.
    QDir::setCurrent(previous);
    EXPECT_EQ(ReadFile(expected), QByteArray("Nightly documents - 08.12.2026 21:30:05: here\r\n"));

    // An absolute path is used as it stands.
    task.Log_FileName = home.File(QStringLiteral("abs/x.log"));
    EXPECT_EQ(LoggerOf(task).LogFileName(), home.File(QStringLiteral("abs/x.log")));
}

TEST_F(TaskLogger, UnwritableFileLosesLineButKeepsRecord) {
    // The empty own file name resolves to the data folder, a directory that cannot be opened as a
    // file. The record is still kept.
    UseOwnLog(QString(), 0);  // the path is the data folder itself
    LoggerOf(task).Log(TLogKind::lkSummary, QStringLiteral("lost"));
    EXPECT_EQ(LoggerOf(task).Count(), 1);
    EXPECT_TRUE(QFileInfo(LoggerOf(task).LogFileName()).isDir());
}

TEST_F(TaskLogger, LongRunningProgramStartsItsSessionWithANewFileAndKeepsThePrevious) {
    // With session-start rotation on, the first logger for the file in a session moves a non-empty
    // existing file to ".1" before writing.
    SetSessionStartRotation(true);
    home.WriteFile(QStringLiteral("Tarnovex.log"), QByteArray("yesterday\r\n"));
    LoggerOf(task).Log(TLogKind::lkSummary, QStringLiteral("today"));
    const QByteArray today("Nightly documents - 08.12.2026 21:30:05: today\r\n");
    EXPECT_EQ(ReadFile(DefaultLogPath()), today);
    EXPECT_EQ(ReadFile(DefaultLogPath() + QStringLiteral(".1")), QByteArray("yesterday\r\n"));

    // Building another task object (a duplicate) must not set aside what this session wrote.
    TTask duplicate;
    duplicate.Name = QStringLiteral("Copy");
    // Building another logger, from the registry or standalone, does not rotate again; the start
    // check stays done until ForgetLogStartChecks.
    LoggerOf(duplicate);
    TTaskLogger standalone(&task);
    EXPECT_EQ(ReadFile(DefaultLogPath()), today);

    // The next session keeps both earlier ones.
    ForgetLogStartChecks();
    TTaskLogger nextSession(&task);
    EXPECT_FALSE(QFileInfo::exists(DefaultLogPath()));
    EXPECT_EQ(ReadFile(DefaultLogPath() + QStringLiteral(".1")), today);
    EXPECT_EQ(ReadFile(DefaultLogPath() + QStringLiteral(".2")), QByteArray("yesterday\r\n"));
    // An empty log is not set aside.
    home.WriteFile(QStringLiteral("Tarnovex.log"), QByteArray());
    ForgetLogStartChecks();
    TTaskLogger emptyStart(&task);
    EXPECT_TRUE(QFileInfo::exists(DefaultLogPath()));
    EXPECT_FALSE(QFileInfo::exists(DefaultLogPath() + QStringLiteral(".3")));
}

// The start check looks at the default log path under the default settings. The task's own file
// (2048 bytes, MaxSize 1) is left whole, while the default file is set aside.
TEST_F(TaskLogger, StartCheckUsesDefaultsNotTheTasksOwnSettings) {
    SetSessionStartRotation(true);
    const QString own = home.WriteFile(QStringLiteral("own.log"), QByteArray(2048, 'x'));
    home.WriteFile(QStringLiteral("Tarnovex.log"), QByteArray("old\r\n"));
    UseOwnLog(QStringLiteral("own.log"), 1);
    TTaskLogger logger(&task);
    EXPECT_EQ(QFileInfo(own).size(), 2048);
    EXPECT_FALSE(QFileInfo::exists(own + QStringLiteral(".1")));
    EXPECT_EQ(ReadFile(DefaultLogPath() + QStringLiteral(".1")), QByteArray("old\r\n"));
}

TEST_F(TaskLogger, StartCheckWithMaxSizeSetsTheFileAsideFromExactlyTheLimit) {
    // In every process, the command-line tool's too.
    GlobalSettings().TasksDefaults.LogMaxSize = 10;
    home.WriteFile(QStringLiteral("Tarnovex.log"), QByteArray(10239, 'x'));
    TTaskLogger below(&task);
    EXPECT_EQ(QFileInfo(DefaultLogPath()).size(), 10239);

    ForgetLogStartChecks();
    home.WriteFile(QStringLiteral("Tarnovex.log"), QByteArray(10240, 'x'));
    TTaskLogger atLimit(&task);
    EXPECT_FALSE(QFileInfo::exists(DefaultLogPath()));
    EXPECT_EQ(QFileInfo(DefaultLogPath() + QStringLiteral(".1")).size(), 10240);
}

TEST_F(TaskLogger, PeriodicCheckRunsAfterThe101stLine) {
    // The own file starts at 51200 bytes, already above the 10240-byte limit of MaxSize 10, yet
    // 100 writes only raise the counter to 100.
    const QString own = home.WriteFile(QStringLiteral("own.log"), QByteArray(50 * 1024, 'x'));
    UseOwnLog(QStringLiteral("own.log"), 10);
    TTaskLogger& logger = LoggerOf(task);
    for (int i = 0; i < 100; ++i)
        logger.Log(TLogKind::lkFile, QStringLiteral("f"));
    EXPECT_EQ(logger.WritesSinceCheck(), 100);
    EXPECT_GT(QFileInfo(own).size(), 50 * 1024);

    // The 101st write is appended first and then checked. That line lands in ".1" (size above
    // 51200), the counter resets to 0, and the next line "g" starts a new file.
    logger.Log(TLogKind::lkFile, QStringLiteral("f"));
    EXPECT_EQ(logger.WritesSinceCheck(), 0);
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_GT(QFileInfo(own + QStringLiteral(".1")).size(), 50 * 1024);
    logger.Log(TLogKind::lkFile, QStringLiteral("g"));
    EXPECT_EQ(ReadFile(own), QByteArray("Nightly documents - 08.12.2026 21:30:05: g\r\n"));
}

TEST_F(TaskLogger, MaxSizeZeroIsBoundedByTheDefaultLimitAndAFewKeptFiles) {
    // A service runs for months with the defaults: its log must not fill the disk.
    for (int round = 1; round <= kKeptLogFiles + 2; ++round) {
        home.WriteFile(QStringLiteral("Tarnovex.log"),
                       QByteArray(kDefaultLogFileLimit - 10, static_cast<char>('a' + round)));
        // A fresh logger each round starts its write counter at zero, so 101 lines reach the
        // periodic check.
        ForgetAllLoggers();
        for (int i = 0; i < 101; ++i)
            LoggerOf(task).Log(TLogKind::lkFile, QStringLiteral("f"));
        EXPECT_FALSE(QFileInfo::exists(DefaultLogPath())) << round;
    }
    // The newest set-aside file is ".1"; beyond the kept number the oldest are gone.
    for (int n = 1; n <= kKeptLogFiles; ++n) {
        QFile kept(RotatedLogName(DefaultLogPath(), n));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << n;
        EXPECT_EQ(kept.read(1), QByteArray(1, static_cast<char>('a' + kKeptLogFiles + 3 - n))) << n;
    }
    EXPECT_FALSE(QFileInfo::exists(RotatedLogName(DefaultLogPath(), kKeptLogFiles + 1)));
}

TEST_F(TaskLogger, OwnMaxSizeZeroKeepsTheFileBelowTheDefaultLimit) {
    // MaxSize 0 falls back to the default limit. 50 KiB stays below it, so the check after the
    // 101st line runs (counter 0) but leaves the file in place.
    const QString own = home.WriteFile(QStringLiteral("own.log"), QByteArray(50 * 1024, 'x'));
    UseOwnLog(QStringLiteral("own.log"), 0);
    for (int i = 0; i < 101; ++i)
        LoggerOf(task).Log(TLogKind::lkFile, QStringLiteral("f"));
    EXPECT_EQ(LoggerOf(task).WritesSinceCheck(), 0);
    EXPECT_GT(QFileInfo(own).size(), 50 * 1024);
}

TEST_F(TaskLogger, BusyLogFileDropsTheLineAfterWaiting) {
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    bool release = false;
    // The holder thread takes LogFileBusyFlag and keeps it until `release` is set. A Log call made
    // meanwhile finds the file busy.
    std::thread holder([&] {
        std::lock_guard flag(LogFileBusyFlag());
        std::unique_lock lock(m);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    {
        // Waits until the holder really has the flag, so the Log call below cannot run before it.
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return held; });
    }
    LoggerOf(task).Log(TLogKind::lkSummary, QStringLiteral("dropped"));
    {
        // `release` is set under the mutex so the holder's wait predicate cannot miss it.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    holder.join();

    EXPECT_FALSE(QFileInfo::exists(DefaultLogPath()));
    // The dropped line does not count as a write, and the record is still kept.
    EXPECT_EQ(LoggerOf(task).WritesSinceCheck(), 0);
    EXPECT_EQ(LoggerOf(task).Count(), 1);  // only the line is lost
    LoggerOf(task).Log(TLogKind::lkSummary, QStringLiteral("written"));
    EXPECT_EQ(LoggerOf(task).WritesSinceCheck(), 1);
}

TEST_F(TaskLogger, RunStartIndexPointsAtTheLastStartRecord) {
    TTaskLogger& logger = LoggerOf(task);
    // With no records at all, the run starts at index 0.
    EXPECT_EQ(logger.RunStartIndex(), 0);
    logger.Log(TLogKind::lkTaskStarted, QString());
    logger.Log(TLogKind::lkFile, QStringLiteral("a"));
    logger.Log(TLogKind::lkTaskFinished, QString());
    logger.Log(TLogKind::lkTaskStarted, QString());
    logger.Log(TLogKind::lkFile, QStringLiteral("b"));
    // Index 3 is the second start record, so the current run is that record and "b".
    EXPECT_EQ(logger.RunStartIndex(), 3);
    EXPECT_EQ(logger.CurrentRunItemTexts(), (QStringList{QStringLiteral("08.12.2026 21:30:05 Task started."),
                                                         QStringLiteral("08.12.2026 21:30:05 b")}));

    // A start record that its Include switch suppresses is no start of the kept records.
    GlobalSettings().TasksDefaults.LogIncludeSummary = false;
    logger.Log(TLogKind::lkTaskStarted, QString());
    EXPECT_EQ(logger.RunStartIndex(), 3);

    // Clear empties the records and resets the run start to 0.
    logger.Clear();
    EXPECT_EQ(logger.Count(), 0);
    EXPECT_EQ(logger.RunStartIndex(), 0);
    logger.Log(TLogKind::lkFile, QStringLiteral("c"));
    EXPECT_EQ(logger.CurrentRunItemTexts(), QStringList{QStringLiteral("08.12.2026 21:30:05 c")});
    EXPECT_FALSE(ReadFile(DefaultLogPath()).isEmpty());  // clearing leaves the file alone
}

TEST_F(TaskLogger, KeptRecordsAreBoundedAndRunStartFollowsItsRecord) {
    TTaskLogger& logger = LoggerOf(task);
    EXPECT_EQ(logger.MaxItems(), TTaskLogger::kDefaultMaxItems);
    // With at most 4 records the oldest are dropped. Records "1", "2", start, "3" give index 2.
    // Adding "4" drops "1" (index 1), and adding "5" drops "2" (index 0).
    logger.SetMaxItems(4);
    logger.Log(TLogKind::lkFile, QStringLiteral("1"));
    logger.Log(TLogKind::lkFile, QStringLiteral("2"));
    logger.Log(TLogKind::lkTaskStarted, QString());
    logger.Log(TLogKind::lkFile, QStringLiteral("3"));
    EXPECT_EQ(logger.RunStartIndex(), 2);

    logger.Log(TLogKind::lkFile, QStringLiteral("4"));
    ASSERT_EQ(logger.Count(), 4);
    EXPECT_EQ(logger.Item(0).Text, QStringLiteral("2"));
    EXPECT_EQ(logger.Item(logger.RunStartIndex()).Text, QStringLiteral("Task started."));

    logger.Log(TLogKind::lkFile, QStringLiteral("5"));
    EXPECT_EQ(logger.Item(logger.RunStartIndex()).Text, QStringLiteral("Task started."));
    EXPECT_EQ(logger.RunStartIndex(), 0);

    // Once the start record itself is dropped the run begins at the oldest kept record.
    logger.Log(TLogKind::lkFile, QStringLiteral("6"));
    EXPECT_EQ(logger.RunStartIndex(), 0);
    EXPECT_EQ(logger.Item(0).Text, QStringLiteral("3"));
    EXPECT_EQ(logger.CurrentRunItemTexts().size(), 4);
}

TEST_F(TaskLogger, RegistryKeepsOneLoggerPerTaskObject) {
    TTask other;
    // The registry hands out one logger per task object. ForgetLogger removes only that one, and
    // the next LoggerOf builds a fresh, empty logger.
    TTaskLogger& first = LoggerOf(task);
    EXPECT_EQ(&LoggerOf(task), &first);
    EXPECT_NE(&LoggerOf(other), &first);
    EXPECT_EQ(FindLogger(task), &first);
    EXPECT_EQ(first.Task(), &task);
    first.Log(TLogKind::lkFile, QStringLiteral("a"));
    ForgetLogger(task);
    EXPECT_EQ(FindLogger(task), nullptr);
    EXPECT_EQ(LoggerOf(task).Count(), 0);
    EXPECT_NE(FindLogger(other), nullptr);
}

TEST_F(TaskLogger, LinesFromSeveralThreadsStayWhole) {
    TTask other;
    other.Name = QStringLiteral("Other");
    constexpr int kPerThread = 150;
    // Two writer threads for different tasks share the default file while a reader copies Items.
    // 150 lines each must give 300 whole lines, each ending in '\r' and starting with one task's
    // name.
    const auto produce = [](const TTask& t) {
        for (int i = 0; i < kPerThread; ++i)
            LoggerOf(t).Log(TLogKind::lkFile, QStringLiteral("file number %1").arg(i));
    };
    std::thread a(produce, std::cref(task));
    std::thread b(produce, std::cref(other));
    std::thread reader([&] {
        for (int i = 0; i < kPerThread; ++i)
            (void)LoggerOf(task).Items();
    });
    a.join();
    b.join();
    reader.join();
    EXPECT_EQ(LoggerOf(task).Count(), kPerThread);
    EXPECT_EQ(LoggerOf(other).Count(), kPerThread);
    const QList<QByteArray> lines = Lines(DefaultLogPath());
    ASSERT_EQ(lines.size(), 2 * kPerThread);
    for (const QByteArray& line : lines) {
        EXPECT_TRUE(line.endsWith('\r'));
        EXPECT_TRUE(line.startsWith("Nightly documents - ") || line.startsWith("Other - "))
            << line.constData();
    }
}

}  // namespace
