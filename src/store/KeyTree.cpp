/*
 * Compares, reads and writes copies of settings-store keys held apart from the store. Read copies
 * a stored key and its subtree under the engine's mutex. Render runs a writer against a scratch
 * store and reads back what it produced. Write and WriteChanges put a tree back inside one store
 * transaction; WriteChanges walks mine and base side by side, so only values whose data differs
 * are written and list keys are replaced whole. Children are matched by folded name, both in the
 * tree and against the store.
 */
#include "store/KeyTree.h"

#include <mutex>
#include <utility>

#include "store/StoreEngine.h"

const TRegValue* TKeyTree::FindValue(const QString& valueName) const {
    const TNoCaseKey key{valueName};
    for (const TRegValue& value : values)
        if (TNoCaseKey{value.name} == key)
            return &value;
    return nullptr;
}

const TKeyTree* TKeyTree::FindChild(const QString& relativePath) const {
    const TKeyTree* tree = this;
    // Empty parts are skipped, so "A\\B", "\A\B" and "A\\\B" reach the same key, and an empty path
    // gives this tree itself; each part is folded to match the children's keys.
    for (const QString& part : relativePath.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        const auto it = tree->children.find(TStoreEngine::Fold(part));
        if (it == tree->children.end())
            return nullptr;
        tree = &it->second;
    }
    return tree;
}

bool TKeyTree::operator==(const TKeyTree& other) const {
    // Names and value names are compared exactly, with case; children go through std::map
    // equality, which calls this operator on every sub-tree, so the whole depth is compared.
    if (name != other.name || values.size() != other.values.size() || children != other.children)
        return false;
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i].name != other.values[i].name || !KeyTrees::SameData(values[i], other.values[i]))
            return false;
    return true;
}

namespace {

bool IsList(const QString& relativePath, const QStringList& lists) {
    for (const QString& list : lists)
        if (list.compare(relativePath, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The values of mine that base does not hold with the same data; the key itself when base lacks it.
void WriteValues(TSafeRegistry& reg, const QString& keyPath, const TKeyTree* base, const TKeyTree& mine) {
    // A key base lacks is opened with true at once, so it is written even when it has no values. A
    // key base holds is opened only at its first differing value, so an unchanged key is never
    // touched. When opening fails, this key's remaining values are dropped.
    bool opened = base == nullptr && reg.OpenKey(keyPath, true);
    for (const TRegValue& value : mine.values) {
        const TRegValue* before = base ? base->FindValue(value.name) : nullptr;
        if (before && KeyTrees::SameData(*before, value))
            continue;
        if (!opened && !(opened = reg.OpenKey(keyPath, true)))
            return;
        reg.WriteRawValue(value);
    }
}

void WriteChangesBelow(TSafeRegistry& reg, const QString& keyPath, const QString& relativePath,
                       const TKeyTree* base, const TKeyTree& mine, const QStringList& lists) {
    WriteValues(reg, keyPath, base, mine);
    for (const auto& [fold, child] : mine.children) {
        const QString childPath = keyPath + QLatin1Char('\\') + child.name;
        const QString childRelative =
            relativePath.isEmpty() ? child.name : relativePath + QLatin1Char('\\') + child.name;
        // childBase stays null when base is null or lacks the child, so that child's whole
        // sub-tree is written as new.
        const TKeyTree* childBase = nullptr;
        if (base) {
            const auto it = base->children.find(fold);
            if (it != base->children.end())
                childBase = &it->second;
        }
        if (!IsList(childRelative, lists)) {
            WriteChangesBelow(reg, childPath, childRelative, childBase, child, lists);
            continue;
        }
        WriteValues(reg, childPath, childBase, child);
        if (childBase && childBase->children == child.children)
            continue;  // this process left the list as it was: whatever is stored now stays
        // Every stored item key is deleted, including items another process added, and then mine's
        // items are written whole. Example: base items A,B, mine A,C, stored A,B,D: the list ends
        // as A,C.
        if (!reg.OpenKey(childPath, true))
            continue;
        QStringList stored;
        reg.GetKeyNames(stored);
        for (const QString& item : stored)
            reg.DeleteKey(childPath + QLatin1Char('\\') + item);
        for (const auto& [itemFold, item] : child.children)
            KeyTrees::Write(childPath + QLatin1Char('\\') + item.name, item);
    }
}

}  // namespace

namespace KeyTrees {

bool SameData(const TRegValue& a, const TRegValue& b) {
    if (a.type != b.type)
        return false;
    switch (a.type) {
        case TRegDataType::rdString:
        case TRegDataType::rdExpandString:
            return a.text == b.text;
        case TRegDataType::rdInteger:
            return a.integer == b.integer;
        default:
            return a.bytes == b.bytes;
    }
}

bool Read(const QString& path, TKeyTree& out) {
    out = TKeyTree{};
    const TSafeRegistry reg;  // takes in what other processes committed meanwhile
    TStoreEngine& engine = TStoreEngine::Current();
    std::lock_guard lock(engine.Mutex());
    const TRegNode* node = engine.Walk(engine.Root(), path, false);
    if (!node)
        return false;
    // Without recursion: a damaged store may nest keys deeply.
    std::vector<std::pair<const TRegNode*, TKeyTree*>> pending{{node, &out}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        to->name = from->name;
        to->values = from->values;
        // The child entry is inserted before it is filled; std::map nodes never move on insertion,
        // so the pointers kept in pending stay valid.
        for (const auto& [fold, child] : from->children)
            pending.emplace_back(child.get(), &to->children[fold]);
    }
    return true;
}

TKeyTree Render(const QString& path, const std::function<void()>& write) {
    // The scratch lives to the end of the function, so both write() and the Read after it see the
    // private tree; Read's result is ignored, so an empty tree comes back when nothing was stored
    // below path.
    const TStoreScratch scratch;
    write();
    TKeyTree tree;
    Read(path, tree);
    return tree;
}

void Write(const QString& path, const TKeyTree& tree) {
    const TStoreTransaction transaction;
    TSafeRegistry reg;
    std::vector<std::pair<QString, const TKeyTree*>> pending{{path, &tree}};
    while (!pending.empty()) {
        const auto [keyPath, key] = pending.back();
        pending.pop_back();
        // A key that cannot be opened is skipped with its whole subtree, since its children are
        // never pushed.
        if (!reg.OpenKey(keyPath, true))
            continue;
        for (const TRegValue& value : key->values)
            reg.WriteRawValue(value);
        for (const auto& [fold, child] : key->children)
            pending.emplace_back(keyPath + QLatin1Char('\\') + child.name, &child);
    }
}

void WriteChanges(const QString& path, const TKeyTree* base, const TKeyTree& mine, const QStringList& lists) {
    const TStoreTransaction transaction;
    TSafeRegistry reg;
    WriteChangesBelow(reg, path, QString(), base, mine, lists);
}

}  // namespace KeyTrees
