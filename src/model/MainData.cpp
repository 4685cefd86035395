/*
 * Holds the task list and the group list, loads them from the settings store and saves them back,
 * merging with what other processes wrote meanwhile. Each loaded or saved task keeps a TStoredTask
 * record: the key it lives in, the tree last read from that key (stored) and the tree this process
 * last rendered (base). SaveAll compares those trees to find changes made here and changes made
 * elsewhere, and FollowStore applies the latter to idle tasks. The group list is merged in the
 * same three-way manner by SaveGroups. Run, stop, pause and hot-key requests are handed to
 * RunControl and HotKeyService, and each does nothing when its service is not set.
 */
#include "model/MainData.h"

#include <QSet>
#include <cstdio>

#include "platform/HotKeys.h"
#include "platform/Volumes.h"
#include "settings/FormatText.h"
#include "settings/GlobalSettings.h"
#include "settings/Language.h"
#include "store/SafeRegistry.h"
#include "store/SettingsStore.h"

namespace {

QString GroupsKey() {
    return kProgramRoot + QStringLiteral("\\Groups");
}
QString TasksKey() {
    return kProgramRoot + QStringLiteral("\\Tasks");
}
QString EditTaskKey() {
    return kProgramRoot + QStringLiteral("\\Temp\\EditTask");
}

bool StartsWithDigit(const QString& text) {
    return !text.isEmpty() && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9');
}

}  // namespace

// Appends without a stored record, so the next SaveAll treats the task as new and writes it in
// full.
TTask& TTasksList::Add(std::unique_ptr<TTask> task) {
    items_.push_back(std::move(task));
    return *items_.back();
}

// Removes the task and its stored record; the caller receives ownership, and dropping the result
// destroys the task. Returns nullptr when the task is not in the list.
std::unique_ptr<TTask> TTasksList::Take(const TTask& task) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->get() == &task) {
            std::unique_ptr<TTask> taken = std::move(*it);
            items_.erase(it);
            stored_.erase(taken.get());
            return taken;
        }
    }
    return nullptr;
}

void TTasksList::Clear() {
    items_.clear();
    stored_.clear();
}

// Compares IDs exactly, letter case included, unlike the KeyFold comparisons used for store keys.
bool TTasksList::ContainsId(const QString& id) const {
    for (const auto& task : items_)
        if (task->ID == id)
            return true;
    return false;
}

TStoredTask* TTasksList::StoredOf(const TTask& task) {
    const auto it = stored_.find(&task);
    return it == stored_.end() ? nullptr : &it->second;
}

namespace {

// Key names compare without regard to case, so two IDs that differ only in case would share a key.
QString KeyFold(const QString& name) {
    return name.toCaseFolded();
}

// The result is shared, so a record's stored and base can point to one tree until they differ.
std::shared_ptr<const TKeyTree> ReadTree(const QString& path) {
    auto tree = std::make_shared<TKeyTree>();
    KeyTrees::Read(path, *tree);
    return tree;
}

// Where a task is written while its stored form is worked out; the name is the same for every task, so
// that the trees compare whatever the task's ID.
QString RenderKey() {
    return TasksKey() + QStringLiteral("\\Task");
}

// Produces the tree the task would write, under a name that never differs, so comparing it with a
// record's base shows only changes to the task itself.
TKeyTree RenderTask(const TTask& task) {
    return KeyTrees::Render(RenderKey(), [&task] { task.SaveToRegistry(RenderKey()); });
}

// A busy task is never reloaded or removed by FollowStore; its flags wait for a later call.
bool Busy(const TTask& task) {
    return task.IsRunning || task.Worker != nullptr || task.EditLock;
}

// An ID as it can stand in one line of a message: control characters are shown by their code.
QString Printable(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out +=
                QStringLiteral("\\x") + QString::number(c.unicode(), 16).rightJustified(2, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Written to stderr as UTF-8, so a command that only loads still reports an ID it replaced.
void Warn(const QString& text) {
    const QByteArray bytes = (QStringLiteral("tarnovex: warning: ") + text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

// The group list as stored, in either form; oldForm tells which one was found.
QStringList ReadGroups(bool& oldForm) {
    QStringList groups;
    oldForm = false;
    TSafeRegistry reg;
    if (!reg.OpenKeyReadOnly(GroupsKey()))
        return groups;
    QStringList names;
    reg.GetValueNames(names);
    // The first value name decides the form. The indexed form is read as "0" to "n-1", n being the
    // number of values, and an absent index reads as an empty name.
    if (!names.isEmpty() && StartsWithDigit(names.first())) {
        for (int i = 0; i < names.size(); ++i)
            groups.append(reg.ReadString(QString::number(i), QString()));
    } else if (!names.isEmpty()) {
        // The older form names each value after its group; the next save writes the indexed form.
        oldForm = true;
        groups = names;
    }
    return groups;
}

// The groups as the program shows them: the all-tasks name is the pseudo-group, never a stored one, and a
// name stands once.
QStringList ShownGroups(const QStringList& stored) {
    // Example: ["A", all-tasks name, "B", "A"] gives ["A", "B"]; the first occurrence keeps its
    // place.
    QStringList shown;
    const QString allTasks = TMainData::AllTasksName();
    for (const QString& group : stored)
        if (group != allTasks && !shown.contains(group))
            shown.append(group);
    return shown;
}

}  // namespace

TMainData::TMainData() = default;

TMainData::~TMainData() = default;

// An ID may name a key only when it is 1 to 255 characters long and holds no backslash or control
// character.
bool TMainData::IdCanNameKey(const QString& id) {
    if (id.isEmpty() || id.size() > 255)
        return false;
    for (const QChar c : id)
        if (c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

// The tree is read before the task loads; base starts equal to stored because nothing has been
// changed here yet.
std::unique_ptr<TTask> TMainData::LoadTaskKey(const QString& keyName, TStoredTask& record) const {
    const QString key = TasksKey() + QLatin1Char('\\') + keyName;
    auto task = std::make_unique<TTask>();
    record.stored = ReadTree(key);
    task->LoadFromRegistry(key);
    record.keyName = keyName;
    record.base = record.stored;
    return task;
}

void TMainData::SettleLoadedId(TTask& task, const QString& keyName, const QSet<QString>& taken,
                               const QSet<QString>& keys) {
    // A task is saved under its ID: an empty ID would write the task over the "\Tasks" key itself, an ID
    // with a backslash would be written as nested keys and lost, and two tasks sharing an ID (letter case
    // aside) would overwrite each other. The key name keeps the identity of a task without a stored ID;
    // a task whose ID names another task's key leaves that key to it.
    if (task.ID.isEmpty())
        task.ID = keyName;
    const QString stored = task.ID;
    const bool unusable = !IdCanNameKey(task.ID);
    const QString fold = KeyFold(task.ID);
    // Example: keys "A" and "B"; the task in key "A" with ID "b" would take key "B" from its
    // owner, so it gets a new ID, while the task in "B" keeps "B".
    if (!unusable && !taken.contains(fold) && (fold == KeyFold(keyName) || !keys.contains(fold)))
        return;
    // The new ID must clash with no ID already settled and with no key name, letter case aside.
    do {
        task.GenerateId();
    } while (taken.contains(KeyFold(task.ID)) || keys.contains(KeyFold(task.ID)));
    // Only an unusable ID is reported; an ID replaced because of a clash changes silently.
    if (unusable) {
        const QString text = FormatText(
            Translate(QStringLiteral("The task \"%s\" has the ID \"%s\", which cannot name its key in the "
                                     "settings store; it gets the new ID %s."),
                      QStringLiteral("strTaskIdReplaced")),
            {Printable(task.Name), Printable(stored), task.ID});
        LoadWarnings.append(text);
        Warn(text);
    }
}

// Replaces the whole in-memory state, so changes not yet saved are lost, and the deletions pending
// for SaveAll are lost with them.
void TMainData::LoadAll() {
    LoadWarnings.clear();
    deletedKeys_.clear();
    groupsChangedElsewhere_ = false;
    seenChangesByOthers_ = SettingsStore::ChangesByOthers();
    // One view of the store for the whole load: while an accessor is open, changes of other processes
    // are not taken in.
    const TSafeRegistry view;
    // A load writes nothing: the older group form is rewritten by the next save, so a command that only
    // reads cannot lose the groups.
    storedGroups_ = ReadGroups(groupsOldForm_);
    Groups = ShownGroups(storedGroups_);

    Tasks.Clear();
    QStringList keyNames;
    {
        TSafeRegistry reg;
        if (reg.OpenKeyReadOnly(TasksKey()))
            reg.GetKeyNames(keyNames);
    }
    // All key names are collected before any task settles its ID, so no task can claim a key that
    // is loaded later.
    QSet<QString> keys;
    for (const QString& keyName : keyNames)
        keys.insert(KeyFold(keyName));
    QSet<QString> taken;
    // Keys are settled in enumeration order: the earlier key keeps an ID that two keys share.
    for (const QString& keyName : keyNames) {
        TStoredTask record;
        std::unique_ptr<TTask> task = LoadTaskKey(keyName, record);
        SettleLoadedId(*task, keyName, taken, keys);
        taken.insert(KeyFold(task->ID));
        TTask& added = Tasks.Add(std::move(task));
        Tasks.stored_.emplace(&added, std::move(record));
    }
}

// Three-way merge: storedGroups_ is the list this process last read or wrote, current is the list
// in the store now, and Groups is the local list.
void TMainData::SaveGroups() {
    bool oldForm = false;
    const QStringList current = ReadGroups(oldForm);
    if (current != storedGroups_)
        groupsChangedElsewhere_ = true;
    QStringList result = current;
    if (Groups != storedGroups_) {
        if (current == storedGroups_) {
            result = Groups;  // nobody else changed the list: this process's order stands
        } else {
            // Both changed it: the names this process removed leave, the ones it added are appended.
            result.clear();
            for (const QString& group : current)
                if (Groups.contains(group) || !storedGroups_.contains(group))
                    result.append(group);
            for (const QString& group : Groups)
                if (!storedGroups_.contains(group) && !result.contains(group))
                    result.append(group);
        }
        result = ShownGroups(result);
    }
    // The store is also rewritten when it still holds the older form, so the next read finds
    // indexed values.
    if (result != current || oldForm) {
        TSafeRegistry reg;
        if (reg.OpenKey(GroupsKey(), true)) {
            QStringList names;
            reg.GetValueNames(names);
            QSet<QString> wanted;
            for (int i = 0; i < result.size(); ++i)
                wanted.insert(QString::number(i));
            // Values outside "0" to "n-1" are deleted, which removes the older form's name-keyed
            // values and the indices of a longer earlier list.
            for (const QString& name : names)
                if (!wanted.contains(name))
                    reg.DeleteValue(name);
            for (int i = 0; i < result.size(); ++i)
                reg.WriteString(QString::number(i), result[i]);
        }
        oldForm = false;
    }
    storedGroups_ = result;
    groupsOldForm_ = oldForm;
    // The local list follows the merge only when another process changed it, so a purely local
    // order is left as it stands.
    if (groupsChangedElsewhere_)
        Groups = ShownGroups(result);
}

// Writes everything in one transaction and returns its commit result. For each known task it also
// finds out whether another process changed or deleted the task's key, and marks the record for
// FollowStore.
bool TMainData::SaveAll() {
    TStoreTransaction transaction;
    SaveGroups();
    // Only the keys of tasks this process deleted leave the store.
    for (const QString& keyName : std::as_const(deletedKeys_)) {
        TSafeRegistry reg;
        reg.DeleteKey(TasksKey() + QLatin1Char('\\') + keyName);
    }
    deletedKeys_.clear();
    // Passed unchanged to every WriteChanges call below.
    const QStringList& lists = TTask::StoredListKeys();
    for (const auto& task : Tasks) {
        const QString target = TasksKey() + QLatin1Char('\\') + task->ID;
        TStoredTask* record = Tasks.StoredOf(*task);
        TKeyTree mine = RenderTask(*task);
        if (record == nullptr) {
            // New in this process: written in full.
            KeyTrees::WriteChanges(target, nullptr, mine, lists);
            TStoredTask added;
            added.keyName = task->ID;
            added.stored = ReadTree(target);
            added.base = std::make_shared<const TKeyTree>(std::move(mine));
            Tasks.stored_.emplace(task.get(), std::move(added));
            continue;
        }
        if (record->goneElsewhere)
            continue;
        const QString home = TasksKey() + QLatin1Char('\\') + record->keyName;
        TKeyTree current;
        if (!KeyTrees::Read(home, current)) {
            // Another process deleted the task: writing it would bring it back.
            record->goneElsewhere = true;
            continue;
        }
        // current differs from the tree read last time only when another process wrote the key,
        // because after each of this process's writes stored is read again.
        if (!(current == *record->stored))
            record->reload = true;
        const bool moved = KeyFold(record->keyName) != KeyFold(task->ID);
        if (moved) {
            // The task's ID changed here (an ID that could not stay): it moves with everything its key
            // holds, the values only runs write included.
            KeyTrees::Write(target, current);
            TSafeRegistry reg;
            reg.DeleteKey(home);
        }
        record->keyName = task->ID;
        // WriteChanges gets base as well as mine, so values another process changed and this
        // process did not are left in the store.
        if (moved || !(mine == *record->base)) {
            KeyTrees::WriteChanges(target, record->base.get(), mine, lists);
            record->stored = ReadTree(target);
        } else {
            // Nothing was written, so the tree just read is already the stored state.
            record->stored = std::make_shared<const TKeyTree>(std::move(current));
        }
        record->base = std::make_shared<const TKeyTree>(std::move(mine));
    }
    return transaction.Commit();
}

// Loads the keys of tasks that other processes created since the last load and reports them in
// following.added.
void TMainData::AddKeysCreatedElsewhere(TStoreFollowing& following) {
    QStringList keyNames;
    {
        TSafeRegistry reg;
        if (reg.OpenKeyReadOnly(TasksKey()))
            reg.GetKeyNames(keyNames);
    }
    QSet<QString> known;
    QSet<QString> taken;
    // taken holds the IDs of all tasks, including unsaved ones, so a key from elsewhere cannot
    // take an ID in use here.
    for (const auto& task : Tasks) {
        taken.insert(KeyFold(task->ID));
        if (const TStoredTask* record = Tasks.StoredOf(*task))
            known.insert(KeyFold(record->keyName));
    }
    QSet<QString> keys;
    for (const QString& keyName : keyNames)
        keys.insert(KeyFold(keyName));
    for (const QString& keyName : keyNames) {
        if (known.contains(KeyFold(keyName)))
            continue;
        TStoredTask record;
        std::unique_ptr<TTask> task = LoadTaskKey(keyName, record);
        SettleLoadedId(*task, keyName, taken, keys);
        taken.insert(KeyFold(task->ID));
        TTask& added = Tasks.Add(std::move(task));
        Tasks.stored_.emplace(&added, std::move(record));
        following.added.push_back(&added);
    }
}

// Does nothing unless the store's count of outside changes has moved or work is still pending.
// Pending work is a group change, or a reload or deletion left waiting while its task was busy.
TStoreFollowing TMainData::FollowStore() {
    TStoreFollowing following;
    const quint64 changes = SettingsStore::ChangesByOthers();
    bool pending = groupsChangedElsewhere_;
    for (const auto& [task, record] : Tasks.stored_)
        pending = pending || ((record.reload || record.goneElsewhere) && !Busy(*task));
    if (changes == seenChangesByOthers_ && !pending)
        return following;
    LoadWarnings.clear();
    if (changes != seenChangesByOthers_) {
        seenChangesByOthers_ = changes;
        TStoreTransaction transaction;
        // This process's own changes first, so that reading a task again loses none of them; the save
        // marks the tasks others changed or deleted.
        SaveAll();
        AddKeysCreatedElsewhere(following);
    }
    // The idle tasks are collected first because Take removes tasks from the list being walked.
    std::vector<TTask*> idle;
    for (const auto& task : Tasks)
        if (!Busy(*task))
            idle.push_back(task.get());
    for (TTask* task : idle) {
        TStoredTask* record = Tasks.StoredOf(*task);
        if (record == nullptr)
            continue;
        if (record->goneElsewhere) {
            following.removedIds.append(task->ID);
            Tasks.Take(*task);
            continue;
        }
        if (!record->reload)
            continue;
        const QString keyName = record->keyName;
        QSet<QString> taken;
        for (const auto& other : Tasks)
            if (other.get() != task)
                taken.insert(KeyFold(other->ID));
        TStoredTask fresh;
        {
            // The tree and the task's values are read inside one transaction.
            TStoreTransaction transaction;
            const QString key = TasksKey() + QLatin1Char('\\') + keyName;
            fresh.stored = ReadTree(key);
            task->LoadFromRegistry(key);
        }
        fresh.keyName = keyName;
        fresh.base = fresh.stored;
        // No key names are passed: the task keeps its own key, so only a clash with another task's
        // ID or an unusable ID replaces the ID.
        SettleLoadedId(*task, keyName, taken, {});
        *record = std::move(fresh);
        following.reloaded.push_back(task);
    }
    if (groupsChangedElsewhere_) {
        groupsChangedElsewhere_ = false;
        following.groupsChanged = true;
    }
    return following;
}

// Writes only into a key that exists, so a task that is unsaved or deleted elsewhere is not
// recreated by the run time alone.
void TMainData::SaveLastRun(const TTask& task) {
    const QString key = TasksKey() + QLatin1Char('\\') + task.ID;
    TSafeRegistry reg;
    if (reg.KeyExists(key) && reg.OpenKey(key + QStringLiteral("\\ExtendedData"), true))
        reg.WriteFloat(QStringLiteral("LastRun"), task.LastRun);
}

namespace {

const QString kReachedRootsValue = QStringLiteral("ReachedRoots");

}  // namespace

TReachedRoots TMainData::LoadReachedRoots(const TTask& task) {
    const QString key = TasksKey() + QLatin1Char('\\') + task.ID + QStringLiteral("\\ExtendedData");
    return TReachedRoots::FromText(TSafeRegistry::ReadStringAt(key, kReachedRootsValue, QString()));
}

// The same existence check as SaveLastRun applies. An unchanged text writes nothing, and an empty
// text deletes the value instead of storing it.
void TMainData::SaveReachedRoots(const TTask& task, const TReachedRoots& roots) {
    const QString key = TasksKey() + QLatin1Char('\\') + task.ID;
    TSafeRegistry reg;
    if (!reg.KeyExists(key) || !reg.OpenKey(key + QStringLiteral("\\ExtendedData"), true))
        return;
    const QString text = roots.ToText();
    if (reg.ReadString(kReachedRootsValue, QString()) == text)
        return;
    if (text.isEmpty())
        reg.DeleteValue(kReachedRootsValue);
    else
        reg.WriteString(kReachedRootsValue, text);
}

// The scan does not stop at the first match, so with duplicate IDs the last task in the list is
// returned.
TTask* TMainData::FindTask(const QString& id) const {
    TTask* found = nullptr;
    for (const auto& task : Tasks)
        if (task->ID == id)
            found = task.get();
    return found;
}

std::vector<TTask*> TMainData::FindTasksByName(const QString& name) const {
    std::vector<TTask*> found;
    for (const auto& task : Tasks)
        if (task->Name == name)
            found.push_back(task.get());
    return found;
}

QString TMainData::AllTasksName() {
    return Translate(QStringLiteral("All Tasks"), QStringLiteral("strAllTasks"));
}

// The all-tasks name matches every task, whatever its BelongToGroup.
bool TMainData::InGroup(const TTask& task, const QString& group) {
    return group == AllTasksName() || task.BelongToGroup == group;
}

int TMainData::CountRunning(const QString& group) const {
    int count = 0;
    for (const auto& task : Tasks)
        if (InGroup(*task, group) && task->IsRunning)
            ++count;
    return count;
}

int TMainData::CountTasks(const QString& group) const {
    int count = 0;
    for (const auto& task : Tasks)
        if (InGroup(*task, group))
            ++count;
    return count;
}

bool TMainData::HasIdleTask(const QString& group) const {
    for (const auto& task : Tasks)
        if (InGroup(*task, group) && !task->IsRunning)
            return true;
    return false;
}

// Every idle task with this name is asked to run, not only the first.
void TMainData::RunByName(const QString& name, bool manual) {
    if (!RunControl)
        return;
    for (TTask* task : FindTasksByName(name))
        if (!task->IsRunning)
            RunControl->RequestRun(*task, manual);
}

void TMainData::RunById(const QString& id, bool manual) {
    TTask* task = FindTask(id);
    if (RunControl && task && !task->IsRunning)
        RunControl->RequestRun(*task, manual);
}

void TMainData::RunGroup(const QString& group, bool manual) {
    if (!RunControl)
        return;
    // A run request may change the list's state (a queue, a finished run); collect first.
    std::vector<TTask*> idle;
    for (const auto& task : Tasks)
        if (InGroup(*task, group) && !task->IsRunning)
            idle.push_back(task.get());
    for (TTask* task : idle)
        RunControl->RequestRun(*task, manual);
}

void TMainData::StopGroup(const QString& group) {
    if (!RunControl)
        return;
    for (const auto& task : Tasks)
        if (InGroup(*task, group) && task->IsRunning)
            RunControl->RequestStop(*task);
}

// Only running tasks that are not suspended already are asked to suspend.
void TMainData::PauseGroup(const QString& group) {
    if (!RunControl)
        return;
    for (const auto& task : Tasks)
        if (InGroup(*task, group) && task->IsRunning && !RunControl->IsSuspended(*task))
            RunControl->SetSuspended(*task, true);
}

void TMainData::ApplyGlobalSuspend() {
    if (!RunControl)
        return;
    const bool suspend = GlobalSettings().Main.Suspend;
    for (const auto& task : Tasks)
        if (task->IsRunning)
            RunControl->ApplyGlobalSuspend(*task, suspend);
}

// A blank name, one already in the list or the all-tasks name is refused with the same message. An
// accepted name goes to the end of the list.
bool TMainData::CreateGroup(const QString& name, QString* error) {
    if (name.trimmed().isEmpty() || Groups.contains(name) || name == AllTasksName()) {
        if (error)
            *error = FormatText(
                Translate(QStringLiteral("Cannot create \"%s\": A group with the name you "
                                         "specified already exists. Specify a different group name."),
                          QStringLiteral("strMainGroupCreateErrorAlreadyExists")),
                {name});
        return false;
    }
    Groups.append(name);
    return true;
}

// An unknown old name returns false without an error text, and an unchanged name succeeds without
// touching anything. On success, the tasks of the group and the current group follow the new name.
bool TMainData::RenameGroup(const QString& oldName, const QString& newName, QString* error) {
    const qsizetype index = Groups.indexOf(oldName);
    if (index < 0)
        return false;
    if (newName == oldName)
        return true;
    if (newName.trimmed().isEmpty() || Groups.contains(newName) || newName == AllTasksName()) {
        if (error)
            *error = FormatText(
                Translate(QStringLiteral("Cannot rename \"%s\": A group with the name you "
                                         "specified already exists. Specify a different group name."),
                          QStringLiteral("strMainGroupRenameErrorAlreadyExists")),
                {oldName});
        return false;
    }
    Groups[index] = newName;
    for (const auto& task : Tasks)
        if (task->BelongToGroup == oldName)
            task->BelongToGroup = newName;
    GlobalSettings().Main.CurrentGroup = newName;
    return true;
}

// Example: in [A,B,C], deleting B makes A current, and deleting A makes the all-tasks name
// current. Tasks keep their BelongToGroup.
QString TMainData::DeleteGroup(const QString& name) {
    const qsizetype index = Groups.indexOf(name);
    if (index < 0)
        return GlobalSettings().Main.CurrentGroup;
    Groups.removeAt(index);
    const QString current = index > 0 ? Groups[index - 1] : AllTasksName();
    GlobalSettings().Main.CurrentGroup = current;
    return current;
}

// Replaces the list as given; nothing is checked.
void TMainData::ReorderGroups(const QStringList& ordered) {
    Groups = ordered;
}

// IDs are compared case-folded, as store keys are, so "Task" and "task" cannot both exist. The new
// task becomes the current project.
TTask& TMainData::AddTask(std::unique_ptr<TTask> task) {
    QSet<QString> taken;
    for (const auto& other : Tasks)
        taken.insert(KeyFold(other->ID));
    while (!IdCanNameKey(task->ID) || taken.contains(KeyFold(task->ID)))
        task->GenerateId();
    GlobalSettings().Main.CurrentProject = task->ID;
    return Tasks.Add(std::move(task));
}

// The copy is built by a round trip through a temporary key, deleted first so that it holds only
// what this save writes. The copy drops the hot key, which stays with the original.
TTask& TMainData::DuplicateTask(const TTask& task) {
    {
        TSafeRegistry reg;
        reg.DeleteKey(EditTaskKey());
    }
    task.SaveToRegistry(EditTaskKey());
    auto copy = std::make_unique<TTask>();
    copy->LoadFromRegistry(EditTaskKey());
    copy->GenerateId();
    copy->Name = FormatText(Translate(QStringLiteral("%s duplicate"), QStringLiteral("strTaskDuplicate")),
                            {task.Name});
    copy->HotKey = 0;
    TTask& added = AddTask(std::move(copy));
    RegisterHotKeys();
    return added;
}

// The key is queued for deletion rather than deleted here, so the store changes only at the next
// SaveAll.
bool TMainData::DeleteTask(TTask& task, QString* error) {
    if (task.IsRunning) {
        if (error)
            *error =
                Translate(QStringLiteral("You can't delete running Task. Please wait while Task done working "
                                         "and then try again."),
                          QStringLiteral("strMainTaskCantDeleteRunning"));
        return false;
    }
    // Its key leaves the store at the next SaveAll, unless another process deleted it already.
    if (const TStoredTask* record = Tasks.StoredOf(task); record != nullptr && !record->goneElsewhere)
        deletedKeys_.append(record->keyName);
    Tasks.Take(task);  // destroyed here
    RegisterHotKeys();
    return true;
}

void TMainData::ReleaseHotKeys() {
    if (!HotKeyService)
        return;
    for (int i = 0; i < kHotKeyTableSize; ++i)
        HotKeyService->Release(i);
}

// The table and count are emptied even without a service. Slots are numbered densely in task
// order, and a task that finds no room or fails to register is reported through Host and gets no
// slot.
void TMainData::RegisterHotKeys() {
    HotKeys.fill(THotRec{});
    HotKeyCount = 0;
    if (!HotKeyService)
        return;
    ReleaseHotKeys();
    for (const auto& task : Tasks) {
        if (task->HotKey == 0)
            continue;
        if (HotKeyCount < kHotKeyTableSize && HotKeyService->Register(HotKeyCount, task->HotKey)) {
            HotKeys[static_cast<size_t>(HotKeyCount)] = THotRec{HotKeyCount, task->ID};
            ++HotKeyCount;
        } else if (Host) {
            Host->ShowError(Translate(QStringLiteral("Hoy key registering failed!"),
                                      QStringLiteral("strTaskPropHotKeyRegFail")));
        }
    }
}

// Tests a key by registering it in the probe slot and releasing it at once; false when there is no
// service.
bool TMainData::CanRegisterHotKey(quint16 hotKey) const {
    if (!HotKeyService || !HotKeyService->Register(kHotKeyProbeNumber, hotKey))
        return false;
    HotKeyService->Release(kHotKeyProbeNumber);
    return true;
}

// Returns true when any slot with this number belongs to an existing task, even if that task was
// already running and RunById did nothing.
bool TMainData::OnHotKey(int number) {
    bool found = false;
    for (int i = 0; i < HotKeyCount; ++i) {
        const THotRec entry = HotKeys[static_cast<size_t>(i)];
        if (entry.Number != number)
            continue;
        TTask* task = FindTask(entry.ID);
        if (!task)
            continue;
        found = true;
        const bool bringToFront = task->HotKeyBringToFront;
        RunById(entry.ID, true);
        if (bringToFront && Host)
            Host->BringMainWindowToFront();
    }
    return found;
}

// Each task is checked; the loop does not stop at the first cleared flag, so every expired flag is
// reset in one call.
bool TMainData::ResetExpiredErrorFlags() {
    const TDateTime now = DateTime::Now();
    bool cleared = false;
    for (const auto& task : Tasks)
        if (task->ResetErrorFlagIfExpired(now))
            cleared = true;
    return cleared;
}

// Without a VolumeInfo service the label and serial passed on are those of a default TVolumeInfo.
void TMainData::MediaArrived(const QString& drive) {
    TVolumeInfo info;
    if (VolumeInfo)
        VolumeInfo->Read(drive, info);
    if (!MediaCheck)
        return;
    for (const auto& task : Tasks)
        MediaCheck(*task, drive, info.label, info.serial);
}

// Global settings and task data are saved inside one outer transaction, and its commit result is
// returned.
bool SaveAllSettings(TMainData& data) {
    TStoreTransaction transaction;
    SaveGlobalSettings();
    data.SaveAll();
    return transaction.Commit();
}
