#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

#include "store/SafeRegistry.h"

// A key of the settings store with its values and every key below it, detached from the store: what a
// writer stored below one key, or would store there. The store is shared by every process of the user,
// so an object kept in memory is written back by comparing what it would store now with what it stored
// when it was read (its base): only the values that differ are written, and values or keys that other
// processes changed meanwhile stay as they are.
struct TKeyTree {
    QString name;                          // the stored spelling of the key's own name
    std::vector<TRegValue> values;         // in creation order
    std::map<QString, TKeyTree> children;  // by folded name, so in listing order

    // The value of that name (compared without regard to case); nullptr when missing.
    const TRegValue* FindValue(const QString& valueName) const;
    // The key at a relative path ('\' between names); nullptr when missing.
    const TKeyTree* FindChild(const QString& relativePath) const;
    // Same names, same values in the same order, same sub-keys.
    bool operator==(const TKeyTree& other) const;
};

namespace KeyTrees {

// Same type and content (names are not compared).
bool SameData(const TRegValue& a, const TRegValue& b);

// The key at the absolute path with everything below it; false (and an empty tree) when it is missing.
bool Read(const QString& path, TKeyTree& out);
// What write() stores below path, written into a private tree in memory (TStoreScratch): the store is
// not touched. An empty tree when write() stores nothing there.
TKeyTree Render(const QString& path, const std::function<void()>& write);
// Writes tree below path: its values replace stored values of the same names, its sub-keys are
// created; nothing that tree does not hold is deleted.
void Write(const QString& path, const TKeyTree& tree);
// Writes below path what mine changes against base (base: what mine's writer stored the last time this
// process read or wrote the key; null for an object the store never held): each value of mine whose
// data differs from base's value of that name, the keys of mine that base lacks. The keys named in
// lists (paths relative to path) hold lists of items: when their items differ from base's, the stored
// items are replaced as a whole by mine's. Values and keys that mine does not hold stay as they are.
void WriteChanges(const QString& path, const TKeyTree* base, const TKeyTree& mine, const QStringList& lists);

}  // namespace KeyTrees
