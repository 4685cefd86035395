#include "store/StoreEngine.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "store/SettingsStore.h"

namespace {

// First two bytes of every values blob; DeserializeValues reads nothing from a blob whose first
// bytes differ, so that key loads with no values.
constexpr char kFormatTag = 'T';
constexpr char kFormatVersion = 1;

// Builds the whole line first and writes it with one fwrite, encoded as UTF-8.
void Warn(const QString& text) {
    const QByteArray bytes = (QStringLiteral("tarnovex: warning: ") + text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

// Always little-endian, whatever the host's byte order, so a blob reads the same on any machine.
void PutU32(std::string& out, quint32 value) {
    char buffer[4];
    qToLittleEndian(value, buffer);
    out.append(buffer, 4);
}

// Appends the length-prefixed UTF-8 form of text; plain ASCII, nearly every name and text, is copied
// directly.
void PutText(std::string& out, const QString& text) {
    // Where the length prefix starts, so that the ASCII attempt can be undone. Example: "Ab" gives
    // prefix 2 then 'A','b'; "Äb" stops at 'Ä', cuts back to start and writes prefix 3 (the UTF-8
    // byte count) and those 3 bytes.
    const size_t start = out.size();
    // Counts UTF-16 units, which equals the UTF-8 byte count only while every unit is ASCII; the
    // loop checks exactly that.
    PutU32(out, static_cast<quint32>(text.size()));
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (units[i] >= 0x80) {
            out.resize(start);
            const QByteArray utf8 = text.toUtf8();
            PutU32(out, static_cast<quint32>(utf8.size()));
            out.append(utf8.constData(), static_cast<size_t>(utf8.size()));
            return;
        }
        out.push_back(static_cast<char>(units[i]));
    }
}

// Reads only when four bytes remain after pos; on failure neither pos nor value changes.
bool TakeU32(const QByteArray& data, qsizetype& pos, quint32& value) {
    if (data.size() - pos < 4)
        return false;
    value = qFromLittleEndian<quint32>(data.constData() + pos);
    pos += 4;
    return true;
}

// Leading, trailing or doubled separators yield no empty components.
QStringList SplitSpelled(const QString& spelled) {
    return spelled.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// Creates folder and its missing parents, each one only for the user: the store holds passwords.
bool MakePrivateFolder(const QString& folder) {
    // Recurses upwards until an existing folder is reached; the parent != folder test ends the
    // climb at the filesystem root, whose parent is itself.
    if (QFileInfo(folder).isDir())
        return true;
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder && !MakePrivateFolder(parent))
        return false;
    // When mkdir fails, the folder still counts as made if it exists by now, for instance because
    // another process created it in between.
    return ::mkdir(EncodeFileName(folder).constData(), 0700) == 0 || QFileInfo(folder).isDir();
}

// Moves a damaged database (and its WAL companions) aside so that a fresh store can start.
QString MoveAside(const QString& path) {
    // The stamp has second resolution; the loop below appends -2, -3 ... when a target with that
    // stamp already exists.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    QFile::rename(path, target);
    // The companions keep the new target's name, so no leftover journal stays next to the path
    // where the fresh store is created.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString companion = path + QLatin1String(suffix);
        if (QFileInfo::exists(companion))
            QFile::rename(companion, target + QLatin1String(suffix));
    }
    return target;
}

}  // namespace

namespace {

// Only A–Z fold in the ASCII range; other units go through Qt's case folding one UTF-16 unit at a
// time.
inline char16_t FoldUnit(char16_t u) {
    if (u < 0x80)
        return (u >= 'A' && u <= 'Z') ? static_cast<char16_t>(u + 32) : u;
    return QChar(u).toCaseFolded().unicode();
}

}  // namespace

// Lengths must match first; equal units skip folding, so "Enabled" against "ENABLED" folds only
// the six differing units.
bool TNoCaseKey::operator==(const TNoCaseKey& other) const {
    if (name.size() != other.name.size())
        return false;
    const QChar* a = name.constData();
    const QChar* b = other.name.constData();
    for (qsizetype i = 0; i < name.size(); ++i)
        if (a[i] != b[i] && FoldUnit(a[i].unicode()) != FoldUnit(b[i].unicode()))
            return false;
    return true;
}

// Folds every unit exactly as operator== does, so keys that compare equal also hash equal.
size_t qHash(const TNoCaseKey& key, size_t seed) noexcept {
    size_t hash = seed ^ 0x9E3779B97F4A7C15ull;
    for (const QChar c : key.name)
        hash = (hash ^ FoldUnit(c.unicode())) * 0x100000001B3ull;
    return hash;
}

// Returns the index of the first value with the name, or -1. Above kLinearValues values the hash
// index answers, below it a linear scan does.
int TRegNode::FindValue(const QString& name) const {
    if (values.size() > kLinearValues)
        return valueIndex.value(TNoCaseKey{name}, -1);
    // A handful of values: comparing names beats hashing them.
    const TNoCaseKey key{name};
    for (size_t i = 0; i < values.size(); ++i)
        if (TNoCaseKey{values[i].name} == key)
            return static_cast<int>(i);
    return -1;
}

// Call after a value was appended at index. The single insert is enough only when the index
// already holds every earlier value; otherwise, e.g. when the 25th value (index 24) meets an index
// still empty, the whole index is built.
void TRegNode::AddToIndex(int index) {
    if (values.size() > kLinearValues && valueIndex.size() == index)
        valueIndex.insert(TNoCaseKey{values[static_cast<size_t>(index)].name}, index);
    else
        RebuildIndex();
}

// Below the threshold the index stays empty, because FindValue does not consult it there.
void TRegNode::RebuildIndex() {
    valueIndex.clear();
    if (values.size() <= kLinearValues)
        return;
    valueIndex.reserve(static_cast<qsizetype>(values.size()));
    // Backwards, so that of two values with the same name (only a damaged row can hold them) the first
    // one is found, as the linear search does.
    for (int i = static_cast<int>(values.size()) - 1; i >= 0; --i)
        valueIndex.insert(TNoCaseKey{values[static_cast<size_t>(i)].name}, i);
}

// With any non-ASCII unit the whole name is folded by Qt; otherwise only A–Z are lowered. Example:
// "Apps" becomes "apps", while "apps" is returned as it came.
QString TStoreEngine::Fold(const QString& name) {
    bool hasUpper = false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= 0x80)
            return name.toCaseFolded();
        if (u >= 'A' && u <= 'Z')
            hasUpper = true;
    }
    if (!hasUpper)
        return name;  // shared, no copy
    QString folded = name;
    for (QChar& c : folded)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(static_cast<char16_t>(c.unicode() + 32));
    return folded;
}

namespace {

// The engine of the innermost TStoreScratch alive on this thread; null means the process store.
thread_local TStoreEngine* scratchEngine = nullptr;

// Reads errno, so it must be called right after the failing call, before anything else can change
// it.
QString SystemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

// A function-local static: built on first use, once, even when several threads arrive together; it
// is backed by a file.
TStoreEngine& TStoreEngine::Instance() {
    static TStoreEngine engine(false);
    return engine;
}

TStoreEngine& TStoreEngine::Current() {
    return scratchEngine != nullptr ? *scratchEngine : Instance();
}

// A scratch starts as open_, so EnsureOpen never opens a file for it; the process engine starts
// closed and opens the default path on first access.
TStoreEngine::TStoreEngine(bool memoryOnly) : memoryOnly_(memoryOnly), open_(memoryOnly) {
    ResetTree();
}

// Keeps the previous pointer so that nested scratches restore the outer one when they end; each
// must end on the thread that made it, in reverse order.
TStoreScratch::TStoreScratch() : engine_(new TStoreEngine(true)), previous_(scratchEngine) {
    scratchEngine = engine_.get();
}

TStoreScratch::~TStoreScratch() {
    scratchEngine = previous_;
}

// Destroys every node; the generation moves on here and in Delete, the two places where nodes
// disappear.
void TStoreEngine::ResetTree() {
    byFold_.clear();
    root_ = std::make_unique<TRegNode>();
    ++generation_;
}

bool TStoreEngine::Exec(const char* sql) {
    return db_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Nulls db_ so that Persistent, Exec and Flush see that no file is attached.
void TStoreEngine::CloseDb() {
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
}

void TStoreEngine::EnsureOpen() {
    if (!open_ && !memoryOnly_)
        Open(QString());
}

// The mutex is recursive because Close, called next, locks it again; Close also writes what the
// previous store still had pending.
bool TStoreEngine::Open(const QString& requested) {
    std::lock_guard lock(mutex_);
    Close();
    const QString path = requested.isEmpty() ? Paths::SettingsDatabasePath() : requested;
    path_ = path;
    // Set even when opening fails: the memory-only tree is then the store, and EnsureOpen does not
    // retry on every access.
    open_ = true;
    openProblem_.clear();
    writeProblem_.clear();
    changesByOthers_ = 0;
    bool corrupt = false;
    QString reason;
    if (OpenFile(path, corrupt, reason))
        return true;
    // Only a damaged file is moved aside, and only once; a locked or unreachable file is left
    // where it is.
    if (corrupt) {
        // The connection is closed before the file is renamed.
        CloseDb();
        const QString aside = MoveAside(path);
        Warn(QStringLiteral(
                 "the settings store %1 is damaged; it was moved to %2 and a fresh store was started")
                 .arg(path, aside));
        // Drops whatever part of the damaged file's tree had been loaded.
        ResetTree();
        if (OpenFile(path, corrupt, reason))
            return true;
    }
    // Ends in memory-only mode: db_ is null, so Persistent is false and every Flush discards
    // pending changes and returns false.
    CloseDb();
    ResetTree();
    openProblem_ = QStringLiteral("the settings store %1 cannot be opened (%2)").arg(path, reason);
    Warn(openProblem_ + QStringLiteral("; settings are kept in memory for this session only"));
    return false;
}

bool TStoreEngine::OpenFile(const QString& path, bool& corrupt, QString& reason) {
    corrupt = false;
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    // The folder must exist before the file can be created in it.
    if (!MakePrivateFolder(folder)) {
        reason = QStringLiteral("its folder cannot be created: %1").arg(SystemError());
        return false;
    }
    const QByteArray file = EncodeFileName(path);
    // The file holds passwords: create it private before SQLite opens it, and keep it private.
    const int fd = ::open(file.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        reason = SystemError();
        return false;
    }
    ::fchmod(fd, 0600);
    ::close(fd);

    // FULLMUTEX serialises use of this connection across threads.
    if (sqlite3_open_v2(file.constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed sqlite3_open_v2 still leaves a handle with an error message unless memory ran
        // out; Open closes that handle afterwards.
        reason = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
        return false;
    }
    // Waits up to 5000 ms for another process's lock before a statement fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    // Reduces an extended code to its primary code (e.g. an I/O read error becomes plain I/O
    // error). Only "not a database" and "corrupt" set corrupt, which makes Open move the file
    // aside.
    auto failed = [&](int code) {
        const int primary = code & 0xFF;
        corrupt = primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
        // Another process holding the file locked is the usual cause of anything else.
        reason = primary == SQLITE_BUSY || primary == SQLITE_LOCKED
                     ? QStringLiteral("another process holds it locked")
                     : QString::fromUtf8(sqlite3_errstr(code));
        return false;
    };
    int rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return failed(rc);
    rc = sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return failed(rc);
    rc = sqlite3_exec(
        db_, "CREATE TABLE IF NOT EXISTS keys (path TEXT PRIMARY KEY, spelled TEXT NOT NULL, data BLOB)",
        nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return failed(rc);

    // quick_check returns a single row "ok" for a healthy file; any other first row means damage.
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr);
    if (rc != SQLITE_OK)
        return failed(rc);
    rc = sqlite3_step(check);
    const bool healthy =
        rc == SQLITE_ROW && QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
    sqlite3_finalize(check);
    // An error while stepping, such as a lock, goes through failed and is not taken as damage.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return failed(rc);
    // A file whose rows cannot all be read is treated as damaged as well.
    if (!healthy || !LoadTree()) {
        corrupt = true;
        reason = QStringLiteral("the file is damaged");
        return false;
    }
    // The companions SQLite creates take the database's permissions; make sure of it.
    for (const char* suffix : {"-wal", "-shm"})
        ::chmod(QByteArray(file + suffix).constData(), 0600);
    return true;
}

// Rebuilds the tree, stored_ and the noted data version from every row, and leaves nothing
// pending.
bool TStoreEngine::LoadTree() {
    ResetTree();
    sqlite3_stmt* statement = nullptr;
    stored_.clear();
    storedExact_ = true;
    if (sqlite3_prepare_v2(db_, "SELECT path, spelled, data FROM keys", -1, &statement, nullptr) != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const QString path =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                              sqlite3_column_bytes(statement, 0));
        TStoredRow row;
        row.spelled = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                                 sqlite3_column_bytes(statement, 1));
        const void* blob = sqlite3_column_blob(statement, 2);
        const int blobBytes = sqlite3_column_bytes(statement, 2);
        if (blob && blobBytes > 0)
            row.data = QByteArray(static_cast<const char*>(blob), blobBytes);
        const QString spelled = QString::fromUtf8(row.spelled);
        // Rows usually come after their parent's row: look the parent up directly instead of walking
        // from the top for every row.
        TRegNode* node = nullptr;
        const qsizetype cut = spelled.lastIndexOf(QLatin1Char('\\'));
        // Only a spelling with a separator inside, neither first nor last, has a parent whose path
        // can be cut off directly.
        if (cut > 0 && cut + 1 < spelled.size()) {
            if (TRegNode* parent = byFold_.value(Fold(spelled.left(cut)), nullptr))
                node = Child(parent, spelled.mid(cut + 1), true);
        }
        // Creates the missing levels from the top; a parent row read later finds its node already
        // there.
        if (!node)
            node = Create(SplitSpelled(spelled));
        // The node may already hold values when two rows fold to the same key.
        node->values.clear();
        DeserializeValues(row.data, node->values);
        node->RebuildIndex();
        // A row whose path does not match its spelling is not the row of the key it was read into:
        // flushes then write every key and remove whole ranges, as if another process had written.
        if (path != node->fold)
            storedExact_ = false;
        stored_.insert(path, std::move(row));
    }
    sqlite3_finalize(statement);
    // Child marked every node it created dirty, but those nodes match what the file holds.
    dirty_.clear();
    deleted_.clear();
    dataVersion_ = DataVersion();
    // True only when every row was read.
    return rc == SQLITE_DONE;
}

// data_version changes when another connection commits to the file; 0 when no file is attached.
qint64 TStoreEngine::DataVersion() {
    if (!db_)
        return 0;
    sqlite3_stmt* statement = nullptr;
    qint64 version = 0;
    if (sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return version;
}

// Pending changes of this process would be lost by a reload, so it is skipped; Flush notices the
// other commits instead.
void TStoreEngine::RefreshIfChangedElsewhere() {
    if (!db_ || !dirty_.isEmpty() || !deleted_.empty())
        return;
    if (DataVersion() != dataVersion_) {
        LoadTree();
        ++changesByOthers_;
    }
}

// Reloading destroys every node, so it happens only while no accessor is counted and no
// transaction is open.
quint64 TStoreEngine::TakeInChangesByOthers() {
    std::lock_guard lock(mutex_);
    EnsureOpen();
    if (accessors_ == 0 && transactionDepth_ == 0)
        RefreshIfChangedElsewhere();
    return changesByOthers_;
}

void TStoreEngine::Close() {
    std::lock_guard lock(mutex_);
    if (!open_)
        return;
    // Closing ends every transaction: what it changed is written now rather than lost with the tree.
    transactionDepth_ = 0;
    Flush();
    // An SQL transaction still open after the flush is rolled back before the connection closes.
    if (inSqlTransaction_) {
        Exec("ROLLBACK");
        inSqlTransaction_ = false;
    }
    CloseDb();
    ResetTree();
    dirty_.clear();
    deleted_.clear();
    stored_.clear();
    // The next access opens the default path again.
    open_ = false;
    path_.clear();
}

TRegNode* TStoreEngine::Find(const QString& foldedPath) {
    if (foldedPath.isEmpty())
        return root_.get();
    return byFold_.value(foldedPath, nullptr);
}

// lower_bound serves both the look-up and, when the key is missing, the insert position. Example:
// parent spelled "Apps", name "Main" gives fold "apps\main" and spelled "Apps\Main".
TRegNode* TStoreEngine::Child(TRegNode* node, const QString& name, bool create) {
    QString fold = Fold(name);
    const auto it = node->children.lower_bound(fold);
    if (it != node->children.end() && it->first == fold)
        return it->second.get();
    if (!create)
        return nullptr;
    auto child = std::make_unique<TRegNode>();
    child->name = name;
    child->parent = node;
    child->fold = node->fold.isEmpty() ? fold : node->fold + QLatin1Char('\\') + fold;
    child->spelled = node->spelled.isEmpty() ? name : node->spelled + QLatin1Char('\\') + name;
    TRegNode* raw = child.get();
    byFold_.insert(raw->fold, raw);
    // A new key is written at the next flush even if it never gets a value.
    dirty_.insert(raw->fold);
    // fold was already used for the child's own path, so it can be moved into the map here.
    node->children.emplace_hint(it, std::move(fold), std::move(child));
    return raw;
}

TRegNode* TStoreEngine::Create(const QStringList& components) {
    TRegNode* node = root_.get();
    for (const QString& part : components)
        node = Child(node, part, true);
    return node;
}

// Example of the fast path: from "apps" with path "Main\Sub" one look-up of "apps\main\sub" is
// made. A miss without create means the key is missing; with create the loop below makes each
// missing level.
TRegNode* TStoreEngine::Walk(TRegNode* from, const QString& path, bool create) {
    // Most paths name a key that exists, written without doubled separators: one look-up by the folded
    // path finds it without walking the levels.
    QStringView rest(path);
    while (rest.startsWith(QLatin1Char('\\')))
        rest = rest.mid(1);
    if (rest.isEmpty())
        return from;
    if (!rest.endsWith(QLatin1Char('\\')) && !rest.contains(QLatin1String("\\\\"))) {
        const QString fold = Fold(rest.toString());
        const auto hit =
            byFold_.constFind(from->fold.isEmpty() ? fold : from->fold + QLatin1Char('\\') + fold);
        if (hit != byFold_.cend())
            return hit.value();
        if (!create)
            return nullptr;
    }
    TRegNode* node = from;
    const qsizetype size = path.size();
    qsizetype start = 0;
    while (node && start < size) {
        qsizetype end = path.indexOf(QLatin1Char('\\'), start);
        if (end < 0)
            end = size;
        // Empty components, including those of leading separators, are skipped.
        if (end > start)
            node = Child(node, path.mid(start, end - start), create);
        start = end + 1;
    }
    return node;
}

// The top and null cannot be deleted; afterwards node and every pointer into its subtree are
// invalid.
bool TStoreEngine::Delete(TRegNode* node) {
    if (!node || !node->parent)
        return false;
    // Rows below the key go at the next flush; dirty marks inside the subtree need no clean-up, because
    // a flush writes only keys that still exist (a key created again is written with its new content).
    TDeletion deletion{node->fold, !node->children.empty(), {}};
    // Folded paths are collected before the erase below, which destroys the whole subtree.
    std::vector<const TRegNode*> pending{node};
    while (!pending.empty()) {
        const TRegNode* current = pending.back();
        pending.pop_back();
        deletion.folds.push_back(current->fold);
        byFold_.remove(current->fold);
        for (const auto& [fold, child] : current->children)
            pending.push_back(child.get());
    }
    deleted_.push_back(std::move(deletion));
    // Fold of the stored name gives back the key under which Child inserted the node.
    node->parent->children.erase(Fold(node->name));
    ++generation_;
    return true;
}

// Call after changing a key's values; its row is written at the next flush.
void TStoreEngine::MarkDirty(TRegNode* node) {
    dirty_.insert(node->fold);
}

void TStoreEngine::AccessorCreated() {
    EnsureOpen();
    // Only the first accessor outside a transaction takes in other processes' commits; later ones
    // share the tree already loaded.
    if (accessors_++ == 0 && transactionDepth_ == 0)
        RefreshIfChangedElsewhere();
}

void TStoreEngine::AccessorReleased() {
    // An extra release does not push the count below zero.
    if (accessors_ > 0)
        --accessors_;
    if (accessors_ == 0 && transactionDepth_ == 0)
        Flush();
}

void TStoreEngine::BeginTransaction() {
    EnsureOpen();
    // Only the outermost transaction begins SQL work; the depth is counted even without a file.
    if (transactionDepth_++ > 0 || !db_)
        return;
    // Holding the write lock from the start makes a read-change-write sequence atomic against the other
    // process; the cache is refreshed under the lock.
    inSqlTransaction_ = Exec("BEGIN IMMEDIATE");
    RefreshIfChangedElsewhere();
}

// An end without a begin still flushes. An inner end returns true while a file or scratch tree can
// still take the changes.
bool TStoreEngine::EndTransaction() {
    if (transactionDepth_ == 0)
        return Flush();
    if (--transactionDepth_ == 0)
        return Flush();
    return db_ != nullptr || memoryOnly_;
}

bool TStoreEngine::Flush() {
    if (!db_) {
        // A scratch tree keeps its changes; a store without its file cannot keep them past the session.
        dirty_.clear();
        deleted_.clear();
        return memoryOnly_;
    }
    if (dirty_.isEmpty() && deleted_.empty()) {
        // Nothing to write, but the SQL transaction of an outermost transaction that just ended
        // must still be committed to release the lock.
        if (inSqlTransaction_ && transactionDepth_ == 0) {
            Exec("COMMIT");
            inSqlTransaction_ = false;
        }
        return true;
    }
    if (transactionDepth_ > 0)
        return true;  // the outermost transaction writes everything at its end
    if (!inSqlTransaction_)
        inSqlTransaction_ = Exec("BEGIN IMMEDIATE");
    bool ok = inSqlTransaction_;
    // Under the write lock: did another process commit since the tree was loaded? Then the tree is
    // reloaded after this commit, which holds both its rows and ours; noting only the new data version
    // would hide the other process's changes from this one for good.
    const bool othersWrote = ok && DataVersion() != dataVersion_;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* removeRow = nullptr;
    sqlite3_stmt* upsert = nullptr;
    // '\' is followed directly by ']' in byte order, so the range holds every path that starts
    // with the key's path and '\'. Example: "apps" removes "apps" and "apps\main" but not "appsx".
    ok = ok && sqlite3_prepare_v2(
                   db_, "DELETE FROM keys WHERE path = ?1 OR (path > ?1 || '\\' AND path < ?1 || ']')", -1,
                   &remove, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO keys(path, spelled, data) VALUES(?1, ?2, ?3)",
                                  -1, &upsert, nullptr) == SQLITE_OK;
    ok = ok &&
         sqlite3_prepare_v2(db_, "DELETE FROM keys WHERE path = ?1", -1, &removeRow, nullptr) == SQLITE_OK;
    // What reaches stored_ once the commit succeeded.
    std::vector<QString> removedRows;
    std::vector<std::pair<QString, TStoredRow>> writtenRows;
    // The fold is recorded even if the step failed; stored_ changes only after a successful
    // commit.
    auto removeExactly = [&](const QString& fold) {
        const QByteArray key = fold.toUtf8();
        sqlite3_bind_text(removeRow, 1, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(removeRow) == SQLITE_DONE;
        sqlite3_reset(removeRow);
        removedRows.push_back(fold);
    };
    for (const TDeletion& deletion : deleted_) {
        if (!ok)
            break;
        // stored_ matches the file, so only rows it knows for keys that are gone now need
        // removing.
        if (!othersWrote && storedExact_) {
            // Keys created again since are written below if their content changed; only rows of keys
            // that are gone are removed.
            for (const QString& fold : deletion.folds)
                if (ok && stored_.contains(fold) && !Find(fold))
                    removeExactly(fold);
            continue;
        }
        // The file may hold rows this process never saw: remove the whole range.
        const QByteArray key = deletion.fold.toUtf8();
        sqlite3_bind_text(remove, 1, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(remove) == SQLITE_DONE;
        sqlite3_reset(remove);
    }
    for (const QString& fold : std::as_const(dirty_)) {
        if (!ok)
            break;
        const TRegNode* node = Find(fold);
        // A key deleted after it was marked dirty has no row to write.
        if (!node)
            continue;
        const QByteArray key = fold.toUtf8();
        const QByteArray spelled = node->spelled.toUtf8();
        const QByteArray data = SerializeValues(node->values);
        // Without an exact stored_ every dirty key is written, and stored_ is left alone because
        // it is not consulted until the next load.
        if (!othersWrote && storedExact_) {
            const auto row = stored_.constFind(fold);
            if (row != stored_.cend() && row->data == data && row->spelled == spelled)
                continue;
            writtenRows.emplace_back(fold, TStoredRow{spelled, data});
        }
        sqlite3_bind_text(upsert, 1, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(upsert, 2, spelled.constData(), static_cast<int>(spelled.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(upsert, 3, data.constData(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(upsert) == SQLITE_DONE;
        sqlite3_reset(upsert);
    }
    sqlite3_finalize(remove);
    sqlite3_finalize(removeRow);
    sqlite3_finalize(upsert);
    if (ok && Exec("COMMIT")) {
        dirty_.clear();
        deleted_.clear();
        inSqlTransaction_ = false;
        writeProblem_.clear();
        if (othersWrote) {
            // The reload takes in both the other process's rows and the ones just committed.
            LoadTree();
            ++changesByOthers_;
        } else {
            for (const QString& fold : removedRows)
                stored_.remove(fold);
            for (auto& [fold, row] : writtenRows)
                stored_.insert(fold, std::move(row));
            dataVersion_ = DataVersion();
        }
        return true;
    }
    // Nothing of this batch reached the file; the changes stay in memory and are written again at the
    // next flush.
    const int code = sqlite3_extended_errcode(db_);
    const QString reason = (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED
                               ? QStringLiteral("another process holds it locked")
                               : QString::fromUtf8(sqlite3_errmsg(db_));
    // The rollback undoes the whole batch, and dirty_ and deleted_ stay filled, so the next flush
    // retries everything.
    Exec("ROLLBACK");
    writeProblem_ = QStringLiteral("settings could not be written to %1 (%2)").arg(path_, reason);
    Warn(writeProblem_);
    inSqlTransaction_ = false;
    if (WriteFailed)
        WriteFailed(writeProblem_);
    return false;
}

// Layout: tag, version, u32 count, then per value its name (u32 UTF-8 length and bytes), a type
// byte, and a u32 payload length with the payload. Example: one integer value "A" = 5 takes
// 2+4+5+1+4+4 = 20 bytes.
QByteArray TStoreEngine::SerializeValues(const std::vector<TRegValue>& values) {
    // Reused per thread to avoid reallocating; the returned array holds its own copy of the bytes.
    thread_local std::string out;
    out.clear();
    out.push_back(kFormatTag);
    out.push_back(kFormatVersion);
    PutU32(out, static_cast<quint32>(values.size()));
    for (const TRegValue& value : values) {
        PutText(out, value.name);
        out.push_back(static_cast<char>(value.type));
        switch (value.type) {
            case TRegDataType::rdString:
            case TRegDataType::rdExpandString:
                PutText(out, value.text);
                break;
            case TRegDataType::rdInteger: {
                PutU32(out, 4);
                char bytes[4];
                qToLittleEndian(value.integer, bytes);
                out.append(bytes, 4);
                break;
            }
            default:
                PutU32(out, static_cast<quint32>(value.bytes.size()));
                out.append(value.bytes.constData(), static_cast<size_t>(value.bytes.size()));
        }
    }
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

// Appends to values without clearing them; stops quietly at the first truncated value, keeping
// those read so far.
void TStoreEngine::DeserializeValues(const QByteArray& data, std::vector<TRegValue>& values) {
    if (data.size() < 2 || data[0] != kFormatTag || data[1] != kFormatVersion)
        return;
    qsizetype pos = 2;
    quint32 count = 0;
    if (!TakeU32(data, pos, count))
        return;
    // Value names repeat across keys ("Enabled", "Folder" ...): one shared string per name saves an
    // allocation per value when a large store is read.
    thread_local QHash<QByteArray, QString> names;
    // Bounds the cache of names on each thread.
    if (names.size() > 4096)
        names.clear();
    auto view = [&](quint32 length, QByteArrayView& out) {
        // Compared in 64 bits so that a huge stored length cannot wrap past the end.
        if (static_cast<quint64>(length) > static_cast<quint64>(data.size() - pos))
            return false;
        out = QByteArrayView(data.constData() + pos, length);
        pos += length;
        return true;
    };
    // The count is never trusted: every value needs at least nine bytes, so the data bounds the loop.
    values.reserve(values.size() + std::min<size_t>(count, static_cast<size_t>(data.size() / 9)));
    for (quint32 i = 0; i < count && data.size() - pos >= 9; ++i) {
        quint32 nameLength = 0, dataLength = 0;
        QByteArrayView name, payload;
        if (!TakeU32(data, pos, nameLength) || !view(nameLength, name))
            return;
        if (data.size() - pos < 1)
            return;
        const auto type = static_cast<quint8>(data[pos++]);
        if (!TakeU32(data, pos, dataLength) || !view(dataLength, payload))
            return;
        TRegValue value;
        // Wraps the bytes without copying, just for the look-up.
        const QByteArray nameKey = QByteArray::fromRawData(name.data(), name.size());
        auto known = names.constFind(nameKey);
        if (known == names.cend())
            known = names.insert(QByteArray(name.data(), name.size()), QString::fromUtf8(name));
        value.name = known.value();
        value.type = static_cast<TRegDataType>(type);
        switch (value.type) {
            case TRegDataType::rdString:
            case TRegDataType::rdExpandString:
                if (!payload.isEmpty())
                    value.text = QString::fromUtf8(payload);
                break;
            case TRegDataType::rdInteger:
                if (payload.size() == 4)
                    value.integer = qFromLittleEndian<qint32>(payload.data());
                else
                    value.type = TRegDataType::rdUnknown, value.bytes = payload.toByteArray();
                break;
            case TRegDataType::rdBinary:
                value.bytes = payload.toByteArray();
                break;
            default:
                // Unknown type bytes keep their payload as bytes.
                value.type = TRegDataType::rdUnknown;
                value.bytes = payload.toByteArray();
        }
        values.push_back(std::move(value));
    }
}

namespace SettingsStore {

bool Open(const QString& path) {
    return TStoreEngine::Instance().Open(path);
}

void Close() {
    TStoreEngine::Instance().Close();
}

// Opens the default store first, so the path is known before any other access.
QString FilePath() {
    TStoreEngine& engine = TStoreEngine::Instance();
    std::lock_guard lock(engine.Mutex());
    engine.EnsureOpen();
    return engine.FilePath();
}

bool Flush() {
    TStoreEngine& engine = TStoreEngine::Instance();
    std::lock_guard lock(engine.Mutex());
    engine.EnsureOpen();
    return engine.Flush();
}

bool Persistent() {
    TStoreEngine& engine = TStoreEngine::Instance();
    std::lock_guard lock(engine.Mutex());
    engine.EnsureOpen();
    return engine.Persistent();
}

QString Problem() {
    TStoreEngine& engine = TStoreEngine::Instance();
    std::lock_guard lock(engine.Mutex());
    engine.EnsureOpen();
    return engine.Problem();
}

quint64 ChangesByOthers() {
    return TStoreEngine::Instance().TakeInChangesByOthers();
}

// Replaced under the engine's lock, so a flush holding that lock never sees it half-set.
void SetWriteFailureHandler(std::function<void(const QString& problem)> handler) {
    TStoreEngine& engine = TStoreEngine::Instance();
    std::lock_guard lock(engine.Mutex());
    engine.WriteFailed = std::move(handler);
}

}  // namespace SettingsStore
