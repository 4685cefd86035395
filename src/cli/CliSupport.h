#pragma once

#include <QString>
#include <QStringList>

class TMainData;
class TTask;

// What the commands of tarnovex-cli share: the exit statuses, the output and the naming of tasks.
namespace Cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;    // the command could not do its work; nothing was written
constexpr int kExitUsage = 2;     // bad arguments or an unknown task; nothing was written
constexpr int kExitWarnings = 3;  // run: the runs finished, but something needs a look

// A line on standard output, or on standard error after "tarnovex-cli: ".
void Out(const QString& text);
void Err(const QString& text);

// A task named by its ID or by its name. When no task or several tasks answer to it, says why on standard
// error and returns nullptr; the caller then ends with kExitUsage, like for any argument that names
// nothing.
TTask* ResolveTask(const TMainData& data, const QString& which);

// The word of candidates nearest to a mistyped one: the one with the fewest single-letter edits, when
// they are few for its length (a swap of two letters counts as one edit, letter case none), else the
// only candidate that begins with the word; empty when none is near.
QString NearestWord(const QString& word, const QStringList& candidates);

}  // namespace Cli
