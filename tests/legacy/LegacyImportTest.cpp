/*
 * Checks the legacy import helpers. It covers how a drive map rewrites Windows drive letters and
 * UNC roots into local directories, and how that map is applied to a task's path fields. It also
 * covers which folders a task refers to that do not exist on this machine, and how imported task
 * IDs are made unique. Each test builds its own TDriveMap, TTask or TMainData. The fixture's
 * `home` supplies a temporary directory for paths that must really exist.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "fixtures/TempHome.h"
#include "legacy/LegacyImport.h"
#include "model/MainData.h"
#include "model/Task.h"

namespace {

// Adds nothing to the shared fixture; it only gives these tests their own suite name and access to
// `home`.
class LegacyImport : public TarnovexTest {};

}  // namespace

// Drive letters and server names match without regard to case, and backslashes become forward
// slashes. A target's trailing slash is neither doubled nor required: with "C:\\=/mnt/old-c/",
// "C:\\Data\\Sub Folder\\" becomes "/mnt/old-c/Data/Sub Folder/". With "d:=/mnt/d", both "D:\\"
// and a bare "D:" become "/mnt/d/".
TEST_F(LegacyImport, DriveMapReplacesMappedRootsOnly) {
    TDriveMap map;
    QString error;
    ASSERT_TRUE(map.Add(QStringLiteral("C:\\=/mnt/old-c/"), &error));
    ASSERT_TRUE(map.Add(QStringLiteral("d:=/mnt/d"), &error));
    ASSERT_TRUE(map.Add(QStringLiteral("\\\\server\\share=/mnt/share"), &error));
    EXPECT_EQ(map.Map(QStringLiteral("C:\\Data\\Sub Folder\\")),
              QStringLiteral("/mnt/old-c/Data/Sub Folder/"));
    EXPECT_EQ(map.Map(QStringLiteral("c:\\x.zip")), QStringLiteral("/mnt/old-c/x.zip"));
    EXPECT_EQ(map.Map(QStringLiteral("D:\\")), QStringLiteral("/mnt/d/"));
    EXPECT_EQ(map.Map(QStringLiteral("D:")), QStringLiteral("/mnt/d/"));
    EXPECT_EQ(map.Map(QStringLiteral("\\\\SERVER\\share\\docs")), QStringLiteral("/mnt/share/docs"));
    // Unmapped drives, look-alike prefixes and variables keep their form.
    EXPECT_EQ(map.Map(QStringLiteral("E:\\Data")), QStringLiteral("E:\\Data"));
    // "C:Data" has no separator after the colon, so it is not rooted at the mapped drive and stays
    // unchanged.
    EXPECT_EQ(map.Map(QStringLiteral("C:Data")), QStringLiteral("C:Data"));
    // A mapped UNC root matches only up to a separator, so the share "share" does not catch
    // "shared".
    EXPECT_EQ(map.Map(QStringLiteral("\\\\server\\shared\\x")), QStringLiteral("\\\\server\\shared\\x"));
    EXPECT_EQ(map.Map(QStringLiteral("%destination%Versions")), QStringLiteral("%destination%Versions"));

    // Each entry must be "source=target" with a non-empty source and an absolute target. A
    // rejected entry sets `error` and adds nothing to the map.
    for (const char* bad : {"C:\\", "=/mnt/c", "C:\\=", "C:\\=relative/dir"}) {
        TDriveMap other;
        EXPECT_FALSE(other.Add(QLatin1String(bad), &error)) << bad;
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(other.IsEmpty());
    }
}

// Only fields that start with a mapped root change; the include-subfolders flag of a rewritten
// source survives.
TEST_F(LegacyImport, DriveMapAppliesToEveryFolderOfATask) {
    TTask task;
    task.SourceFolders.push_back(SourceFolderOf(QStringLiteral("C:\\A\\"), true));
    task.SourceFolders.push_back(SourceFolderOf(QStringLiteral("E:\\B"), false));
    task.DestLocal = QStringLiteral("C:\\Backup");
    task.VersionsKeepArcFolder = QStringLiteral("C:\\Versions");
    task.ArchiveFolder = QStringLiteral("%destination%Deleted");
    // CompressFilename is not treated as a folder, so it keeps its drive letter even though C: is
    // mapped.
    task.CompressFilename = QStringLiteral("C:\\not-a-path.zip");
    TDriveMap map;
    // This two-argument Add takes source and target separately and reports no error text. Its
    // target has no trailing slash, yet "C:\\A\\" still maps to "/srv/c/A/".
    map.Add(QStringLiteral("C:"), QStringLiteral("/srv/c"));
    ApplyDriveMap(task, map);
    EXPECT_EQ(task.SourceFolders[0].Folder, QStringLiteral("/srv/c/A/"));
    EXPECT_TRUE(task.SourceFolders[0].IncludeSubfolders);
    EXPECT_EQ(task.SourceFolders[1].Folder, QStringLiteral("E:\\B"));
    EXPECT_EQ(task.DestLocal, QStringLiteral("/srv/c/Backup"));
    EXPECT_EQ(task.VersionsKeepArcFolder, QStringLiteral("/srv/c/Versions"));
    EXPECT_EQ(task.ArchiveFolder, QStringLiteral("%destination%Deleted"));
    EXPECT_EQ(task.CompressFilename, QStringLiteral("C:\\not-a-path.zip"));
}

// Entries that start with a variable are not checked. The missing source is listed before the
// missing versions folder.
TEST_F(LegacyImport, MissingPathsListWhatThisMachineLacks) {
    ASSERT_TRUE(QDir().mkpath(home.File(QStringLiteral("src"))));
    ASSERT_TRUE(QDir().mkpath(home.File(QStringLiteral("dst"))));
    TTask task;
    task.SourceFolders.push_back(SourceFolderOf(home.File(QStringLiteral("src/")), true));
    task.SourceFolders.push_back(SourceFolderOf(QStringLiteral("C:\\Old\\"), true));
    task.SourceFolders.push_back(SourceFolderOf(QStringLiteral("%Documents%"), true));
    task.DestLocal = home.File(QStringLiteral("dst"));
    task.VersionsKeepType = TVersionsKeepKind::vkArcFolder;
    task.VersionsKeepArcFolder = home.File(QStringLiteral("versions"));
    task.DeleteKind = TDeleteKind::adkMoveArcFolder;
    // An empty archive folder is not reported, even though the delete kind moves files to one.
    task.ArchiveFolder = QString();
    EXPECT_EQ(MissingPaths(task),
              (QStringList{QStringLiteral("C:\\Old\\"), home.File(QStringLiteral("versions"))}));

    // Second pass: with the versions kind set to none, its missing folder drops out and only the
    // vanished destination is left.
    task.DestLocal = home.File(QStringLiteral("gone"));
    task.SourceFolders.resize(1);
    task.VersionsKeepType = TVersionsKeepKind::vkNone;
    EXPECT_EQ(MissingPaths(task), QStringList{home.File(QStringLiteral("gone"))});
}

// EnsureUniqueId returns true only when it replaced the ID. It compares against the existing tasks
// and against `taken`, and every call records its final ID in `taken`, changed or not.
TEST_F(LegacyImport, TakenOrEmptyIdsAreReplaced) {
    TMainData data;
    auto existing = std::make_unique<TTask>();
    existing->ID = QStringLiteral("OLD1");
    data.AddTask(std::move(existing));

    QSet<QString> taken;
    TTask keeps;
    keeps.ID = QStringLiteral("OTHER");
    EXPECT_FALSE(EnsureUniqueId(keeps, data.Tasks, taken));
    EXPECT_EQ(keeps.ID, QStringLiteral("OTHER"));

    TTask clash;
    clash.ID = QStringLiteral("OLD1");
    EXPECT_TRUE(EnsureUniqueId(clash, data.Tasks, taken));
    EXPECT_NE(clash.ID, QStringLiteral("OLD1"));
    // Replacement IDs are 21 characters long.
    EXPECT_EQ(clash.ID.size(), 21);

    // The same old ID twice in one import: the second gets a fresh one.
    TTask again;
    again.ID = QStringLiteral("OTHER");
    EXPECT_TRUE(EnsureUniqueId(again, data.Tasks, taken));
    EXPECT_NE(again.ID, QStringLiteral("OTHER"));

    TTask none;
    none.ID.clear();
    EXPECT_TRUE(EnsureUniqueId(none, data.Tasks, taken));
    EXPECT_FALSE(none.ID.isEmpty());

    // An ID that cannot name the task's key (a backslash would nest keys) is replaced too.
    TTask nested;
    nested.ID = QStringLiteral("A\\B");
    EXPECT_TRUE(EnsureUniqueId(nested, data.Tasks, taken));
    EXPECT_TRUE(TMainData::IdCanNameKey(nested.ID));
    // Five calls leave five distinct IDs in `taken`: the kept "OTHER" and four fresh ones.
    EXPECT_EQ(taken.size(), 5);
}
