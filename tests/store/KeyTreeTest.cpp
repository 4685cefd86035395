// Detached key trees: what a writer would store, and writing back only what changed against a base.
#include <gtest/gtest.h>

#include "fixtures/TempHome.h"
#include "store/KeyTree.h"
#include "store/SafeRegistry.h"

namespace {

class KeyTree : public TarnovexTest {};

const QString kObject = QStringLiteral("\\Object");

// The writer of a small object: two values, a group key and a list of items.
struct TObject {
    QString name = QStringLiteral("first");
    int size = 1;
    QString option = QStringLiteral("on");
    QStringList items{QStringLiteral("a"), QStringLiteral("b")};

    void Save(const QString& path) const {
        TSafeRegistry reg;
        reg.OpenKey(path, true);
        reg.WriteString(QStringLiteral("Name"), name);
        reg.WriteInteger(QStringLiteral("Size"), size);
        reg.OpenKey(path + QStringLiteral("\\Group"), true);
        reg.WriteString(QStringLiteral("Option"), option);
        reg.OpenKey(path + QStringLiteral("\\List"), true);
        QStringList old;
        reg.GetKeyNames(old);
        for (const QString& item : old)
            reg.DeleteKey(path + QStringLiteral("\\List\\") + item);
        for (int i = 0; i < items.size(); ++i) {
            reg.OpenKey(path + QStringLiteral("\\List\\%1").arg(i + 1), true);
            reg.WriteString(QStringLiteral("Item"), items[i]);
        }
    }
    TKeyTree Render() const {
        return KeyTrees::Render(kObject, [this] { Save(kObject); });
    }
};

QString Stored(const QString& key, const QString& name) {
    return TSafeRegistry::ReadStringAt(kObject + key, name, QStringLiteral("(none)"));
}

QStringList StoredItems() {
    QStringList items;
    TSafeRegistry reg;
    QStringList names;
    if (reg.OpenKeyReadOnly(kObject + QStringLiteral("\\List")))
        reg.GetKeyNames(names);
    for (const QString& name : names)
        items.append(Stored(QStringLiteral("\\List\\") + name, QStringLiteral("Item")));
    return items;
}

}  // namespace

// Another writer changed the stored object since this process read it (its base); this process writes
// back only what it changed itself.
TEST_F(KeyTree, WriteChangesWritesOnlyWhatDiffersFromTheBaseAndReplacesAChangedListWhole) {
    TObject object;
    object.Save(kObject);
    TKeyTree base;
    ASSERT_TRUE(KeyTrees::Read(kObject, base));
    {
        // The other writer: a new name, a changed list item, and a value this writer knows nothing of.
        TSafeRegistry reg;
        reg.OpenKey(kObject, true);
        reg.WriteString(QStringLiteral("Name"), QStringLiteral("theirs"));
        reg.WriteString(QStringLiteral("RunState"), QStringLiteral("kept"));
        reg.OpenKey(kObject + QStringLiteral("\\List\\1"), true);
        reg.WriteString(QStringLiteral("Item"), QStringLiteral("their a"));
    }
    object.size = 2;
    object.option = QStringLiteral("off");
    KeyTrees::WriteChanges(kObject, &base, object.Render(), {QStringLiteral("List")});
    EXPECT_EQ(Stored({}, QStringLiteral("Name")), QStringLiteral("theirs"));
    EXPECT_EQ(TSafeRegistry::ReadIntegerAt(kObject, QStringLiteral("Size"), 0), 2);
    EXPECT_EQ(Stored(QStringLiteral("\\Group"), QStringLiteral("Option")), QStringLiteral("off"));
    EXPECT_EQ(Stored({}, QStringLiteral("RunState")), QStringLiteral("kept"));
    EXPECT_EQ(StoredItems(), (QStringList{"their a", "b"}));  // this process left the list alone

    // Now this process changes the list: its items replace the stored ones as a whole.
    ASSERT_TRUE(KeyTrees::Read(kObject, base));
    object.items = QStringList{QStringLiteral("x")};
    KeyTrees::WriteChanges(kObject, &base, object.Render(), {QStringLiteral("List")});
    EXPECT_EQ(StoredItems(), QStringList{"x"});
    EXPECT_EQ(Stored({}, QStringLiteral("RunState")), QStringLiteral("kept"));

    // Without a base everything is written; nothing is deleted.
    TSafeRegistry().DeleteKey(kObject + QStringLiteral("\\Group"));
    KeyTrees::WriteChanges(kObject, nullptr, object.Render(), {QStringLiteral("List")});
    EXPECT_EQ(Stored(QStringLiteral("\\Group"), QStringLiteral("Option")), QStringLiteral("off"));
    EXPECT_EQ(Stored({}, QStringLiteral("Name")), QStringLiteral("first"));
    EXPECT_EQ(Stored({}, QStringLiteral("RunState")), QStringLiteral("kept"));
}
