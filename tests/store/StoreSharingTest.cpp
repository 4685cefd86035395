// The store shared with another process (the program and tarnovex-cli), a store that cannot be opened,
// and closing with changes still pending.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/stat.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "fixtures/TempHome.h"
#include "store/SafeRegistry.h"
#include "store/SettingsStore.h"

namespace {

class StoreSharing : public TarnovexTest {};

// Starts this same test binary again, filtered to StoreSharingHelper.WriteKeys, with this
// process's environment plus the prefix and count. Its stderr is forwarded, so the child's
// failures show in the log. The caller owns the returned process and must pass it to Finished,
// which deletes it.
QProcess* StartWriter(const QString& prefix, int count) {
    auto* child = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARNOVEX_SHARING_PREFIX"), prefix);
    env.insert(QStringLiteral("TARNOVEX_SHARING_COUNT"), QString::number(count));
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=StoreSharingHelper.WriteKeys")});
    return child;
}

// Waits up to two minutes, and success needs a normal exit with code 0. The process object is
// deleted whether or not it succeeded.
bool Finished(QProcess* child) {
    const bool ok = child->waitForFinished(120000) && child->exitStatus() == QProcess::NormalExit &&
                    child->exitCode() == 0;
    delete child;
    return ok;
}

QString IntegrityCheck(const QString& path) {
    sqlite3* db = nullptr;
    QString result = QStringLiteral("cannot open");
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        // sqlite3_finalize and sqlite3_close accept null, so both run whatever open and prepare
        // returned. Close is still needed after a failed open, because sqlite can hand back a
        // handle even then.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

// Counts direct subkeys; a key that cannot be opened counts as 0.
int CountKeys(const QString& path) {
    TSafeRegistry reg;
    QStringList names;
    if (reg.OpenKeyReadOnly(path))
        reg.GetKeyNames(names);
    return static_cast<int>(names.size());
}

}  // namespace

// Run only as a child process: writes COUNT keys under PREFIX, each through its own accessor, so that
// every key is a commit of its own and the commits interleave with those of the other writers.
TEST(StoreSharingHelper, WriteKeys) {
    const QString prefix = qEnvironmentVariable("TARNOVEX_SHARING_PREFIX");
    // Without the prefix variable this is an ordinary test run, so the helper skips instead of
    // writing keys into that run's store.
    if (prefix.isEmpty())
        GTEST_SKIP() << "only run as a child process";
    const int count = qEnvironmentVariableIntValue("TARNOVEX_SHARING_COUNT");
    for (int i = 0; i < count; ++i) {
        TSafeRegistry reg;
        ASSERT_TRUE(reg.OpenKey(prefix + QStringLiteral("\\%1").arg(i), true));
        reg.WriteInteger(QStringLiteral("N"), i);
    }
}

TEST_F(StoreSharing, ACommitOfAnotherProcessWhileWeWriteIsNotHiddenByOurOwnCommit) {
    {
        TSafeRegistry reg;
        // The accessor stays open across the child's three commits, so our pending change began
        // before theirs were made.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Mine"), true));
        // The other process commits while our accessor is open and our change is still pending.
        ASSERT_TRUE(Finished(StartWriter(QStringLiteral("\\Theirs"), 3)));
        reg.WriteInteger(QStringLiteral("V"), 1);
    }
    TSafeRegistry reg;
    // The child's last key must survive our later commit, so that commit did not write back a view
    // of the store older than the child's changes.
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\Theirs\\2")));
    EXPECT_EQ(TSafeRegistry::ReadIntegerAt(QStringLiteral("\\Mine"), QStringLiteral("V"), 0), 1);
}

TEST_F(StoreSharing, ProcessesWritingAtTheSameTimeKeepEveryKeyAndAnIntactFile) {
    const QString path = SettingsStore::FilePath();
    // Two children and this process each write 150 keys, each under its own parent, at the same
    // time.
    QProcess* first = StartWriter(QStringLiteral("\\First"), 150);
    QProcess* second = StartWriter(QStringLiteral("\\Second"), 150);
    for (int i = 0; i < 150; ++i) {
        TSafeRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Parent\\%1").arg(i), true));
        reg.WriteInteger(QStringLiteral("N"), i);
    }
    ASSERT_TRUE(Finished(first));
    ASSERT_TRUE(Finished(second));
    // Seen by this process without reopening ...
    EXPECT_EQ(CountKeys(QStringLiteral("\\First")), 150);
    EXPECT_EQ(CountKeys(QStringLiteral("\\Second")), 150);
    // ... and all of it in the file.
    SettingsStore::Close();
    EXPECT_EQ(IntegrityCheck(path), QStringLiteral("ok"));
    EXPECT_EQ(CountKeys(QStringLiteral("\\First")), 150);
    EXPECT_EQ(CountKeys(QStringLiteral("\\Second")), 150);
    EXPECT_EQ(CountKeys(QStringLiteral("\\Parent")), 150);
    // Key and value are named in lower case here although they were written as \Second and N, so
    // lookups ignore case.
    EXPECT_EQ(TSafeRegistry::ReadIntegerAt(QStringLiteral("\\second\\149"), QStringLiteral("n"), -1), 149);
}

TEST_F(StoreSharing, CloseWritesChangesOfATransactionStillOpen) {
    {
        // Close is called while the transaction and the accessor are still in scope, and their
        // destructors run after it.
        TStoreTransaction transaction;
        TSafeRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Pending"), true));
        reg.WriteString(QStringLiteral("Text"), QStringLiteral("kept"));
        SettingsStore::Close();
    }
    // The value written inside the still-open transaction was stored by Close, not lost with it.
    EXPECT_EQ(TSafeRegistry::ReadStringAt(QStringLiteral("\\Pending"), QStringLiteral("Text"), {}),
              QStringLiteral("kept"));
}

TEST_F(StoreSharing, MissingFoldersAreCreatedPrivate) {
    const QString path = home.File(QStringLiteral("new/deeper/settings.db"));
    // Neither new nor new/deeper exists yet, and Open creates both.
    ASSERT_TRUE(SettingsStore::Open(path));
    {
        TSafeRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), true));
        reg.WriteInteger(QStringLiteral("V"), 5);
    }
    for (const QString& folder :
         {home.File(QStringLiteral("new")), home.File(QStringLiteral("new/deeper"))}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        // Each folder Open created has mode 0700, so only the owner can reach it.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder.toStdString();
    }
    SettingsStore::Close();
    // Reopening the same path reads the value back, so it was written to that file.
    ASSERT_TRUE(SettingsStore::Open(path));
    EXPECT_EQ(TSafeRegistry::ReadIntegerAt(QStringLiteral("\\K"), QStringLiteral("V"), 0), 5);
}

TEST_F(StoreSharing, AStoreThatCannotBeOpenedStillKeepsWritesForTheSession) {
    // A regular file where the folder should be: nothing can be created there, not even as root.
    const QString blocker = home.WriteFile(QStringLiteral("blocker"), "not a folder");
    // The database path lies beneath a regular file, so its folder cannot be created.
    const QString path = blocker + QStringLiteral("/settings.db");
    // stderr is captured to check that the failure is reported together with the path.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SettingsStore::Open(path));
    {
        TSafeRegistry reg;
        // Even with no file, opening keys and writing succeed, and WriteBinary reports success,
        // because the values are held in memory for this session.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Session"), true));
        reg.WriteString(QStringLiteral("Text"), QStringLiteral("in memory"));
        EXPECT_TRUE(reg.WriteBinary(QStringLiteral("Bytes"), "ab", 2));
    }
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find(QFile::encodeName(path).toStdString()), std::string::npos) << warning;
    EXPECT_EQ(TSafeRegistry::ReadStringAt(QStringLiteral("\\Session"), QStringLiteral("Text"), {}),
              QStringLiteral("in memory"));
    // A value never written still gives the caller's default, 8.
    EXPECT_EQ(TSafeRegistry::ReadIntegerAt(QStringLiteral("\\Session"), QStringLiteral("Missing"), 8), 8);
    EXPECT_FALSE(QFile::exists(path));
}

// Another process holding the file locked makes a write fail: the commit says so, the handler hears it,
// and the change stays pending until a later write succeeds.
TEST_F(StoreSharing, AWriteBlockedByAnotherLockIsReportedAndWrittenLater) {
    const QString path = SettingsStore::FilePath();
    {
        TSafeRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), true));
        reg.WriteInteger(QStringLiteral("V"), 1);
    }
    // A second, independent connection takes an exclusive lock on the file, so the store's next
    // commit cannot write.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    QStringList heard;
    // The handler captures the local list by reference, so it is removed again before that list
    // goes out of scope.
    SettingsStore::SetWriteFailureHandler([&heard](const QString& problem) { heard.append(problem); });
    // stderr is captured only to keep the expected warning out of the test output, and its text is
    // discarded.
    testing::internal::CaptureStderr();
    bool committed = true;
    {
        TStoreTransaction transaction;
        {
            TSafeRegistry reg;
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), true));
            reg.WriteInteger(QStringLiteral("V"), 2);
        }
        // Commit returns false while the lock is held, and the change stays pending.
        committed = transaction.Commit();
    }
    testing::internal::GetCapturedStderr();
    SettingsStore::SetWriteFailureHandler({});
    EXPECT_FALSE(committed);
    // The handler is called once for the failed commit, with the same message that Problem
    // reports.
    ASSERT_EQ(heard.size(), 1);
    EXPECT_TRUE(heard[0].contains(QStringLiteral("locked"))) << heard[0].toStdString();
    EXPECT_EQ(SettingsStore::Problem(), heard[0]);
    // Once the other connection releases its lock, Flush writes the pending change and clears
    // Problem.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(SettingsStore::Flush());
    EXPECT_TRUE(SettingsStore::Problem().isEmpty());
    SettingsStore::Close();
    // After closing, the stored value is 2, the change made while the file was locked.
    EXPECT_EQ(TSafeRegistry::ReadIntegerAt(QStringLiteral("\\K"), QStringLiteral("V"), 0), 2);
}
