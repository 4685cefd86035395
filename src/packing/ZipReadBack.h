#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <vector>

#include "packing/Packers.h"

// Confirmation that a written Zip archive holds the sources a move is about to delete: the archive's
// directory is read back from the file itself, not taken from what the writer meant to write.

// A source expected in the archive: its state when it was packed and the member names it may have
// (raw name bytes), the likeliest first; the first name present in the archive is the source's member.
struct TExpectedMember {
    TPackedSource Source;
    QList<QByteArray> Names;
};

enum class TZipReadBack {
    Checked,    // the archive was read; every expected source is confirmed or refused in the report
    NotAZip,    // the file is no Zip archive (and need not be one); nothing was confirmed or refused
    Unreadable  // the archive is missing or damaged; every expected source is refused
};

// Opens archive read-only and confirms each expected source whose member is there with the size and the
// CRC-32 of the source's content as it is now, while the source is still in the state it was packed in.
// Members of WinZip AES archives (whose directory may carry no CRC) and members without a CRC are read
// back through the password and their CRC computed. Folders are not expected. With mustBeZip a file
// that is no Zip archive is Unreadable.
TZipReadBack ConfirmZipMembers(const QString& archive, const QByteArray& password,
                               const std::vector<TExpectedMember>& expected, TPackReport& report,
                               bool mustBeZip);

// The CRC-32 and length of a source's content now: the file's bytes, or a link's target; false when it
// cannot be read or is no longer the same file as source.
bool ContentChecksum(const TPackedSource& source, quint32& crc, qint64& size);
