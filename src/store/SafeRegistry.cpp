/*
 * Gives callers a key-and-value view of the in-memory tree held by a TStoreEngine. Each
 * TSafeRegistry binds to the engine current at construction and registers and releases itself with
 * that engine under its mutex. The current key is kept as a folded path plus a cached node pointer
 * that is trusted only while the engine's generation is unchanged. Reads copy data out of
 * TRegValue entries, and writes change them in place and then call MarkDirty. TStoreTransaction
 * calls BeginTransaction on construction and EndTransaction at most once, through Commit.
 */
#include "store/SafeRegistry.h"

#include <QtEndian>
#include <cstring>
#include <mutex>

#include "store/StoreEngine.h"

namespace {

// The pointer points into node->values, so callers use it only while they hold the mutex and
// before any push_back or erase on that vector.
const TRegValue* FindValue(const TRegNode* node, const QString& name) {
    if (!node)
        return nullptr;
    const int index = node->FindValue(name);
    return index < 0 ? nullptr : &node->values[static_cast<size_t>(index)];
}

// Only an rdBinary value of exactly 8 bytes is decoded; a 4-byte binary value or an rdInteger
// returns false and leaves out unchanged.
bool ReadDouble(const TRegNode* node, const QString& name, double& out) {
    const TRegValue* value = FindValue(node, name);
    if (!value || value->type != TRegDataType::rdBinary || value->bytes.size() != 8)
        return false;
    out = qFromLittleEndian<double>(value->bytes.constData());
    return true;
}

}  // namespace

// engine_ is fixed here, so later changes to Current() do not move this accessor to another tree.
TSafeRegistry::TSafeRegistry() : engine_(&TStoreEngine::Current()) {
    std::lock_guard lock(Engine().Mutex());
    Engine().AccessorCreated();
}

// Releases on the same engine_ that the constructor registered with, whatever engine is current
// now.
TSafeRegistry::~TSafeRegistry() {
    std::lock_guard lock(Engine().Mutex());
    Engine().AccessorReleased();
}

TRegNode* TSafeRegistry::Resolve(const QString& path, bool create) const {
    // A relative path is walked from the current key; an absolute one (or one without a current key)
    // from the top.
    TRegNode* base = path.startsWith(QLatin1Char('\\')) ? nullptr : CurrentNode();
    // A null result from Walk is returned unchanged, and callers read it as a missing key.
    return Engine().Walk(base ? base : Engine().Root(), path, create);
}

// The cache holds only while the engine's generation matches. After any change the node is looked
// up again by currentFold_, so a pointer from an older generation is never returned.
TRegNode* TSafeRegistry::CurrentNode() const {
    TStoreEngine& engine = Engine();
    if (cachedNode_ && cachedGeneration_ == engine.Generation())
        return cachedNode_;
    cachedNode_ = engine.Find(currentFold_);
    cachedGeneration_ = engine.Generation();
    return cachedNode_;
}

// On failure neither currentFold_ nor the cache is touched, so the previous current key stays.
bool TSafeRegistry::OpenKey(const QString& path, bool canCreate) {
    std::lock_guard lock(Engine().Mutex());
    TRegNode* node = Resolve(path, canCreate);
    if (!node)
        return false;
    // The folded path is stored alongside the node so that CurrentNode can find the key again
    // after the generation moves on.
    currentFold_ = node->fold;
    cachedNode_ = node;
    cachedGeneration_ = Engine().Generation();
    return true;
}

bool TSafeRegistry::OpenKeyReadOnly(const QString& path) {
    return OpenKey(path, false);
}

void TSafeRegistry::CloseKey() {
    std::lock_guard lock(Engine().Mutex());
    // An empty fold makes the next CurrentNode look up the top of the tree.
    currentFold_.clear();
    cachedNode_ = nullptr;
}

bool TSafeRegistry::KeyExists(const QString& path) const {
    std::lock_guard lock(Engine().Mutex());
    return Resolve(path, false) != nullptr;
}

QString TSafeRegistry::CurrentPath() const {
    std::lock_guard lock(Engine().Mutex());
    const TRegNode* node = CurrentNode();
    // The top's spelling is empty and gives ""; a node spelled "Software\X" gives "\Software\X".
    return node && !node->spelled.isEmpty() ? QLatin1Char('\\') + node->spelled : QString();
}

bool TSafeRegistry::HasCurrentKey() const {
    std::lock_guard lock(Engine().Mutex());
    return CurrentNode() != nullptr;
}

void TSafeRegistry::GetKeyNames(QStringList& list) const {
    std::lock_guard lock(Engine().Mutex());
    list.clear();
    const TRegNode* node = CurrentNode();
    if (!node)
        return;
    list.reserve(static_cast<qsizetype>(node->children.size()));
    // Each child's own name is listed, not the fold used as the map key, so the stored spelling
    // comes back.
    for (const auto& [fold, child] : node->children)
        list.append(child->name);
}

void TSafeRegistry::GetValueNames(QStringList& list) const {
    std::lock_guard lock(Engine().Mutex());
    list.clear();
    const TRegNode* node = CurrentNode();
    if (!node)
        return;
    list.reserve(static_cast<qsizetype>(node->values.size()));
    for (const TRegValue& value : node->values)
        list.append(value.name);
}

bool TSafeRegistry::HasSubKeys() const {
    std::lock_guard lock(Engine().Mutex());
    const TRegNode* node = CurrentNode();
    return node && !node->children.empty();
}

bool TSafeRegistry::DeleteKey(const QString& path) {
    std::lock_guard lock(Engine().Mutex());
    // create is false, so a missing path passes null to Delete, and Delete's result is returned as
    // it stands.
    TRegNode* node = Resolve(path, false);
    return Engine().Delete(node);
}

bool TSafeRegistry::DeleteValue(const QString& name) {
    std::lock_guard lock(Engine().Mutex());
    TRegNode* node = CurrentNode();
    if (!node)
        return false;
    const int index = node->FindValue(name);
    if (index < 0)
        return false;
    // Erasing shifts every later value down by one position, so the name index is rebuilt; without
    // that, FindValue would return stale positions.
    node->values.erase(node->values.begin() + index);
    node->RebuildIndex();
    Engine().MarkDirty(node);
    return true;
}

bool TSafeRegistry::ValueExists(const QString& name) const {
    std::lock_guard lock(Engine().Mutex());
    return FindValue(CurrentNode(), name) != nullptr;
}

TRegDataType TSafeRegistry::GetDataType(const QString& name) const {
    std::lock_guard lock(Engine().Mutex());
    const TRegValue* value = FindValue(CurrentNode(), name);
    return value ? value->type : TRegDataType::rdUnknown;
}

int TSafeRegistry::GetDataSize(const QString& name) const {
    std::lock_guard lock(Engine().Mutex());
    const TRegValue* value = FindValue(CurrentNode(), name);
    if (!value)
        return -1;
    // Strings are measured as UTF-8 bytes, so "Größe" gives 7. Integers always give 4, and binary
    // or unknown values give their byte count.
    switch (value->type) {
        case TRegDataType::rdString:
        case TRegDataType::rdExpandString:
            return static_cast<int>(value->text.toUtf8().size());
        case TRegDataType::rdInteger:
            return 4;
        default:
            return static_cast<int>(value->bytes.size());
    }
}

bool TSafeRegistry::ReadRawValue(const QString& name, TRegValue& value) const {
    std::lock_guard lock(Engine().Mutex());
    const TRegValue* found = FindValue(CurrentNode(), name);
    if (!found)
        return false;
    value = *found;
    return true;
}

void TSafeRegistry::WriteRawValue(const TRegValue& value) {
    std::lock_guard lock(Engine().Mutex());
    TRegNode* node = CurrentNode();
    if (!node)
        return;
    const int index = node->FindValue(value.name);
    if (index >= 0) {
        TRegValue& existing = node->values[static_cast<size_t>(index)];
        TRegValue replacement = value;
        replacement.name = existing.name;  // the first spelling of a name stays, as does its place
        // All four payload fields are compared, so a value whose type changes but whose text stays
        // the same is still written. A truly unchanged write skips MarkDirty.
        if (existing.type == replacement.type && existing.text == replacement.text &&
            existing.integer == replacement.integer && existing.bytes == replacement.bytes)
            return;  // unchanged: nothing to write
        existing = std::move(replacement);
    } else {
        // A key's first value reserves room for eight, so small keys do not reallocate on every
        // append.
        if (node->values.capacity() == 0)
            node->values.reserve(8);
        node->values.push_back(value);
        // The new value is last, so its index is size minus one.
        node->AddToIndex(static_cast<int>(node->values.size()) - 1);
    }
    Engine().MarkDirty(node);
}

bool TSafeRegistry::ReadBool(const QString& name, bool def) const {
    std::lock_guard lock(Engine().Mutex());
    const TRegValue* value = FindValue(CurrentNode(), name);
    // Only rdInteger counts; a string value "1" still gives def.
    return value && value->type == TRegDataType::rdInteger ? value->integer != 0 : def;
}

int TSafeRegistry::ReadInteger(const QString& name, int def) const {
    std::lock_guard lock(Engine().Mutex());
    const TRegValue* value = FindValue(CurrentNode(), name);
    return value && value->type == TRegDataType::rdInteger ? value->integer : def;
}

QString TSafeRegistry::ReadString(const QString& name, const QString& def) const {
    std::lock_guard lock(Engine().Mutex());
    const TRegValue* value = FindValue(CurrentNode(), name);
    if (value && (value->type == TRegDataType::rdString || value->type == TRegDataType::rdExpandString))
        return value->text;
    return def;
}

double TSafeRegistry::ReadFloat(const QString& name, double def) const {
    std::lock_guard lock(Engine().Mutex());
    double result = def;
    return ReadDouble(CurrentNode(), name, result) ? result : def;
}

double TSafeRegistry::ReadDate(const QString& name, double def) const {
    return ReadFloat(name, def);
}

double TSafeRegistry::ReadTime(const QString& name, double def) const {
    return ReadFloat(name, def);
}

int TSafeRegistry::ReadBinary(const QString& name, void* buffer, int size) const {
    std::lock_guard lock(Engine().Mutex());
    const TRegValue* value = FindValue(CurrentNode(), name);
    // A value longer than size gives 0 and leaves buffer unchanged, while a value of exactly size
    // bytes fits. An empty binary value also returns 0, just as a failure does.
    if (!value || value->type != TRegDataType::rdBinary || !buffer || size < 0 || value->bytes.size() > size)
        return 0;
    // The copy is skipped for an empty value, so no data is read from an empty array.
    if (!value->bytes.isEmpty())
        std::memcpy(buffer, value->bytes.constData(), static_cast<size_t>(value->bytes.size()));
    return static_cast<int>(value->bytes.size());
}

void TSafeRegistry::WriteBool(const QString& name, bool value) {
    WriteInteger(name, value ? 1 : 0);
}

void TSafeRegistry::WriteInteger(const QString& name, int value) {
    TRegValue raw;
    raw.name = name;
    raw.type = TRegDataType::rdInteger;
    raw.integer = value;
    WriteRawValue(raw);
}

void TSafeRegistry::WriteString(const QString& name, const QString& value) {
    TRegValue raw;
    raw.name = name;
    raw.type = TRegDataType::rdString;
    raw.text = value;
    WriteRawValue(raw);
}

void TSafeRegistry::WriteFloat(const QString& name, double value) {
    // The bytes are always little-endian, matching ReadDouble, so a stored value reads back the
    // same on any host.
    char bytes[8];
    qToLittleEndian(value, bytes);
    WriteBinary(name, bytes, 8);
}

void TSafeRegistry::WriteDate(const QString& name, double value) {
    WriteFloat(name, value);
}

void TSafeRegistry::WriteTime(const QString& name, double value) {
    WriteFloat(name, value);
}

// A negative size, or a null buffer with a positive size, is rejected. A null buffer with size 0
// writes an empty binary value.
bool TSafeRegistry::WriteBinary(const QString& name, const void* buffer, int size) {
    if (size < 0 || (size > 0 && !buffer))
        return false;
    std::lock_guard lock(Engine().Mutex());
    // Unlike WriteRawValue, which returns quietly, this reports a missing current key as false.
    if (!CurrentNode())
        return false;
    TRegValue raw;
    raw.name = name;
    raw.type = TRegDataType::rdBinary;
    raw.bytes = QByteArray(static_cast<const char*>(buffer), size);
    WriteRawValue(raw);
    return true;
}

int TSafeRegistry::ReadBinaryAt(const QString& keyPath, const QString& name, void* buffer, int size) {
    // A separate accessor is used so the caller's current key is left alone, and it is released
    // when the call returns.
    TSafeRegistry reg;
    return reg.OpenKeyReadOnly(keyPath) ? reg.ReadBinary(name, buffer, size) : 0;
}

int TSafeRegistry::ReadIntegerAt(const QString& keyPath, const QString& name, int def) {
    TSafeRegistry reg;
    return reg.OpenKeyReadOnly(keyPath) ? reg.ReadInteger(name, def) : def;
}

bool TSafeRegistry::ReadBoolAt(const QString& keyPath, const QString& name, bool def) {
    TSafeRegistry reg;
    return reg.OpenKeyReadOnly(keyPath) ? reg.ReadBool(name, def) : def;
}

QString TSafeRegistry::ReadStringAt(const QString& keyPath, const QString& name, const QString& def) {
    TSafeRegistry reg;
    return reg.OpenKeyReadOnly(keyPath) ? reg.ReadString(name, def) : def;
}

// BeginTransaction runs under the mutex, so no other locked accessor call can interleave with it.
TStoreTransaction::TStoreTransaction() : engine_(&TStoreEngine::Current()) {
    std::lock_guard lock(engine_->Mutex());
    engine_->BeginTransaction();
}

TStoreTransaction::~TStoreTransaction() {
    // Commit sets open_ to false, so after an explicit Commit this call only reports Persistent()
    // and does not end the transaction a second time.
    Commit();
}

bool TStoreTransaction::Commit() {
    std::lock_guard lock(engine_->Mutex());
    // A second Commit does not call EndTransaction again; it only reports whether the store has a
    // file.
    if (!open_)
        return engine_->Persistent();
    open_ = false;
    return engine_->EndTransaction();
}
