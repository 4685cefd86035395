// libFuzzer target over the readers of the predecessor's 2.x and 3.x tasks: a settings file is loaded into
// a private store, then both readers read every task below their roots. Any file the store takes must
// give items that turn into tasks with a full preview, without a crash or a hang, and reading must
// change nothing: neither the old keys nor the program's own.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "legacy/OmbrisaveRegistry.h"
#include "model/Task.h"
#include "store/RegFile.h"
#include "store/SafeRegistry.h"
#include "store/SettingsStore.h"

namespace {

// Files whose keys nest deeper or longer than any real export are refused by the store itself; they
// would only make every input slow here.
bool Plausible(const QByteArray& bytes) {
    TRegFileContent content;
    if (!ParseRegText(bytes, content))
        return false;
    for (const TRegFileEntry& entry : content.entries)
        if (entry.keyPath.size() > 4096 || entry.keyPath.count(QLatin1Char('\\')) > 64)
            return false;
    return true;
}

void CheckItems(const TLegacyItems& items) {
    for (const auto& item : items) {
        const auto task = item->CreateTaskForImport();
        if (!task || item->PreviewRows().size() != 7)
            std::abort();
    }
}

QString home;

void RemoveHome() {
    SettingsStore::Close();
    QDir(home).removeRecursively();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A store of its own, on a memory file system where there is one, removed at the end.
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    home = base + QStringLiteral("/tarnovex-fuzz-legacy-%1").arg(QCoreApplication::applicationPid());
    QDir().mkpath(home);
    qputenv("TARNOVEX_HOME", home.toUtf8());
    SettingsStore::Open(home + QStringLiteral("/settings.db"));
    // After the store's first use, so that this runs before the store itself goes at exit.
    std::atexit(RemoveHome);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TSafeRegistry().DeleteKey(QStringLiteral("\\Software"));
    if (!Plausible(bytes) || !ImportRegText(bytes))
        return 0;
    const QByteArray oldKeys = ExportRegText(kOmbrisave2xRoot);
    const QByteArray ownKeys = ExportRegText(kProgramRoot);

    TImportDataOmbrisave2x two;
    two.Load();
    CheckItems(two.Items);
    TImportDataOmbrisave3x three;
    three.Load();
    CheckItems(three.Items);

    if (ExportRegText(kOmbrisave2xRoot) != oldKeys || ExportRegText(kProgramRoot) != ownKeys)
        std::abort();
    return 0;
}
