/*
 * Turns a settings-store key and everything below it into text in the registry editor's REGEDIT4
 * format, and parses such text back into entries that an import writes. The version 5 header is
 * also accepted. Export walks the store depth first and formats each value with ValueLine.
 * ExportRegFile writes the text to a private temporary file, syncs it, and renames it over the
 * target. Import decodes and splits the text and parses every line before the store is touched. It
 * then writes all entries inside one store transaction that must commit.
 */
#include "store/RegFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringConverter>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/FileSystem.h"
#include "store/SettingsStore.h"

namespace {

const QByteArray kCrLf = QByteArrayLiteral("\r\n");
const QString kRootName = QStringLiteral("HKEY_CURRENT_USER");
const QString kHeader4 = QStringLiteral("REGEDIT4");
const QString kHeader5 = QStringLiteral("Windows Registry Editor Version 5.00");
// HexBytes breaks the line after the byte at index 25 and then after every further 25, so the
// first line holds 26 bytes and later lines hold 25.
constexpr int kBytesPerHexLine = 25;
// Keys of the program nest a few levels deep; a file nesting far deeper, or naming keys by paths far
// longer, is not a settings backup, and importing it would fill the store with one row per level.
constexpr int kMaxKeyDepth = 64;
constexpr int kMaxKeyPathBytes = 4096;

// Surrogates count too, so a string value holding characters outside the basic plane is written as
// hex(1) or hex(2) rather than quoted.
bool HasControlCharacters(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.isSurrogate())
            return true;
    return false;
}

// Inside quotes: a backslash and a double quote get a backslash. Control characters, which cannot
// stand on one line, are written as \r, \n, \t or \xHH (only names need this; texts holding them are
// written as hex(1)).
QByteArray Quote(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Control characters are escaped: \r, \n and \t get letter escapes, and any other code
        // below 0x20 becomes \x with two uppercase digits, so U+0001 gives \x01.
        if (u == '\\')
            out += QStringLiteral("\\\\");
        else if (u == '"')
            out += QStringLiteral("\\\"");
        else if (u == '\r')
            out += QStringLiteral("\\r");
        else if (u == '\n')
            out += QStringLiteral("\\n");
        else if (u == '\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20)
            out +=
                QStringLiteral("\\x") + QString::number(u, 16).rightJustified(2, QLatin1Char('0')).toUpper();
        else
            out += c;  // surrogate pairs stay together, so the UTF-8 below is whole
    }
    out += QLatin1Char('"');
    return out.toUtf8();
}

QByteArray HexBytes(const QByteArray& prefix, const QByteArray& bytes) {
    QByteArray out = prefix;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out += QByteArray::number(static_cast<quint8>(bytes[i]), 16).rightJustified(2, '0').toUpper();
        // Commas go only between bytes. When i is a non-zero multiple of 25 and more bytes follow,
        // the comma is followed by a backslash, CRLF and two spaces, which the parser joins again.
        // Example: 30 bytes put bytes 26 to 29 on the second line.
        if (i + 1 < bytes.size()) {
            out += ',';
            if (i > 0 && i % kBytesPerHexLine == 0)
                out += "\\" + kCrLf + "  ";
        }
    }
    return out;
}

QByteArray Utf16Le(const QString& text) {
    QByteArray out;
    out.reserve((text.size() + 1) * 2);
    for (const QChar c : text) {
        // Each UTF-16 unit goes low byte first, and two zero bytes end the text, so "A" gives
        // 41,00,00,00; FromUtf16Le drops that terminator again.
        out += static_cast<char>(c.unicode() & 0xFF);
        out += static_cast<char>(c.unicode() >> 8);
    }
    out += '\0';
    out += '\0';
    return out;
}

QByteArray ValueLine(const TRegValue& value) {
    // An empty name is the key's default value, written as @, which the parser reads back as an
    // empty name.
    QByteArray line = value.name.isEmpty() ? QByteArray("@") : Quote(value.name);
    line += '=';
    switch (value.type) {
        case TRegDataType::rdString:
        case TRegDataType::rdExpandString:
            // An expandable string is always hex(2), even without control characters, because a
            // quoted text would be parsed back as a plain string.
            if (HasControlCharacters(value.text))
                line += HexBytes(value.type == TRegDataType::rdString ? "hex(1):" : "hex(2):",
                                 Utf16Le(value.text));
            else if (value.type == TRegDataType::rdExpandString)
                line += HexBytes("hex(2):", Utf16Le(value.text));
            else
                line += Quote(value.text);
            break;
        case TRegDataType::rdInteger:
            // The integer's unsigned 32-bit pattern is written in eight uppercase digits: -1 gives
            // dword:FFFFFFFF, and the parser turns that back into -1.
            line +=
                "dword:" +
                QByteArray::number(static_cast<quint32>(value.integer), 16).rightJustified(8, '0').toUpper();
            break;
        case TRegDataType::rdBinary:
            line += HexBytes("hex:", value.bytes);
            break;
        default:
            line += "\"\"";
    }
    return line;
}

// Depth first without recursion, so that a deep tree cannot exhaust the stack.
bool ExportTree(const QString& keyPath, QByteArray& out) {
    TSafeRegistry reg;
    std::vector<QString> pending{keyPath};
    bool first = true;
    while (!pending.empty()) {
        const QString path = pending.back();
        pending.pop_back();
        // Only the starting key decides the result: when it cannot be opened, nothing is added and
        // the result is false. A sub-key that fails to open later is skipped with its subtree.
        if (!reg.OpenKeyReadOnly(path)) {
            if (first)
                return false;
            continue;
        }
        first = false;
        const QString spelled = reg.CurrentPath();
        out += kCrLf + "[" + (kRootName + spelled).toUtf8() + "]" + kCrLf;
        QStringList names;
        reg.GetValueNames(names);
        for (const QString& name : names) {
            TRegValue value;
            // A value that cannot be read is left out of the file without notice.
            if (reg.ReadRawValue(name, value))
                out += ValueLine(value) + kCrLf;
        }
        QStringList children;
        reg.GetKeyNames(children);
        // Children are pushed in reverse, so they are popped in GetKeyNames order, and each key's
        // whole subtree is written before its next sibling.
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            pending.push_back(spelled + QLatin1Char('\\') + *it);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Parsing

struct TParser {
    QStringList lines;
    int index = 0;  // next line
    QString* error = nullptr;

    // Returning false lets callers end with return p.Fail(...); the message is kept only when the
    // caller passed an error string.
    bool Fail(int line, const QString& what) {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(line).arg(what);
        return false;
    }
};

QString DecodeText(const QByteArray& raw) {
    // A UTF-16LE byte order mark selects UTF-16LE. Otherwise a UTF-8 mark is dropped and the bytes
    // are read as UTF-8, with Latin-1 used when they are not valid UTF-8, so any byte sequence
    // decodes.
    if (raw.startsWith("\xFF\xFE")) {
        auto decode = QStringDecoder(QStringDecoder::Utf16LE);
        return decode(raw.mid(2));
    }
    QByteArray bytes = raw.startsWith("\xEF\xBB\xBF") ? raw.mid(3) : raw;
    auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError())
        text = QString::fromLatin1(bytes);  // an 8-bit file from elsewhere
    return text;
}

// Reads a quoted text starting at text[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(const QString& text, qsizetype& pos, QString& out, QString& problem) {
    out.clear();
    for (++pos; pos < text.size(); ++pos) {
        const QChar c = text[pos];
        if (c == QLatin1Char('"')) {
            ++pos;
            return true;
        }
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        // A backslash as the last character leaves the loop and is reported as an unterminated
        // string.
        if (++pos >= text.size())
            break;
        const QChar e = text[pos];
        if (e == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (e == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (e == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (e == QLatin1Char('x') && pos + 2 < text.size()) {
            // \xHH is read only when two characters follow the x; otherwise the x is kept as a
            // plain character. The digits give a code from 0 to 255, so \x0A yields a line feed.
            bool ok = false;
            const int code = text.mid(pos + 1, 2).toInt(&ok, 16);
            if (!ok) {
                problem = QStringLiteral("bad \\x escape");
                return false;
            }
            out += QChar(code);
            pos += 2;
        } else
            out += e;  // \\ and \" and, as the registry editor reads them, any other escaped character
    }
    problem = QStringLiteral("unterminated string");
    return false;
}

bool ParseHexBytes(const QString& text, QByteArray& out, QString& problem) {
    out.clear();
    const QStringList parts = text.split(QLatin1Char(','));
    // Blank data after the colon, as in hex:, gives an empty value rather than an error.
    if (text.trimmed().isEmpty())
        return true;
    out.reserve(parts.size());
    for (const QString& part : parts) {
        const QString byte = part.trimmed();
        bool ok = false;
        const int value = byte.toInt(&ok, 16);
        // Each trimmed part must be one or two hex digits, so an empty part from a trailing or
        // doubled comma fails; the message shows at most 20 characters of it.
        if (!ok || byte.size() > 2 || value < 0 || value > 255) {
            problem = QStringLiteral("bad hexadecimal byte \"%1\"").arg(byte.left(20));
            return false;
        }
        out += static_cast<char>(value);
    }
    return true;
}

QString FromUtf16Le(const QByteArray& bytes) {
    QString out;
    // Bytes are paired low then high; an odd final byte is ignored.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        out += QChar(
            static_cast<char16_t>(static_cast<quint8>(bytes[i]) | (static_cast<quint8>(bytes[i + 1]) << 8)));
    if (out.endsWith(QChar(0)))
        out.chop(1);  // the terminator only; zeros inside the text stay
    return out;
}

bool ParseKeyLine(TParser& p, const QString& line, int lineNumber, TRegFileContent& out,
                  QString& currentKey) {
    if (!line.endsWith(QLatin1Char(']')))
        return p.Fail(lineNumber, QStringLiteral("key header without \"]\""));
    QString inner = line.mid(1, line.size() - 2);
    TRegFileEntry entry;
    entry.line = lineNumber;
    entry.kind = TRegFileEntry::TKind::Key;
    // A leading - marks a deletion: [-HKCU\Software\X] gives a DeleteKey entry with keyPath
    // \Software\X.
    if (inner.startsWith(QLatin1Char('-'))) {
        entry.kind = TRegFileEntry::TKind::DeleteKey;
        inner.remove(0, 1);
    }
    const QString root = inner.section(QLatin1Char('\\'), 0, 0);
    if (root.compare(kRootName, Qt::CaseInsensitive) != 0 &&
        root.compare(QLatin1String("HKCU"), Qt::CaseInsensitive) != 0)
        return p.Fail(lineNumber,
                      QStringLiteral("key \"%1\" is not below HKEY_CURRENT_USER").arg(root.left(60)));
    const QString rest = inner.mid(root.size());
    if (!rest.startsWith(QLatin1Char('\\')) || rest.size() < 2)
        return p.Fail(lineNumber, QStringLiteral("a key below HKEY_CURRENT_USER is expected"));
    // The limits apply to the path after the root: at most 4096 UTF-8 bytes and 64 names, with no
    // empty name, so a doubled or trailing backslash fails.
    if (rest.toUtf8().size() > kMaxKeyPathBytes)
        return p.Fail(lineNumber,
                      QStringLiteral("the key path is longer than %1 bytes").arg(kMaxKeyPathBytes));
    const QStringList components = rest.mid(1).split(QLatin1Char('\\'));
    if (components.size() > kMaxKeyDepth)
        return p.Fail(lineNumber,
                      QStringLiteral("the key is nested deeper than %1 levels").arg(kMaxKeyDepth));
    if (components.contains(QString()))
        return p.Fail(lineNumber, QStringLiteral("empty key name in \"%1\"").arg(rest.left(80)));
    entry.keyPath = rest;
    // After a deletion header no key is current, so a value line right after it is refused as
    // outside of a key.
    currentKey = entry.kind == TRegFileEntry::TKind::Key ? entry.keyPath : QString();
    out.entries.push_back(entry);
    return true;
}

bool ParseValueLine(TParser& p, QString line, int lineNumber, TRegFileContent& out,
                    const QString& currentKey) {
    if (currentKey.isEmpty())
        return p.Fail(lineNumber, QStringLiteral("value outside of a key"));
    TRegFileEntry entry;
    entry.line = lineNumber;
    entry.keyPath = currentKey;
    entry.kind = TRegFileEntry::TKind::Value;
    qsizetype pos = 0;
    QString problem;
    if (line.startsWith(QLatin1Char('@'))) {
        pos = 1;
    } else if (line.startsWith(QLatin1Char('"'))) {
        if (!ReadQuoted(line, pos, entry.value.name, problem))
            return p.Fail(lineNumber, problem);
    } else {
        return p.Fail(lineNumber, QStringLiteral("a value name must be quoted or @"));
    }
    while (pos < line.size() && line[pos].isSpace())
        ++pos;
    if (pos >= line.size() || line[pos] != QLatin1Char('='))
        return p.Fail(lineNumber, QStringLiteral("\"=\" expected"));
    ++pos;
    while (pos < line.size() && line[pos].isSpace())
        ++pos;
    QString data = line.mid(pos);

    // A lone - deletes the value; other data must be a quoted text, dword: or one of the hex
    // forms.
    if (data == QLatin1String("-")) {
        entry.kind = TRegFileEntry::TKind::DeleteValue;
    } else if (data.startsWith(QLatin1Char('"'))) {
        qsizetype at = 0;
        if (!ReadQuoted(data, at, entry.value.text, problem))
            return p.Fail(lineNumber, problem);
        const QString tail = data.mid(at).trimmed();
        if (!tail.isEmpty() && !tail.startsWith(QLatin1Char(';')))
            return p.Fail(lineNumber, QStringLiteral("text after the closing quote"));
        entry.value.type = TRegDataType::rdString;
    } else if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QString digits = data.mid(6).trimmed();
        bool ok = false;
        // Up to eight hex digits fit 32 bits, and the bit pattern becomes the signed integer:
        // dword:FFFFFFFF gives -1.
        const qulonglong number = digits.toULongLong(&ok, 16);
        if (!ok || digits.isEmpty() || digits.size() > 8)
            return p.Fail(lineNumber, QStringLiteral("bad dword value"));
        entry.value.type = TRegDataType::rdInteger;
        entry.value.integer = static_cast<qint32>(static_cast<quint32>(number));
    } else if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
        const qsizetype colon = data.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return p.Fail(lineNumber, QStringLiteral("bad hex value"));
        // The type tag is compared in lower case, so HEX(2) and hex(2) are the same.
        const QString kind = data.left(colon).toLower();
        QByteArray bytes;
        if (!ParseHexBytes(data.mid(colon + 1), bytes, problem))
            return p.Fail(lineNumber, problem);
        if (kind == QLatin1String("hex")) {
            entry.value.type = TRegDataType::rdBinary;
            entry.value.bytes = bytes;
        } else if (kind == QLatin1String("hex(1)") || kind == QLatin1String("hex(2)")) {
            // Strings written as UTF-16LE with their terminating zero.
            entry.value.type =
                kind == QLatin1String("hex(1)") ? TRegDataType::rdString : TRegDataType::rdExpandString;
            entry.value.text = FromUtf16Le(bytes);
        } else if (kind == QLatin1String("hex(0)") || kind == QLatin1String("hex(3)") ||
                   kind == QLatin1String("hex(4)") || kind == QLatin1String("hex(7)") ||
                   kind == QLatin1String("hex(b)")) {
            // Types the program never writes itself; their bytes are kept as a binary value.
            entry.value.type = TRegDataType::rdBinary;
            entry.value.bytes = bytes;
        } else {
            return p.Fail(lineNumber, QStringLiteral("unknown value type \"%1\"").arg(kind.left(20)));
        }
    } else {
        return p.Fail(lineNumber, QStringLiteral("unknown value data \"%1\"").arg(data.left(20)));
    }
    out.entries.push_back(std::move(entry));
    return true;
}

// Writes what the file says; the caller's transaction makes it all or nothing.
void WriteEntries(const TRegFileContent& content) {
    // openKey names the key that reg has open for values, or is empty when none is known, so a run
    // of values of one key is written without reopening it.
    TSafeRegistry reg;
    QString openKey;
    for (const TRegFileEntry& entry : content.entries) {
        switch (entry.kind) {
            case TRegFileEntry::TKind::Key:
                openKey = reg.OpenKey(entry.keyPath, true) ? entry.keyPath : QString();
                break;
            // The open key may be gone after a deletion, so clearing openKey makes the next value
            // open its key again.
            case TRegFileEntry::TKind::DeleteKey:
                reg.DeleteKey(entry.keyPath);
                openKey.clear();
                break;
            case TRegFileEntry::TKind::Value:
                if (openKey != entry.keyPath) {
                    if (!reg.OpenKey(entry.keyPath, true)) {
                        openKey.clear();
                        break;  // never write a value into whatever key happened to be open
                    }
                    openKey = entry.keyPath;
                }
                reg.WriteRawValue(entry.value);
                break;
            // Here the key is opened with false rather than true; openKey is cleared so the next
            // value opens its key again with true.
            case TRegFileEntry::TKind::DeleteValue:
                if (reg.OpenKey(entry.keyPath, false))
                    reg.DeleteValue(entry.value.name);
                openKey.clear();
                break;
        }
    }
}

}  // namespace

QByteArray ExportRegText(const QString& keyPath) {
    // ExportTree's result is not checked: a missing key yields only the header line.
    QByteArray out = kHeader4.toUtf8() + kCrLf;
    ExportTree(keyPath, out);
    return out;
}

bool ExportRegFile(const QString& fileName, const QString& keyPath, QString* error) {
    QByteArray text = kHeader4.toUtf8() + kCrLf;
    if (!ExportTree(keyPath, text)) {
        // An export that saves nothing must not look like a backup.
        if (error)
            *error = QStringLiteral("the settings key %1 does not exist").arg(keyPath);
        return false;
    }
    // The export holds every password of the settings: the file is the user's alone from its creation
    // on, whatever the umask, and replaces an earlier one only once it is complete.
    const QByteArray target = EncodeFileName(QFileInfo(fileName).absoluteFilePath());
    // mkostemp replaces the XXXXXX to create a new file in the target's folder, so the final
    // rename stays on one file system and replaces the target in one step.
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    auto fail = [&](const QString& what) {
        if (error)
            *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    };
    if (fd < 0)
        return fail(QStringLiteral("cannot create a file beside %1").arg(fileName));
    // The file gets mode 0600 whatever the umask; if fchmod fails, the write is skipped and the
    // error path follows.
    bool written = ::fchmod(fd, 0600) == 0;
    // A partial write continues where it stopped and EINTR retries; a write of zero bytes counts
    // as failure, so the loop cannot spin.
    for (qsizetype done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + done, static_cast<size_t>(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += n > 0 ? n : 0;
    }
    written = written && ::fsync(fd) == 0;
    // errno is saved across close so that the message names the fchmod, write or fsync failure.
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    // fail runs before unlink, so strerror still reports the failing step; the temporary file is
    // removed after every failure that follows its creation.
    if (!written || ::rename(temporary.constData(), target.constData()) != 0) {
        const bool result = fail(QStringLiteral("cannot write %1").arg(fileName));
        ::unlink(temporary.constData());
        return result;
    }
    return true;
}

bool ParseRegText(const QByteArray& raw, TRegFileContent& out, QString* error) {
    out.entries.clear();
    TParser p;
    p.error = error;
    QString text = DecodeText(raw);
    // CRLF is replaced before a lone CR, so each CRLF gives one line break, not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    p.lines = text.split(QLatin1Char('\n'));

    int lineNumber = 0;
    bool headerSeen = false;
    QString currentKey;
    while (p.index < p.lines.size()) {
        lineNumber = p.index + 1;
        QString line = p.lines[p.index++].trimmed();
        if (line.isEmpty())
            continue;
        // The first non-blank line must be exactly one of the headers; even a comment before it
        // fails.
        if (!headerSeen) {
            if (line != kHeader4 && line != kHeader5)
                return p.Fail(lineNumber, QStringLiteral("not a settings file (REGEDIT4 expected)"));
            headerSeen = true;
            continue;
        }
        if (line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!ParseKeyLine(p, line, lineNumber, out, currentKey))
                return false;
            continue;
        }
        // A hex value continues on the next lines while its line ends in a backslash.
        static const QRegularExpression hexValue(QStringLiteral("=\\s*hex"),
                                                 QRegularExpression::CaseInsensitiveOption);
        // Only a line with = followed by hex is joined with the lines after it. While it ends in a
        // backslash, the backslash is removed and the next trimmed line is appended. lineNumber
        // stays at the first line for messages.
        const bool isHex = line.contains(hexValue);
        while (isHex && line.endsWith(QLatin1Char('\\'))) {
            if (p.index >= p.lines.size())
                return p.Fail(lineNumber, QStringLiteral("value continues past the end"));
            line.chop(1);
            line += p.lines[p.index++].trimmed();
        }
        // On failure, out keeps the entries parsed before the bad line.
        if (!ParseValueLine(p, line, lineNumber, out, currentKey))
            return false;
    }
    if (!headerSeen)
        return p.Fail(qMax(lineNumber, 1), QStringLiteral("empty file"));
    return true;
}

bool ImportRegText(const QByteArray& text, QString* error) {
    TRegFileContent content;
    // The whole text is parsed before the transaction begins, so a file with any bad line writes
    // nothing.
    if (!ParseRegText(text, content, error))
        return false;
    TStoreTransaction transaction;
    WriteEntries(content);
    // A failed commit reports the store's problem text in error.
    if (!transaction.Commit()) {
        if (error)
            *error = SettingsStore::Problem();
        return false;
    }
    return true;
}

bool ImportRegFile(const QString& fileName, QString* error) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
        return false;
    }
    // The whole file is read into memory and handed to ImportRegText.
    return ImportRegText(file.readAll(), error);
}
