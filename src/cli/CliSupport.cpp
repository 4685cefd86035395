#include "cli/CliSupport.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "model/MainData.h"
#include "model/Task.h"

namespace Cli {

namespace {

void Write(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Edits that turn a into b: insertions, deletions, replacements and swaps of neighbours.
int EditDistance(const QString& a, const QString& b) {
    const qsizetype n = a.size(), m = b.size();
    std::vector<std::vector<int>> d(static_cast<size_t>(n + 1), std::vector<int>(static_cast<size_t>(m + 1)));
    for (qsizetype i = 0; i <= n; ++i)
        d[i][0] = static_cast<int>(i);
    for (qsizetype j = 0; j <= m; ++j)
        d[0][j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= n; ++i)
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

}  // namespace

void Out(const QString& text) {
    Write(stdout, text);
}

void Err(const QString& text) {
    Write(stderr, QStringLiteral("tarnovex-cli: ") + text);
}

TTask* ResolveTask(const TMainData& data, const QString& which) {
    if (TTask* task = data.FindTask(which))
        return task;
    const std::vector<TTask*> named = data.FindTasksByName(which);
    if (named.size() == 1)
        return named.front();
    if (named.empty()) {
        Err(QStringLiteral("no task has the ID or name \"%1\"").arg(which));
    } else {
        Err(QStringLiteral("%1 tasks are named \"%2\"; name one by its ID:").arg(named.size()).arg(which));
        for (const TTask* task : named)
            Err(QStringLiteral("  %1  %2  %3")
                    .arg(task->ID, task->Name,
                         task->BelongToGroup.isEmpty() ? QStringLiteral("-") : task->BelongToGroup));
    }
    return nullptr;
}

QString NearestWord(const QString& word, const QStringList& candidates) {
    const QString typed = word.toLower();
    QString best;
    int bestDistance = 0;
    for (const QString& candidate : candidates) {
        const int distance = EditDistance(typed, candidate.toLower());
        if (best.isNull() || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    // Two edits are a typing slip in a word of five letters or more, one in a shorter word; beyond that
    // the suggestion would be a guess.
    const int allowed = typed.size() >= 5 ? 2 : 1;
    if (!best.isNull() && bestDistance <= allowed)
        return best;
    // A word cut short names the one candidate it begins.
    QStringList begun;
    for (const QString& candidate : candidates)
        if (typed.size() >= 2 && candidate.toLower().startsWith(typed))
            begun.append(candidate);
    return begun.size() == 1 ? begun.front() : QString();
}

}  // namespace Cli
