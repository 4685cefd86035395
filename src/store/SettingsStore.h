#pragma once

#include <QString>
#include <functional>

// The process-wide settings database behind every TSafeRegistry. It opens itself on first use at
// Paths::SettingsDatabasePath(); Open and Close exist for tests and for tools that switch stores.
namespace SettingsStore {

// Opens the store at path (the default path when empty), closing the one that is open. A file that is
// corrupt or not a database is moved aside as "<name>.corrupt-YYYYMMDD-HHMMSS", a fresh store is
// started and a warning goes to standard error; the store is always usable afterwards.
bool Open(const QString& path = QString());
// Writes pending changes and closes the database; the next access opens the default path again.
void Close();
// Path of the open database file.
QString FilePath();
// Whether changes reach the file: false when it could not be opened and the settings live in memory
// for this session only.
bool Persistent();
// Why the file is not in use, or why the last write to it failed; empty when neither.
QString Problem();
// Takes in what other processes of the user committed to the file since this process last looked
// (unless changes of this process are still pending) and returns how often that has happened since
// the store was opened: a caller that remembers the number knows when to read its objects again.
quint64 ChangesByOthers();
// Called (on the thread that wrote) each time a write to the file fails, with the reason.
void SetWriteFailureHandler(std::function<void(const QString& problem)> handler);

}  // namespace SettingsStore
