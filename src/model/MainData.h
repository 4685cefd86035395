#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "model/ReachedRoots.h"
#include "model/Task.h"
#include "store/KeyTree.h"

class THotKeyService;
class TVolumeInfoSource;

// What the main data asks of the run engine. The engine implements it; until one is attached, run
// requests are not served.
class TRunControl {
public:
    virtual ~TRunControl() = default;
    // The run request of a task (checks, validation, queue, worker). manual marks a start by hand.
    virtual void RequestRun(TTask& task, bool manual) = 0;
    virtual void RequestStop(TTask& task) = 0;
    // The user's pause of one run: says in the task's log that it is suspended or resumed.
    virtual void SetSuspended(TTask& task, bool suspended) = 0;
    virtual bool IsSuspended(const TTask& task) const = 0;
    // The program-wide suspend switch applied to one running task (no log record of its own).
    virtual void ApplyGlobalSuspend(TTask& task, bool suspended) { SetSuspended(task, suspended); }
};

// What the main data asks of the window: messages and bringing the window forward. Without a window
// nothing is shown.
class TMainDataHost {
public:
    virtual ~TMainDataHost() = default;
    virtual void ShowError(const QString& text) = 0;
    // Asks a yes/no question; true for yes.
    virtual bool Confirm(const QString& text) = 0;
    virtual void BringMainWindowToFront() = 0;
};

// What the settings store held of a task when this process last read or wrote it. The store is shared
// by every process of the user: a save writes only what this process changed since, and leaves alone
// what other processes changed.
struct TStoredTask {
    QString keyName;      // the task's key below "\Tasks"
    // That key as the store held it, and what the next save compares the task with (only values that
    // differ are written). After a load both are the same tree.
    std::shared_ptr<const TKeyTree> stored;
    std::shared_ptr<const TKeyTree> base;
    bool reload = false;  // another process changed the key: read the task again once it is idle
    bool goneElsewhere = false;  // another process deleted the key: drop the task once it is idle
};

// Owns the tasks; destroying the list destroys every task. Beside each task it keeps what the store
// held of it, which leaves the list with the task.
class TTasksList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TTask& operator[](int i) const { return *items_[static_cast<size_t>(i)]; }
    TTask& Add(std::unique_ptr<TTask> task);
    std::unique_ptr<TTask> Take(const TTask& task);
    void Clear();
    bool ContainsId(const QString& id) const;
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    friend class TMainData;
    TStoredTask* StoredOf(const TTask& task);

    std::vector<std::unique_ptr<TTask>> items_;
    std::unordered_map<const TTask*, TStoredTask> stored_;
};

// What following the store changed in the task list (TMainData::FollowStore).
struct TStoreFollowing {
    std::vector<TTask*> added;     // tasks other processes created
    std::vector<TTask*> reloaded;  // tasks other processes changed, read again
    QStringList removedIds;        // tasks other processes deleted, taken out of the list
    bool groupsChanged = false;
    bool Any() const { return !added.empty() || !reloaded.empty() || !removedIds.isEmpty() || groupsChanged; }
};

struct THotRec {
    int Number = 0;
    QString ID;
};

// The program-wide holder of the group list, the task list and the hot-key table.
class TMainData {
public:
    static constexpr int kHotKeyTableSize = 100;
    // The global hot key that shows the main window.
    static constexpr int kShowMainWindowHotKeyId = 9999;
    // The number a combination is tried under. It differs from the main window's, so that trying a
    // combination in the task dialog never releases the main window's hot key.
    static constexpr int kHotKeyProbeNumber = 9998;

    TMainData();
    ~TMainData();

    QStringList Groups;
    TTasksList Tasks;
    std::array<THotRec, kHotKeyTableSize> HotKeys;
    int HotKeyCount = 0;  // entries 0 .. HotKeyCount - 1 are meaningful

    // Services; each may be left unset (nothing runs, no message shows, no hot key registers).
    TRunControl* RunControl = nullptr;
    TMainDataHost* Host = nullptr;
    THotKeyService* HotKeyService = nullptr;
    TVolumeInfoSource* VolumeInfo = nullptr;
    // The removable-media check of a task, called for every task when a medium arrives.
    std::function<void(TTask&, const QString& drive, const QString& label, const QString& serial)> MediaCheck;

    // Loads the groups (both stored forms) and every task below "\Tasks". A stored group with the
    // all-tasks name, or a second one of a name, is left out. A task whose ID is empty takes its key's
    // name; one whose ID cannot name a key, or that another task or key holds, gets a fresh one
    // (reported in LoadWarnings and on standard error when the ID could not name a key).
    void LoadAll();
    // Writes what this process changed since the last load or save, in one store transaction: the
    // values of each task that differ from what it stored, the tasks added, the removal of the tasks it
    // deleted, the group list when it changed it. What other processes changed meanwhile stays; a task
    // another process deleted is not written again. Returns false when the changes did not reach the
    // store's file.
    bool SaveAll();
    // Follows what other processes changed in the store, when they changed something since the last
    // look (or a task that was busy then has become idle): first saves this process's own changes, then
    // reads the tasks others changed again, adds the ones they created and drops the ones they deleted.
    // A task that runs, waits in the queue or is being edited is left as it is until it is idle.
    TStoreFollowing FollowStore();
    // The warnings of the last LoadAll or FollowStore.
    QStringList LoadWarnings;

    // Whether id can name the task's key in the store: not empty, at most 255 characters, no backslash
    // and no control characters.
    static bool IdCanNameKey(const QString& id);

    // Writes only the task's LastRun to its stored key (when the key exists), so that a process that ran
    // the task does not overwrite changes another process made to the task meanwhile.
    static void SaveLastRun(const TTask& task);
    // The roots the task's runs reached (run state, stored as "ReachedRoots" beside LastRun, never by
    // SaveAll): read afresh for every run, since another process may have run the task meanwhile. The
    // save writes only that value, only when the key exists and the value differs from the stored one.
    static TReachedRoots LoadReachedRoots(const TTask& task);
    static void SaveReachedRoots(const TTask& task, const TReachedRoots& roots);

    // The last task in list order whose ID equals id; nullptr when none.
    TTask* FindTask(const QString& id) const;
    // Tasks whose Name equals name exactly, in list order.
    std::vector<TTask*> FindTasksByName(const QString& name) const;

    // The all-tasks pseudo-group: its translated name selects every task.
    static QString AllTasksName();
    // Whether task belongs to group: every task for the all-tasks name; an empty group selects the tasks
    // without a group.
    static bool InGroup(const TTask& task, const QString& group);

    int CountRunning(const QString& group) const;
    bool HasRunning(const QString& group) const { return CountRunning(group) > 0; }
    int CountTasks(const QString& group) const;
    bool HasIdleTask(const QString& group) const;

    void RunByName(const QString& name, bool manual);
    void RunById(const QString& id, bool manual);
    void RunGroup(const QString& group, bool manual);
    void StopGroup(const QString& group);
    void PauseGroup(const QString& group);
    // Sets the suspension of every running task to the global suspend switch.
    void ApplyGlobalSuspend();

    // Groups. Names are unique by exact comparison; the all-tasks name is never stored.
    bool CreateGroup(const QString& name, QString* error = nullptr);
    bool RenameGroup(const QString& oldName, const QString& newName, QString* error = nullptr);
    // Removes the name only; returns the group that becomes current (the one before it, or all tasks).
    QString DeleteGroup(const QString& name);
    void ReorderGroups(const QStringList& ordered);

    // Adds a new task to the list; it becomes the current task. An ID that cannot name a key, or that a
    // task of the list holds (letter case aside), is replaced by a fresh one.
    TTask& AddTask(std::unique_ptr<TTask> task);
    // Copies task through the scratch key, with a new ID, the "duplicate" name and no hot key.
    TTask& DuplicateTask(const TTask& task);
    // Removes and destroys task unless it runs; false (with the reason in error) when refused.
    bool DeleteTask(TTask& task, QString* error = nullptr);

    // Hot keys.
    void RegisterHotKeys();
    bool CanRegisterHotKey(quint16 hotKey) const;
    bool OnHotKey(int number);
    // Releases every task hot key (the program does so on its way out).
    void ReleaseHotKeys();

    // Clears the error flags whose automatic reset time has come; true when one was cleared.
    bool ResetExpiredErrorFlags();

    // A removable medium appeared at the mount point drive: every task's media check hears of it.
    void MediaArrived(const QString& drive);

private:
    // Reads the task of the key below "\Tasks"; record receives what the store held.
    std::unique_ptr<TTask> LoadTaskKey(const QString& keyName, TStoredTask& record) const;
    // Gives task a fresh ID where LoadAll says so; taken holds the folded IDs of the other tasks, keys the
    // folded names of every task key.
    void SettleLoadedId(TTask& task, const QString& keyName, const QSet<QString>& taken,
                        const QSet<QString>& keys);
    void SaveGroups();
    void AddKeysCreatedElsewhere(TStoreFollowing& following);

    QStringList deletedKeys_;   // keys of tasks this process deleted, removed at the next save
    QStringList storedGroups_;  // the group list as the store held it at the last load or save
    bool groupsOldForm_ = false;
    bool groupsChangedElsewhere_ = false;
    quint64 seenChangesByOthers_ = 0;
};

// Saves the program-wide preferences and every group and task in one store transaction: after a crash
// the store holds either the old or the new state of all of them. False when the changes did not reach
// the store's file.
bool SaveAllSettings(TMainData& data);
