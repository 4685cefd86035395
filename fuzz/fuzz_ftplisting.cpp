// libFuzzer target over the FTP listing parser: the server's reply to MLSD or LIST, split into lines as
// the client splits it, each read both as a machine listing and as a long listing. Any bytes must parse
// without a crash or a hang, and every entry read must name one entry of the listed folder: a name that
// is neither empty, "." nor "..", that holds no '/' and no NUL, a folder without a size and a file
// without a negative one.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "storage/FtpClient.h"

namespace {

void Check(const QString& line, bool machine) {
    TFtpEntry entry;
    if (!ParseFtpListLine(line, machine, entry))
        return;
    const QString& name = entry.Name;
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        std::abort();
    if (entry.Folder ? entry.Size != -1 : entry.Size < -1)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QByteArray& raw : bytes.split('\n')) {
        QByteArray line = raw;
        if (line.endsWith('\r'))
            line.chop(1);
        const QString text = QString::fromUtf8(line);
        Check(text, true);
        Check(text, false);
    }
    return 0;
}
