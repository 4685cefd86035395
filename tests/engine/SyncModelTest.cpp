#include <QRandomGenerator>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "RunFixture.h"

namespace {

// A model of two-way synchronisation tried against the real procedure: random creations, edits,
// deletions, renames and conflicting edits on both sides between runs. After each run both trees must
// hold what the model says, every edit made since the last run must still exist somewhere (as the
// current file or as a conflict copy), and nothing may appear outside the two roots.
//
// The seed of each series is printed; TARNOVEX_SYNC_MODEL_SEED and TARNOVEX_SYNC_MODEL_ROUNDS replay
// or lengthen one.
using TTree = std::map<QString, QByteArray>;  // relative path -> content, conflict copies left out

class SyncModelTest : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        Task().TaskAction = TTaskAction::taSynchronize;
        Task().DeleteKind = TDeleteKind::adkDelete;
        FileSystem::MakePath(dst);
        outside = home.Path() + QStringLiteral("outside/");
        FileSystem::MakePath(outside);
        Write(outside, QStringLiteral("sentinel.txt"), "untouched", 0);
        // Conflict copies are stamped with the clock: it moves on a second at every look.
        DateTime::SetClock(
            [this] { return DateTime::Encode(2024, 5, 6, 12, 0, 0) + ++clockTicks / 86400.0; });
    }

    // Writes content at side/relative with a time later than every earlier write (ten seconds apart,
    // far above the two-second resolution at which times are compared).
    void Put(const QString& side, const QString& relative, const QByteArray& content) {
        const QString path = side + relative;
        FileSystem::MakePath(FileSystem::ParentFolder(path));
        ASSERT_TRUE(TFakeCompressor::Write(path, content));
        timespec t{};
        t.tv_sec = 1577836800 + 10 * ++writes;
        FileSystem::SetTimes(path, t, t);
    }

    static bool IsConflictCopy(const QString& name) { return name.contains(QLatin1String(" (Conflict ")); }

    // The files below root (index file and conflict copies apart), and the conflict copies.
    void ReadTree(const QString& root, const QString& relative, TTree& files, TTree& conflicts) const {
        std::vector<FileSystem::TFolderEntry> entries;
        FileSystem::ListFolder(root + relative, entries);
        for (const auto& e : entries) {
            const QString path = relative + e.name;
            if (e.type == FileSystem::TEntryType::Folder)
                ReadTree(root, path + QLatin1Char('/'), files, conflicts);
            else if (IsConflictCopy(e.name))
                conflicts[path] = Read(root + path);
            else if (path != QLatin1String("TASKA1.idx"))
                files[path] = Read(root + path);
        }
    }
    TTree Files(const QString& root) const {
        TTree files;
        TTree conflicts;
        ReadTree(root, QString(), files, conflicts);
        return files;
    }
    std::set<QByteArray> AllContents(const QString& root) const {
        TTree files;
        TTree conflicts;
        ReadTree(root, QString(), files, conflicts);
        std::set<QByteArray> all;
        for (const auto& [path, content] : files)
            all.insert(content);
        for (const auto& [path, content] : conflicts)
            all.insert(content);
        return all;
    }

    // Random changes to one side: new files, edits, deletions and renames.
    void Change(QRandomGenerator& random, const QString& side, const TTree& current) {
        std::vector<QString> paths;
        for (const auto& [path, content] : current)
            paths.push_back(path);
        const int operations = random.bounded(4);
        for (int i = 0; i < operations; ++i) {
            const int what = random.bounded(10);
            if (paths.empty() || what < 3) {
                static const char* const folders[] = {"", "a/", "a/b/", "c/"};
                const QString path = QString::fromLatin1(folders[random.bounded(4)]) +
                                     QStringLiteral("f%1.txt").arg(random.bounded(12));
                Put(side, path, NewContent());
                paths.push_back(path);
                continue;
            }
            const QString path = paths[static_cast<size_t>(random.bounded(static_cast<int>(paths.size())))];
            if (!FileSystem::Exists(side + path))
                continue;
            if (what < 7) {
                Put(side, path, NewContent());
            } else if (what < 9) {
                FileSystem::RemoveFile(side + path);
            } else {
                // A rename: the content goes to a new name.
                const QByteArray content = Read(side + path);
                FileSystem::RemoveFile(side + path);
                Put(side, QStringLiteral("renamed%1.txt").arg(writes), content);
            }
        }
    }
    QByteArray NewContent() { return QByteArray("content ") + QByteArray::number(++contents); }

    // What the procedure must make of the last synchronised state and the two sides.
    struct TExpected {
        TTree tree;
        std::vector<QByteArray> mustSurvive;  // edits made since the last run
    };
    TExpected Expect(const TTree& base, const TTree& source, const TTree& destination) const {
        TExpected expected;
        std::set<QString> paths;
        for (const TTree* tree : {&base, &source, &destination})
            for (const auto& [path, content] : *tree)
                paths.insert(path);
        auto at = [](const TTree& tree, const QString& path) -> std::optional<QByteArray> {
            const auto it = tree.find(path);
            return it == tree.end() ? std::nullopt : std::optional<QByteArray>(it->second);
        };
        for (const QString& path : paths) {
            const auto b = at(base, path);
            const auto s = at(source, path);
            const auto d = at(destination, path);
            if (s && s != b)
                expected.mustSurvive.push_back(*s);
            if (d && d != b)
                expected.mustSurvive.push_back(*d);
            std::optional<QByteArray> result;
            if (s == d)
                result = s;
            else if (s == b)
                result = d;  // changed (or deleted) at the destination only
            else if (d == b)
                result = s;
            else if (!s || !d)
                result = s ? s : d;  // an edit wins over a deletion
            else
                result = LaterWritten(*s, *d);  // a conflict: the newer keeps the name
            if (result)
                expected.tree[path] = *result;
        }
        return expected;
    }
    // Contents are numbered in the order they were written, and every write is later than the last.
    static QByteArray LaterWritten(const QByteArray& a, const QByteArray& b) {
        return a.mid(8).toInt() > b.mid(8).toInt() ? a : b;
    }

    void RunSeries(quint32 seed, int rounds) {
        SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());
        std::cout << "sync model: seed " << seed << ", " << rounds << " rounds\n";
        QRandomGenerator random(seed);
        TTree base;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(QStringLiteral("round %1").arg(round).toStdString());
            // Now and then one side is not there: its medium unplugged (the folder gone) or its mount
            // point left empty. The run must stop and change nothing on either side.
            if (!base.empty() && random.bounded(8) == 0) {
                NotPresentRound(random.bounded(2) == 0 ? src : dst, random.bounded(2) == 0);
                if (HasFailure())
                    return;
                continue;
            }
            Change(random, src, Files(src));
            Change(random, dst, Files(dst));
            // Now and then the same file is edited on both sides.
            if (!base.empty() && random.bounded(4) == 0) {
                auto it = base.begin();
                std::advance(it, random.bounded(static_cast<int>(base.size())));
                Put(src, it->first, NewContent());
                Put(dst, it->first, NewContent());
            }
            const TTree source = Files(src);
            const TTree destination = Files(dst);
            const TExpected expected = Expect(base, source, destination);

            NewRun();
            auto job = MakeJob();
            SynchronizeProcedure(*job);
            ASSERT_TRUE(context.Texts(TLogKind::lkError).empty())
                << context.Texts(TLogKind::lkError).front().toStdString();

            const TTree afterSource = Files(src);
            const TTree afterDestination = Files(dst);
            EXPECT_EQ(afterSource, expected.tree);
            EXPECT_EQ(afterDestination, expected.tree);
            std::set<QByteArray> everything = AllContents(src);
            everything.merge(AllContents(dst));
            for (const QByteArray& edit : expected.mustSurvive)
                EXPECT_TRUE(everything.count(edit)) << "lost: " << edit.toStdString();
            std::vector<FileSystem::TFolderEntry> entries;
            FileSystem::ListFolder(outside, entries);
            ASSERT_EQ(entries.size(), 1u);
            ASSERT_EQ(Read(outside + QStringLiteral("sentinel.txt")), "untouched");
            if (HasFailure())
                return;
            base = expected.tree;
        }
    }

    // Runs with side moved away (missing) or its entries moved away (emptied), then puts them back.
    void NotPresentRound(const QString& side, bool missing) {
        SCOPED_TRACE((missing ? "missing " : "emptied ") + side.toStdString());
        const QString stash = home.Path() + QStringLiteral("stash");
        const QString& other = side == src ? dst : src;
        TTree otherFiles;
        TTree otherConflicts;
        ReadTree(other, QString(), otherFiles, otherConflicts);
        const QByteArray otherIndex = Read(other + QStringLiteral("TASKA1.idx"));
        if (missing) {
            ASSERT_EQ(FileSystem::Rename(side, stash), 0);
        } else {
            ASSERT_EQ(FileSystem::MakePath(stash), 0);
            std::vector<FileSystem::TFolderEntry> entries;
            FileSystem::ListFolder(side, entries);
            for (const auto& e : entries)
                ASSERT_EQ(FileSystem::Rename(side + e.name, stash + QLatin1Char('/') + e.name), 0);
        }

        NewRun();
        auto job = MakeJob();
        SynchronizeProcedure(*job);
        EXPECT_TRUE(context.stop);
        EXPECT_FALSE(context.Texts(TLogKind::lkError).empty());
        TTree afterFiles;
        TTree afterConflicts;
        ReadTree(other, QString(), afterFiles, afterConflicts);
        EXPECT_EQ(afterFiles, otherFiles);
        EXPECT_EQ(afterConflicts, otherConflicts);
        EXPECT_EQ(Read(other + QStringLiteral("TASKA1.idx")), otherIndex);
        if (missing) {
            EXPECT_FALSE(FileSystem::Exists(side));
            RemoveTestTree(side);
            ASSERT_EQ(FileSystem::Rename(stash, side), 0);
        } else {
            std::vector<FileSystem::TFolderEntry> made;
            FileSystem::ListFolder(side, made);
            EXPECT_TRUE(made.empty());
            std::vector<FileSystem::TFolderEntry> entries;
            FileSystem::ListFolder(stash, entries);
            for (const auto& e : entries)
                ASSERT_EQ(FileSystem::Rename(stash + QLatin1Char('/') + e.name, side + e.name), 0);
            FileSystem::RemoveFolder(stash);
        }
    }

    QString outside;
    int writes = 0;
    int contents = 0;
    int clockTicks = 0;
};

TEST_F(SyncModelTest, RandomChangesOnBothSidesNeverLoseAnEdit) {
    const char* seedText = std::getenv("TARNOVEX_SYNC_MODEL_SEED");
    const char* roundsText = std::getenv("TARNOVEX_SYNC_MODEL_ROUNDS");
    const int rounds = roundsText ? std::atoi(roundsText) : 60;
    if (seedText) {
        RunSeries(static_cast<quint32>(std::strtoul(seedText, nullptr, 10)), rounds);
        return;
    }
    // Fixed seeds, so that a failure in CI can be replayed; the series together make a few hundred runs.
    for (const quint32 seed : {1u, 2u, 3u, 4u, 5u}) {
        RemoveTestTree(src);
        RemoveTestTree(dst);
        FileSystem::MakePath(src);
        FileSystem::MakePath(dst);
        RunSeries(seed, rounds);
        if (HasFailure())
            return;
    }
}

}  // namespace
