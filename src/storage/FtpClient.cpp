/*
 * An FTP, FTPS and SFTP client over one libcurl easy handle, run inside a multi handle of its own.
 * Each operation fills a TRequest with a URL, commands to send before or after the transfer, and a
 * data source or sink, and passes it to Perform. Perform creates and configures the handle on
 * first use, runs it through Run and maps the libcurl result to TFtpStatus, dropping the handle
 * after connection failures so that the next call logs in again. The debug callback passes every
 * control line to OnLine, which records the last reply code and the login message and forwards the
 * line to lineHook_. CurrentFolder and ModificationTime wrap lineHook_ for one command to catch a
 * single reply. ParseFtpListLine turns machine or long listing lines into entries.
 */
#include "storage/FtpClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "logging/SmtpClient.h"
#include "platform/FileSystem.h"

// TFtpSecurity::None, and any value the switch does not name, gives "None".
QString FtpSecurityName(TFtpSecurity security) {
    switch (security) {
        case TFtpSecurity::Tls:
            return QStringLiteral("TLS");
        case TFtpSecurity::Sftp:
            return QStringLiteral("SFTP");
        case TFtpSecurity::None:
            break;
    }
    return QStringLiteral("None");
}

// Surrounding spaces and letter case are ignored: " tls " gives Tls, and any unknown text gives
// None.
TFtpSecurity FtpSecurityFromName(const QString& name) {
    const QString text = name.trimmed();
    if (text.compare(QLatin1String("TLS"), Qt::CaseInsensitive) == 0)
        return TFtpSecurity::Tls;
    if (text.compare(QLatin1String("SFTP"), Qt::CaseInsensitive) == 0)
        return TFtpSecurity::Sftp;
    return TFtpSecurity::None;
}

namespace {

CURL* Handle(void* p) {
    return static_cast<CURL*>(p);
}

// A remote path component by component, percent-encoded, so that spaces, '#', '%', non-ASCII
// characters and the like reach the server as they are.
QString EncodePath(const QString& path) {
    // Each part is encoded on its own so the separating slashes stay as they are: "a b/c#d" gives
    // "a%20b/c%23d".
    const QStringList parts = path.split(QLatin1Char('/'));
    QStringList encoded;
    for (const QString& part : parts)
        encoded.push_back(QString::fromLatin1(QUrl::toPercentEncoding(part)));
    return encoded.join(QLatin1Char('/'));
}

// A CR, LF or NUL would split or cut short the command line sent to the server, so such a path is
// refused as Invalid.
bool Carriable(const QString& path) {
    return !path.contains(QLatin1Char('\r')) && !path.contains(QLatin1Char('\n')) && !path.contains(QChar(0));
}

// Failures after which the connection cannot be trusted any more: the next operation connects anew.
bool ConnectionFailure(CURLcode code) {
    // These codes make Perform drop the handle; every other failure counts as a refusal on a
    // connection that stays open.
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_FTP_ACCEPT_FAILED:
        case CURLE_FTP_WEIRD_PASS_REPLY:
        case CURLE_FTP_ACCEPT_TIMEOUT:
        case CURLE_FTP_WEIRD_PASV_REPLY:
        case CURLE_FTP_WEIRD_227_FORMAT:
        case CURLE_FTP_CANT_GET_HOST:
        case CURLE_PARTIAL_FILE:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_FTP_PORT_FAILED:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_LOGIN_DENIED:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSH:
        case CURLE_AGAIN:
        case CURLE_NO_CONNECTION_AVAILABLE:
        case CURLE_FTP_PRET_FAILED:
        case CURLE_PROXY:
            return true;
        default:
            return false;
    }
}

// The whole chunk is appended and reported as taken, so libcurl never sees a short write here.
size_t AppendToBuffer(char* data, size_t size, size_t count, void* target) {
    static_cast<QByteArray*>(target)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

// Partial writes are continued; an error or a zero-byte write returns the count so far, and
// libcurl ends the transfer when it receives less than it handed over.
size_t WriteToFd(char* data, size_t size, size_t count, void* target) {
    const int fd = *static_cast<int*>(target);
    size_t total = size * count;
    size_t done = 0;
    while (done < total) {
        const ssize_t n = ::write(fd, data + done, total - done);
        if (n <= 0)
            return done;
        done += static_cast<size_t>(n);
    }
    return total;
}

// 0 at the end of the file ends the upload; a read error aborts it.
size_t ReadFromFd(char* buffer, size_t size, size_t count, void* source) {
    const int fd = *static_cast<int*>(source);
    const ssize_t n = ::read(fd, buffer, size * count);
    return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
}

// A time value of the machine listing and of MDTM: YYYYMMDDHHMMSS in UTC, maybe followed by a fraction
// of a second (dropped). False for anything else.
bool ParseFtpTime(const QString& text, qint64& epochSeconds) {
    // The part before the first dot must be exactly 14 digits: 13 digits, or a letter among them,
    // gives false.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const QString digits = dot < 0 ? text : text.left(dot);
    if (digits.size() != 14 ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
        return false;
    // Out-of-range values such as month 13 give an invalid date and false.
    const QDateTime when = QDateTime::fromString(digits, QStringLiteral("yyyyMMddHHmmss"));
    if (!when.isValid())
        return false;
    // The parsed date and time are taken as UTC, not as the local time fromString assumes.
    epochSeconds = QDateTime(when.date(), when.time(), QTimeZone::utc()).toSecsSinceEpoch();
    return true;
}

// Backslashes are doubled before quotes get their backslash, so that added backslash is not
// doubled again: a"b\c gives "a\"b\\c".
QString SftpQuoted(const QString& path) {
    QString escaped = path;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

}  // namespace

// The C callbacks of libcurl, with libcurl's own types, handing over to the client.
struct TFtpClientCallbacks {
    // Only header lines, the commands and replies of the control connection, reach OnLine; data
    // and text lines are ignored. libcurl requires 0 as the return value.
    static int Debug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
        if (type == CURLINFO_HEADER_OUT)
            static_cast<TFtpClient*>(self)->OnLine(true, data, size);
        else if (type == CURLINFO_HEADER_IN)
            static_cast<TFtpClient*>(self)->OnLine(false, data, size);
        return 0;
    }
    // Upload counters win when nonzero; with no total from libcurl the request's size in expected_
    // stands in. A hook returning false makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which
    // Perform reports as Aborted.
    static int Progress(void* self, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
                        curl_off_t upNow) {
        TFtpClient& client = *static_cast<TFtpClient*>(self);
        if (!client.progressHook_)
            return 0;
        const qint64 done = upNow > 0 ? upNow : downNow;
        qint64 total = upTotal > 0 ? upTotal : downTotal;
        if (total <= 0)
            total = client.expected_;
        return client.progressHook_(done, total) ? 0 : 1;
    }
    // Checks the server's SSH host key against the known-hosts file: a matching key passes, and a
    // key with no entry passes only with AcceptSelfSigned.
    static int HostKey(CURL*, const curl_khkey*, const curl_khkey*, curl_khmatch match, void* self) {
        const TFtpClient& client = *static_cast<TFtpClient*>(self);
        if (match == CURLKHMATCH_OK)
            return CURLKHSTAT_FINE;
        // A key that differs from the one on record may be an attacker's: never accepted.
        if (match == CURLKHMATCH_MISSING && client.settings_.AcceptSelfSigned)
            return CURLKHSTAT_FINE;
        return CURLKHSTAT_REJECT;
    }
};

// One operation: fd is the source of an upload or the sink of a download, buffer takes received
// data, size -1 means unknown, quote runs before the transfer and postQuote after it.
struct TFtpClient::TRequest {
    QString url;
    bool nobody = false;
    bool upload = false;
    int fd = -1;
    qint64 size = -1;
    QByteArray* buffer = nullptr;
    QByteArray customRequest;
    QList<QByteArray> quote;
    QList<QByteArray> postQuote;
    bool fileTime = false;  // ask for the remote file's time (filled into modified)
    qint64 modified = -1;
};

TFtpClient::TFtpClient() {
    InitCurlOnce();
}

TFtpClient::~TFtpClient() {
    Drop();
}

// Options are applied only when a handle is created, so dropping the handle here makes the next
// operation connect with the new settings.
void TFtpClient::Configure(const TFtpSettings& settings) {
    settings_ = settings;
    Drop();
}

void TFtpClient::Drop() {
    // Freeing the handle closes its connection; the next operation makes a new handle and logs in.
    // The connection lives in the cache of the multi handle; freeing both closes it.
    if (curl_)
        curl_easy_cleanup(Handle(curl_));
    if (multi_)
        curl_multi_cleanup(static_cast<CURLM*>(multi_));
    // Cleared so that Perform and Run create fresh handles.
    curl_ = nullptr;
    multi_ = nullptr;
    connected_ = false;
}

QString TFtpClient::Url(const QString& path) const {
    const bool sftp = settings_.Security == TFtpSecurity::Sftp;
    QString host = settings_.Host;
    // An IPv6 literal is put in brackets so its colons are not read as the port separator; one
    // already in brackets is kept.
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    QString url = (sftp ? QStringLiteral("sftp://") : QStringLiteral("ftp://")) + host;
    if (settings_.Port > 0)
        url += QLatin1Char(':') + QString::number(settings_.Port);
    url += QLatin1Char('/');
    if (path.isEmpty())
        return url;
    QString rest = path;
    if (rest.startsWith(QLatin1Char('/'))) {
        rest = rest.mid(1);
        // FTP URL paths are relative to the login folder; an encoded first slash makes them absolute.
        if (!sftp)
            url += QStringLiteral("%2F");
    }
    return url + EncodePath(rest);
}

QString TFtpClient::QuotePath(const QString& path) const {
    // SFTP quote commands take quoted paths; FTP commands get the path as it is.
    return settings_.Security == TFtpSecurity::Sftp ? SftpQuoted(path) : path;
}

void TFtpClient::OnLine(bool sent, const char* data, size_t size) {
    // Trailing CR and LF are stripped, so hooks and the login message get bare lines.
    QByteArray bytes(data, static_cast<qsizetype>(size));
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    const QString line = QString::fromUtf8(bytes);
    if (!sent) {
        // A reply line starts with three digits and a space (last line) or a dash (more lines
        // follow).
        static const QRegularExpression code(QStringLiteral("^(\\d{3})([ -])"));
        const QRegularExpressionMatch m = code.match(line);
        if (m.hasMatch()) {
            // Every coded reply updates lastReply_, so after a request it holds the code of the
            // last reply received.
            lastReply_ = m.captured(1).toLong();
            if (m.captured(1) == QLatin1String("230")) {
                if (!collectingLogin_)
                    loginMessage_.clear();
                // "230-Welcome", a line without a code, then "230 OK" give a login message of all
                // three lines.
                collectingLogin_ = m.captured(2) == QLatin1String("-");
                loginMessage_.push_back(line);
            } else {
                collectingLogin_ = false;
            }
        } else if (collectingLogin_) {
            loginMessage_.push_back(line);
        }
    }
    // The hook gets every line, sent or received, after the reply bookkeeping.
    if (lineHook_)
        lineHook_(sent, line);
}

TFtpStatus TFtpClient::Perform(TRequest& request) {
    // Connection options are set once per handle; settings changed later take effect only after
    // Configure drops it.
    if (!curl_) {
        curl_ = curl_easy_init();
        if (!curl_) {
            lastError_ = QStringLiteral("out of memory");
            return TFtpStatus::ConnectionLost;
        }
        CURL* c = Handle(curl_);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        // libcurl calls the debug function only in verbose mode, and that is where the control
        // lines come from.
        curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &TFtpClientCallbacks::Debug);
        curl_easy_setopt(c, CURLOPT_DEBUGDATA, this);
        // Progress reporting is off by default in libcurl; turning it on lets the progress
        // callback run.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &TFtpClientCallbacks::Progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
        // libcurl copies string options, so these temporary arrays may go out of scope after the
        // calls.
        const QByteArray user = settings_.User.toUtf8();
        const QByteArray password = settings_.Password.toUtf8();
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
        // Each command gets the full path, without libcurl changing folders first.
        curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
        // "-" makes libcurl open active data connections on the address of the control connection;
        // passive mode tries EPSV first.
        curl_easy_setopt(c, CURLOPT_FTPPORT, settings_.Passive ? nullptr : "-");
        curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, settings_.Passive ? 1L : 0L);
        // A timeout of 0 or less means 60 seconds, which is 60000 ms for the accept timeout.
        const long timeout = settings_.TimeoutSeconds > 0 ? settings_.TimeoutSeconds : 60;
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout);
        curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
        curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, timeout * 1000);
        // A transfer that moves nothing for the timeout is a dead connection, not a slow one.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, timeout);
        if (settings_.MaxSendBytesPerSecond > 0)
            curl_easy_setopt(c, CURLOPT_MAX_SEND_SPEED_LARGE,
                             static_cast<curl_off_t>(settings_.MaxSendBytesPerSecond));
        if (settings_.Security == TFtpSecurity::Tls) {
            // TLS is required on both the control and the data connection, requested with AUTH
            // TLS.
            curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
            curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
        }
        // AcceptSelfSigned turns off both the certificate check and the host name check.
        const long verify = settings_.AcceptSelfSigned ? 0L : 1L;
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, verify);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
        if (settings_.Security == TFtpSecurity::Sftp) {
            // An empty setting falls back to ~/.ssh/known_hosts, encoded to the file system's name
            // bytes.
            QString knownHosts = settings_.KnownHostsFile;
            if (knownHosts.isEmpty())
                knownHosts = QDir::homePath() + QStringLiteral("/.ssh/known_hosts");
            const QByteArray known = EncodeFileName(knownHosts);
            curl_easy_setopt(c, CURLOPT_SSH_KNOWNHOSTS, known.constData());
            curl_easy_setopt(c, CURLOPT_SSH_KEYFUNCTION, &TFtpClientCallbacks::HostKey);
            curl_easy_setopt(c, CURLOPT_SSH_KEYDATA, this);
            // The password serves the password login, or unlocks the user's key.
            curl_easy_setopt(
                c, CURLOPT_SSH_AUTH_TYPES,
                static_cast<long>(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_PUBLICKEY | CURLSSH_AUTH_KEYBOARD));
            if (!password.isEmpty())
                curl_easy_setopt(c, CURLOPT_KEYPASSWD, password.constData());
        }
        // The proxy is reached as a tunnel, and its login is set only when a user is given.
        if (settings_.ProxyUse && !settings_.ProxyHost.isEmpty()) {
            const QByteArray proxy = settings_.ProxyHost.toUtf8();
            curl_easy_setopt(c, CURLOPT_PROXY, proxy.constData());
            curl_easy_setopt(c, CURLOPT_PROXYPORT, static_cast<long>(settings_.ProxyPort));
            curl_easy_setopt(c, CURLOPT_HTTPPROXYTUNNEL, 1L);
            const QByteArray proxyUser = settings_.ProxyUser.toUtf8();
            const QByteArray proxyPassword = settings_.ProxyPassword.toUtf8();
            if (!proxyUser.isEmpty()) {
                curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxyUser.constData());
                curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
            }
        }
    }
    // The handle is reused, so every per-request option is set on each call, also when it is being
    // reset to its default.
    CURL* c = Handle(curl_);
    const QByteArray url = request.url.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_NOBODY, request.nobody ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_UPLOAD, request.upload ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST,
                     request.customRequest.isEmpty() ? nullptr : request.customRequest.constData());
    curl_easy_setopt(c, CURLOPT_DIRLISTONLY, 0L);
    curl_easy_setopt(c, CURLOPT_FILETIME, request.fileTime ? 1L : 0L);
    if (request.upload) {
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadFromFd);
        curl_easy_setopt(c, CURLOPT_READDATA, &request.fd);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.size));
    } else {
        curl_easy_setopt(c, CURLOPT_READFUNCTION, nullptr);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
    }
    // The body goes to the caller's buffer, or for a download to its descriptor, or otherwise into
    // a per-thread scratch buffer that is cleared each time.
    if (request.buffer) {
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &AppendToBuffer);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, request.buffer);
    } else if (!request.upload && request.fd >= 0) {
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteToFd);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &request.fd);
    } else {
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &AppendToBuffer);
        static thread_local QByteArray discard;
        discard.clear();
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &discard);
    }
    // A refused FTP command would make libcurl close the connection (it takes the control connection
    // for wedged); marked with '*' it goes on, and the reply code tells the outcome instead.
    const bool ftp = settings_.Security != TFtpSecurity::Sftp;
    // For FTP, "DELE a" is sent as "*DELE a", and a line that already has a '*' is kept; SFTP
    // lines are passed unchanged.
    const auto listOf = [ftp](const QList<QByteArray>& lines) {
        curl_slist* list = nullptr;
        for (const QByteArray& line : lines) {
            const QByteArray text = ftp && !line.startsWith('*') ? "*" + line : line;
            list = curl_slist_append(list, text.constData());
        }
        return list;
    };
    curl_slist* quote = listOf(request.quote);
    curl_slist* postQuote = listOf(request.postQuote);
    curl_easy_setopt(c, CURLOPT_QUOTE, quote);
    curl_easy_setopt(c, CURLOPT_POSTQUOTE, postQuote);
    // The buffer lives on the stack, so it is detached from the handle again right after the run.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);

    // Reset so that a reply code of an earlier request is never read as this one's.
    lastReply_ = 0;
    // Only uploads set a size, and it serves the progress total when libcurl has none.
    expected_ = request.size > 0 ? request.size : 0;
    const CURLcode code = static_cast<CURLcode>(Run(c));

    curl_easy_setopt(c, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(c, CURLOPT_POSTQUOTE, nullptr);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    // The lists are freed only after the handle no longer points at them.
    curl_slist_free_all(quote);
    curl_slist_free_all(postQuote);

    if (code == CURLE_OK) {
        connected_ = true;
        lastError_.clear();
        if (request.fileTime) {
            curl_off_t when = -1;
            // When the server gives no time, modified stays -1.
            if (curl_easy_getinfo(c, CURLINFO_FILETIME_T, &when) == CURLE_OK)
                request.modified = static_cast<qint64>(when);
        }
        // Starred commands never fail the transfer, so the last reply code decides: a "*DELE x"
        // answered with 550 gives Refused.
        if (ftp && (!request.quote.isEmpty() || !request.postQuote.isEmpty()) && lastReply_ >= 400) {
            lastError_ = QStringLiteral("the server refused the command (reply %1)").arg(lastReply_);
            return TFtpStatus::Refused;
        }
        return TFtpStatus::Ok;
    }
    // The detailed message of the error buffer wins; the generic text of the code is used when the
    // buffer is empty.
    lastError_ = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        // The transfer was cut off in the middle: the connection is closed rather than trusted.
        Drop();
        return TFtpStatus::Aborted;
    }
    if (ConnectionFailure(code)) {
        Drop();
        return TFtpStatus::ConnectionLost;
    }
    // Any other failure leaves the session in place and counts as a refusal.
    connected_ = true;
    return TFtpStatus::Refused;
}

// The transfer runs in a multi handle of its own rather than through curl_easy_perform: while a passive
// data connection is being opened, the easy interface of this libcurl waits up to a second without
// looking at that socket, which made every file of a passive upload take up to a second. Waits of a few
// milliseconds here keep a run of many small files fast; transfers still wake on their own sockets.
int TFtpClient::Run(void* handle) {
    CURL* c = Handle(handle);
    if (!multi_)
        multi_ = curl_multi_init();
    CURLM* multi = static_cast<CURLM*>(multi_);
    // When the multi handle cannot be made or take the easy handle, the transfer runs through
    // curl_easy_perform instead.
    if (!multi || curl_multi_add_handle(multi, c) != CURLM_OK)
        return curl_easy_perform(c);
    // Stays a receive error if the loop ends without a completion message for this handle.
    CURLcode code = CURLE_RECV_ERROR;
    int running = 1;
    while (running > 0) {
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        // Polls for at most 5 ms between steps.
        if (running > 0 && curl_multi_poll(multi, nullptr, 0, 5, nullptr) != CURLM_OK)
            break;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == c)
            code = message->data.result;
    // The easy handle leaves the multi handle, but both remain, so the next request can reuse the
    // cached connection.
    curl_multi_remove_handle(multi, c);
    return code;
}

bool TFtpClient::Connect() {
    // An open session is reused; otherwise a fresh login is made with a request for the root URL
    // without a body.
    if (connected_ && curl_)
        return true;
    Drop();
    loginMessage_.clear();
    TRequest request;
    request.url = Url(QString());
    request.nobody = true;
    if (Perform(request) == TFtpStatus::Ok)
        return true;
    // Whatever went wrong, there is no session to go on with.
    Drop();
    return false;
}

// Sends one command on the control connection through an empty request to the root URL; for FTP it
// is starred, so a refusal shows in lastReply_.
TFtpStatus TFtpClient::Command(const QString& command) {
    TRequest request;
    request.url = Url(QString());
    request.nobody = true;
    request.quote.push_back(command.toUtf8());
    return Perform(request);
}

TFtpStatus TFtpClient::List(const QString& folder, std::vector<TFtpEntry>& entries) {
    entries.clear();
    if (!Carriable(folder))
        return TFtpStatus::Invalid;
    // The trailing slash makes libcurl list the URL as a folder: "pub" becomes "pub/", and an
    // empty folder becomes "/".
    QString path = folder.isEmpty() ? QStringLiteral("/") : folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    const bool sftp = settings_.Security == TFtpSecurity::Sftp;
    QByteArray data;
    TRequest request;
    request.url = Url(path);
    request.buffer = &data;
    bool machine = false;
    if (!sftp) {
        // The folder is changed into first: a missing folder then fails plainly, where a listing of it
        // might come back empty.
        request.quote.push_back("CWD " + path.toUtf8());
        request.customRequest = "MLSD";
        machine = true;
    }
    TFtpStatus status = Perform(request);
    // 500 and 502 are the replies to an unknown or unimplemented command, and only they trigger
    // the fallback.
    if (status == TFtpStatus::Refused && machine && (lastReply_ == 500 || lastReply_ == 502)) {
        // A server without machine listings: the long listing.
        data.clear();
        request.customRequest = "LIST";
        machine = false;
        status = Perform(request);
    }
    if (status != TFtpStatus::Ok)
        return status;
    // Each line is parsed on its own with CR removed, and lines that do not parse, such as "total
    // 12" of a long listing, are dropped.
    for (const QByteArray& raw : data.split('\n')) {
        QByteArray line = raw;
        if (line.endsWith('\r'))
            line.chop(1);
        TFtpEntry entry;
        if (ParseFtpListLine(QString::fromUtf8(line), machine, entry))
            entries.push_back(entry);
    }
    return TFtpStatus::Ok;
}

TFtpStatus TFtpClient::ChangeFolder(const QString& folder) {
    if (!Carriable(folder))
        return TFtpStatus::Invalid;
    const QString path = folder.isEmpty() ? QStringLiteral("/") : folder;
    // SFTP has no change of folder: listing the folder shows whether it exists and can be read,
    // and nothing else changes.
    if (settings_.Security == TFtpSecurity::Sftp) {
        std::vector<TFtpEntry> entries;
        return List(path, entries);
    }
    return Command(QStringLiteral("CWD ") + path);
}

TFtpStatus TFtpClient::MakeFolder(const QString& folder) {
    if (!Carriable(folder))
        return TFtpStatus::Invalid;
    // SFTP uses mkdir with a quoted path, FTP uses MKD with the path as it is; the same split
    // holds for removing folders and files below.
    return Command(
        (settings_.Security == TFtpSecurity::Sftp ? QStringLiteral("mkdir ") : QStringLiteral("MKD ")) +
        QuotePath(folder));
}

TFtpStatus TFtpClient::RemoveFolder(const QString& folder) {
    if (!Carriable(folder))
        return TFtpStatus::Invalid;
    return Command(
        (settings_.Security == TFtpSecurity::Sftp ? QStringLiteral("rmdir ") : QStringLiteral("RMD ")) +
        QuotePath(folder));
}

TFtpStatus TFtpClient::DeleteFile(const QString& path) {
    if (!Carriable(path))
        return TFtpStatus::Invalid;
    return Command(
        (settings_.Security == TFtpSecurity::Sftp ? QStringLiteral("rm ") : QStringLiteral("DELE ")) +
        QuotePath(path));
}

QByteArray TFtpClient::RenameCommand(const QString& from, const QString& to, bool second) const {
    // With second false the first command comes back; SFTP needs only a single rename, so its
    // second command is empty, while FTP sends RNFR and then RNTO.
    if (settings_.Security == TFtpSecurity::Sftp)
        return second ? QByteArray()
                      : ("rename " + QuotePath(from) + QLatin1Char(' ') + QuotePath(to)).toUtf8();
    return second ? ("RNTO " + to).toUtf8() : ("RNFR " + from).toUtf8();
}

QByteArray TFtpClient::TimeCommand(const QString& path, qint64 epochSeconds, bool optional) const {
    // The time is written in UTC, as both forms take it.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(epochSeconds, QTimeZone::utc());
    // A leading '*' lets the exchange go on when the server lacks the command.
    const QByteArray prefix = optional ? "*" : "";
    // libcurl reads the SFTP date in the form of mail and web headers.
    if (settings_.Security == TFtpSecurity::Sftp)
        return prefix + ("mtime \"" + when.toString(QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) + " GMT\" " +
                         QuotePath(path))
                            .toUtf8();
    // FTP gets MFMT followed by 14 digits of UTC time and the path as it is.
    return prefix +
           ("MFMT " + when.toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char(' ') + path).toUtf8();
}

TFtpStatus TFtpClient::Rename(const QString& from, const QString& to) {
    if (!Carriable(from) || !Carriable(to))
        return TFtpStatus::Invalid;
    TRequest request;
    request.url = Url(QString());
    request.nobody = true;
    // Both commands go in one request, so they run back to back on the same connection.
    request.quote.push_back(RenameCommand(from, to, false));
    const QByteArray second = RenameCommand(from, to, true);
    if (!second.isEmpty())
        request.quote.push_back(second);
    return Perform(request);
}

TFtpStatus TFtpClient::SetModificationTime(const QString& path, qint64 epochSeconds) {
    if (!Carriable(path))
        return TFtpStatus::Invalid;
    TRequest request;
    request.url = Url(QString());
    request.nobody = true;
    request.quote.push_back(TimeCommand(path, epochSeconds, false));
    return Perform(request);
}

QString TFtpClient::CurrentFolder() {
    // SFTP has no current folder to ask for, so the result is empty.
    if (settings_.Security == TFtpSecurity::Sftp)
        return QString();
    QString reply;
    const TLineHook previous = lineHook_;
    // Catches the 257 reply for this one command and passes every line on to the earlier hook,
    // which is put back afterwards.
    lineHook_ = [&](bool sent, const QString& line) {
        if (!sent && line.startsWith(QLatin1String("257")))
            reply = line;
        if (previous)
            previous(sent, line);
    };
    const TFtpStatus status = Command(QStringLiteral("PWD"));
    lineHook_ = previous;
    if (status != TFtpStatus::Ok)
        return QString();
    // 257 "/the folder" is current; a quote inside the name is doubled.
    const qsizetype open = reply.indexOf(QLatin1Char('"'));
    if (open < 0)
        return QString();
    QString folder;
    // 257 "/a ""b""" gives /a "b": each doubled quote adds one quote, and the first single quote
    // ends the name.
    for (qsizetype i = open + 1; i < reply.size(); ++i) {
        if (reply[i] == QLatin1Char('"')) {
            if (i + 1 < reply.size() && reply[i + 1] == QLatin1Char('"')) {
                folder += QLatin1Char('"');
                ++i;
                continue;
            }
            return folder;
        }
        folder += reply[i];
    }
    // A name without a closing quote gives an empty result.
    return QString();
}

TFtpStatus TFtpClient::ModificationTime(const QString& path, qint64& epochSeconds) {
    if (!Carriable(path))
        return TFtpStatus::Invalid;
    if (settings_.Security == TFtpSecurity::Sftp) {
        // SFTP has no command for it: the file's attributes carry the time.
        TRequest request;
        request.url = Url(path);
        request.nobody = true;
        request.fileTime = true;
        const TFtpStatus status = Perform(request);
        if (status != TFtpStatus::Ok)
            return status;
        // A server that sends no time leaves modified at -1, which is reported as a refusal.
        if (request.modified < 0) {
            lastError_ = QStringLiteral("the server gives no time for ") + path;
            return TFtpStatus::Refused;
        }
        epochSeconds = request.modified;
        return TFtpStatus::Ok;
    }
    QString reply;
    const TLineHook previous = lineHook_;
    // Keeps the last "213 " reply, which carries the time; earlier hooks still see every line.
    lineHook_ = [&](bool sent, const QString& line) {
        if (!sent && line.startsWith(QLatin1String("213 ")))
            reply = line;
        if (previous)
            previous(sent, line);
    };
    const TFtpStatus status = Command(QStringLiteral("MDTM ") + path);
    lineHook_ = previous;
    if (status != TFtpStatus::Ok)
        return status;
    // The time follows the four characters "213 " and is parsed as UTC digits.
    if (!ParseFtpTime(reply.mid(4).trimmed(), epochSeconds)) {
        lastError_ = QStringLiteral("no time in the reply: ") + reply;
        return TFtpStatus::Refused;
    }
    return TFtpStatus::Ok;
}

TFtpStatus TFtpClient::Upload(const QString& localPath, const QString& remotePath) {
    return UploadWith(localPath, remotePath, {});
}

// After the upload to tempPath, the post-quote sets its time, with a star so a server without MFMT
// goes on, and then renames it to finalPath. finalPath appears only once the whole file has
// arrived.
TFtpStatus TFtpClient::UploadAndRename(const QString& localPath, const QString& tempPath,
                                       const QString& finalPath, qint64 epochSeconds) {
    if (!Carriable(tempPath) || !Carriable(finalPath))
        return TFtpStatus::Invalid;
    QList<QByteArray> after;
    after.push_back(TimeCommand(tempPath, epochSeconds, true));
    after.push_back(RenameCommand(tempPath, finalPath, false));
    const QByteArray second = RenameCommand(tempPath, finalPath, true);
    if (!second.isEmpty())
        after.push_back(second);
    return UploadWith(localPath, tempPath, after);
}

TFtpStatus TFtpClient::UploadWith(const QString& localPath, const QString& remotePath,
                                  const QList<QByteArray>& after) {
    if (!Carriable(remotePath))
        return TFtpStatus::Invalid;
    int fd = -1;
    if (FileSystem::OpenForReading(localPath, fd) != 0) {
        lastError_ = QStringLiteral("cannot read ") + localPath;
        return TFtpStatus::Refused;
    }
    FileSystem::TFileStatus status;
    // The local size becomes the upload size and the progress total.
    FileSystem::Status(localPath, status, true);
    TRequest request;
    request.url = Url(remotePath);
    request.upload = true;
    request.fd = fd;
    request.size = status.size;
    request.postQuote = after;
    // The descriptor is closed whatever the outcome.
    const TFtpStatus result = Perform(request);
    ::close(fd);
    return result;
}

TFtpStatus TFtpClient::Download(const QString& remotePath, const QString& localPath) {
    if (!Carriable(remotePath))
        return TFtpStatus::Invalid;
    int fd = -1;
    // The local file is created or truncated with owner-only rights, and its descriptor is not
    // passed on to child processes.
    if (FileSystem::Open(localPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600, fd) != 0) {
        lastError_ = QStringLiteral("cannot write ") + localPath;
        return TFtpStatus::Refused;
    }
    const TFtpStatus result = Download(remotePath, fd);
    ::close(fd);
    return result;
}

// The caller owns fd, and the data is written at its current position.
TFtpStatus TFtpClient::Download(const QString& remotePath, int fd) {
    if (!Carriable(remotePath))
        return TFtpStatus::Invalid;
    TRequest request;
    request.url = Url(remotePath);
    request.fd = fd;
    return Perform(request);
}

namespace {

// A name the listing may give: one entry of the listed folder ('/' would name one below it), and one
// that a command can carry. "." and ".." are the folder itself and its parent.
bool EntryName(const QString& name) {
    // A listing name must be a plain entry name without '/', must not be "." or "..", and must be
    // carriable by a command.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && Carriable(name);
}

}  // namespace

bool ParseFtpListLine(const QString& line, bool machineListing, TFtpEntry& entry) {
    entry = TFtpEntry();
    // A blank line gives no entry.
    if (line.trimmed().isEmpty())
        return false;
    if (machineListing) {
        // facts, one space, the name (which may itself hold spaces and semicolons).
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        if (space < 0)
            return false;
        entry.Name = line.mid(space + 1);
        bool known = false;
        for (const QString& fact : line.left(space).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const qsizetype eq = fact.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            // Fact names and type values are compared without regard to case.
            const QString key = fact.left(eq).toLower();
            const QString value = fact.mid(eq + 1);
            if (key == QLatin1String("type")) {
                const QString type = value.toLower();
                // The listed folder itself and its parent are skipped.
                if (type == QLatin1String("cdir") || type == QLatin1String("pdir"))
                    return false;
                entry.Folder = type == QLatin1String("dir");
                known = true;
            } else if (key == QLatin1String("size")) {
                bool ok = false;
                const qint64 size = value.toLongLong(&ok);
                // A size that is missing, not a number or negative stays -1.
                entry.Size = ok && size >= 0 ? size : -1;
            } else if (key == QLatin1String("modify")) {
                qint64 seconds = 0;
                if (ParseFtpTime(value, seconds))
                    entry.Modified = seconds;
            }
        }
        if (entry.Folder)
            entry.Size = -1;
        // An entry needs a type fact; without one it is dropped.
        return known && EntryName(entry.Name);
    }
    // perms links owner group size month day time-or-year name. The time of this listing is to the minute
    // at best (older files show only the day): too coarse to compare, so it stays unknown.
    static const QRegularExpression unixLine(QStringLiteral(
        "^([\\-dlbcps])[^ ]*\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+\\S+\\s+\\S+\\s+\\S+\\s(.*)$"));
    const QRegularExpressionMatch m = unixLine.match(line);
    if (!m.hasMatch())
        return false;
    const QString type = m.captured(1);
    entry.Name = m.captured(3);
    if (type == QLatin1String("l")) {
        // A link line "x -> /y" gives the name "x".
        const qsizetype arrow = entry.Name.indexOf(QLatin1String(" -> "));
        if (arrow >= 0)
            entry.Name = entry.Name.left(arrow);
    }
    entry.Folder = type == QLatin1String("d");
    // Folders get size -1; every other type takes the size field.
    entry.Size = entry.Folder ? -1 : m.captured(2).toLongLong();
    return EntryName(entry.Name);
}
