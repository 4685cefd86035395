// crypt: the companion encryptor of the default encryptor definitions.
//
//   crypt MODE SOURCE DESTINATION --password-fd N
//   crypt MODE SOURCE DESTINATION PASSWORD          (older form; every local user can read PASSWORD)
//
// Encrypts or decrypts one file through OpenSSL's libcrypto. Every file carries its own random salt and
// IV; the key comes from the password through PBKDF2-HMAC-SHA256, and an HMAC-SHA256 over the header and
// the ciphertext (encrypt-then-MAC) detects a wrong password or a damaged file, in which case nothing is
// written. Output goes to a temporary file beside the destination, renamed into place when complete.

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The first bytes of every output file; Decrypt refuses a source that does not begin with them.
constexpr char kMagic[8] = {'T', 'N', 'X', 'C', 'R', 'Y', 'P', 'T'};
constexpr unsigned char kVersion = 1;
constexpr unsigned char kKdfPbkdf2Sha256 = 1;
// Written into every new file; Decrypt uses the count the file carries, bounded by the limit
// below.
constexpr unsigned kIterations = 200000;
// A file may ask for more work than we would choose, but not for an endless key derivation.
constexpr unsigned kMaxIterations = 20000000;
constexpr size_t kSaltSize = 16;
constexpr size_t kVerifierSize = 16;
constexpr size_t kMacSize = 32;
constexpr size_t kTagSize = 16;
// Magic 8, version, cipher, key derivation and IV length 4, iteration count 4, salt 16 and
// password check 16: 48 bytes, then the IV.
constexpr size_t kFixedHeaderSize = 8 + 4 + 4 + kSaltSize + kVerifierSize;  // before the IV
// Source and output are processed one MiB at a time, so memory use does not grow with the file
// size.
constexpr size_t kBufferSize = 1 << 20;

// These values are the cipher byte of the header, which Decrypt compares with the chosen mode.
enum class TAlgorithm : unsigned char { Rc4 = 1, TripleDes = 2, Des = 3, AesGcm = 4 };

// One row per cipher: its two command-line switches, the header byte, a title for messages, the
// OpenSSL cipher name, the key and IV sizes in bytes, and whether the legacy provider is needed.
struct TMode {
    const char* encryptSwitch;
    const char* decryptSwitch;
    TAlgorithm algorithm;
    const char* title;
    const char* cipherName;
    size_t keySize;
    size_t ivSize;
    bool legacy;  // needs OpenSSL's legacy provider
};

// The IV size is what goes into the header's IV length byte; RC4 uses no IV, and its 16 random
// bytes only vary the key, cut to 16 bytes of the 32 that CipherKey makes.
const TMode kModes[] = {
    {"-c", "-e", TAlgorithm::Rc4, "RC4 (128 bit)", "RC4", 16, 16, true},
    {"-c3", "-e3", TAlgorithm::TripleDes, "3DES (168 bit)", "DES-EDE3-CBC", 24, 8, false},
    {"-cd", "-ed", TAlgorithm::Des, "DES (56 bit)", "DES-CBC", 8, 8, true},
    {"-ca", "-ea", TAlgorithm::AesGcm, "AES (256 bit, GCM)", "AES-256-GCM", 32, 12, false},
};

// Printed to standard output for --help and to standard error after every usage error.
const char* const kHelp =
    "Usage: crypt MODE SOURCE DESTINATION --password-fd N\n"
    "       crypt MODE SOURCE DESTINATION PASSWORD\n"
    "       crypt --help\n"
    "\n"
    "Encrypts or decrypts the file SOURCE into DESTINATION with a key made from the password.\n"
    "\n"
    "--password-fd N (or --password-fd=N) reads the password from the open descriptor N up to its\n"
    "end; one line feed at the end is dropped. N may be 0, standard input:\n"
    "  crypt -ea FILE.crypt DIR --password-fd 0 < password.txt\n"
    "A PASSWORD given as an argument still works, but every user of this computer can read it in\n"
    "the process list while crypt runs, and crypt warns about it.\n"
    "\n"
    "Modes (encrypt / decrypt):\n"
    "  -c   / -e    RC4 with a 128-bit key (weak; kept for existing backups)\n"
    "  -c3  / -e3   Triple DES (EDE, 168-bit key) in CBC mode\n"
    "  -cd  / -ed   DES with a 56-bit key in CBC mode (weak; kept for existing backups)\n"
    "  -ca  / -ea   AES with a 256-bit key in GCM mode (recommended)\n"
    "\n"
    "When DESTINATION is a folder, the output is named after SOURCE: with \".crypt\" added when\n"
    "encrypting, with a \".crypt\" extension removed when decrypting. An existing file of that\n"
    "name is replaced only when the operation succeeds; on any failure nothing is written.\n"
    "\n"
    "File format (numbers big-endian):\n"
    "  8 bytes   \"TNXCRYPT\"\n"
    "  1 byte    format version (1)\n"
    "  1 byte    cipher: 1 RC4-128, 2 3DES-168-CBC, 3 DES-56-CBC, 4 AES-256-GCM\n"
    "  1 byte    key derivation: 1 PBKDF2-HMAC-SHA256\n"
    "  1 byte    IV length n\n"
    "  4 bytes   PBKDF2 iteration count\n"
    " 16 bytes   random salt\n"
    " 16 bytes   password check: HMAC-SHA256(master, \"check\"), first 16 bytes\n"
    "  n bytes   random IV\n"
    "  ...       ciphertext (CBC modes with PKCS#7 padding)\n"
    " 16 bytes   GCM tag (AES only; the header is the additional authenticated data)\n"
    " 32 bytes   HMAC-SHA256(mac key, every byte before it)\n"
    "\n"
    "master = PBKDF2-HMAC-SHA256(PASSWORD, salt, iterations, 32 bytes); cipher key =\n"
    "HMAC-SHA256(master, \"encrypt\") cut to the cipher's key size; mac key = HMAC-SHA256(master,\n"
    "\"mac\"). RC4 takes no IV: its key is HMAC-SHA256(cipher key, IV) cut to 16 bytes, so that\n"
    "every file has a key of its own.\n"
    "\n"
    "Exit status: 0 success, 1 failure (wrong password, damaged file, read or write error),\n"
    "2 wrong usage.\n";

// More than any password needs; the descriptor is not trusted to end.
constexpr size_t kMaxPasswordSize = 64 * 1024;

// Every failure while working prints one line and gives exit status 1; usage errors go through
// Usage and give 2.
int Fail(const std::string& text) {
    std::fprintf(stderr, "crypt: %s\n", text.c_str());
    return 1;
}

std::string SystemError(const std::string& what, const std::string& path, int error) {
    return what + " \"" + path + "\": " + std::strerror(error);
}

// Big-endian: 200000 is 0x00030D40 and is written as the bytes 00 03 0D 40.
void PutU32(std::vector<unsigned char>& out, unsigned value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

// Reads back what PutU32 wrote, most significant byte first.
unsigned GetU32(const unsigned char* p) {
    return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | unsigned(p[3]);
}

// One-shot HMAC-SHA256; true only when exactly 32 bytes came out.
bool Hmac(const unsigned char* key, size_t keySize, const unsigned char* data, size_t size,
          unsigned char* out) {
    size_t length = 0;
    return EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key, keySize, data, size, out, kMacSize,
                     &length) != nullptr &&
           length == kMacSize;
}

// The key is always 32 bytes, as only the master key and the derived keys are used here.
bool HmacText(const unsigned char* key, const char* text, unsigned char* out) {
    return Hmac(key, kMacSize, reinterpret_cast<const unsigned char*>(text), std::strlen(text), out);
}

// Each key is a full 32-byte HMAC output: the cipher key is later cut to the mode's key size and
// the verifier to its first 16 bytes in the header. The destructor wipes all three, so no return
// path leaves keys in memory.
struct TKeys {
    unsigned char cipher[kMacSize];
    unsigned char mac[kMacSize];
    unsigned char verifier[kMacSize];
    ~TKeys() {
        OPENSSL_cleanse(cipher, sizeof cipher);
        OPENSSL_cleanse(mac, sizeof mac);
        OPENSSL_cleanse(verifier, sizeof verifier);
    }
};

// The master key never leaves this function and is wiped whatever the outcome; after a failed step
// the keys may be partly filled and the result is false.
bool DeriveKeys(const std::string& password, const unsigned char* salt, unsigned iterations, TKeys& keys) {
    unsigned char master[kMacSize];
    const bool ok = PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt,
                                      static_cast<int>(kSaltSize), static_cast<int>(iterations), EVP_sha256(),
                                      sizeof master, master) == 1 &&
                    HmacText(master, "encrypt", keys.cipher) && HmacText(master, "mac", keys.mac) &&
                    HmacText(master, "check", keys.verifier);
    OPENSSL_cleanse(master, sizeof master);
    return ok;
}

// The key the cipher gets: RC4 has no IV, so the IV makes the key of each file its own.
bool CipherKey(const TMode& mode, const TKeys& keys, const unsigned char* iv, unsigned char* out) {
    // For RC4 the random IV is hashed with the cipher key into a new 32-byte key, of which the
    // context takes 16 bytes after its key length is set.
    if (mode.algorithm == TAlgorithm::Rc4)
        return Hmac(keys.cipher, kMacSize, iv, mode.ivSize, out);
    // out must hold 32 bytes; only the mode's key size is copied into it.
    std::memcpy(out, keys.cipher, mode.keySize);
    return true;
}

// Closes the source descriptor on every return path of main.
struct TFd {
    int fd = -1;
    ~TFd() {
        if (fd >= 0)
            ::close(fd);
    }
};

// The context and the fetched cipher are freed together; ctx may be null when allocation fails,
// which Encrypt and Decrypt check before use.
struct TCipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CIPHER* cipher = nullptr;
    ~TCipherContext() {
        EVP_CIPHER_CTX_free(ctx);
        EVP_CIPHER_free(cipher);
    }
};

// A streaming HMAC, fed with each block as it is written or read, so files larger than memory are
// covered.
struct TMacContext {
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    ~TMacContext() {
        EVP_MAC_CTX_free(ctx);
        EVP_MAC_free(mac);
    }
    bool Init(const unsigned char* key) {
        // A writable array, because the parameter constructor takes a non-const pointer.
        char digest[] = "SHA256";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0),
                                     OSSL_PARAM_construct_end()};
        return ctx && EVP_MAC_init(ctx, key, kMacSize, params) == 1;
    }
    bool Update(const unsigned char* data, size_t size) {
        // Empty updates succeed without calling OpenSSL, for instance the empty final output of
        // RC4 or AES-GCM.
        return size == 0 || EVP_MAC_update(ctx, data, size) == 1;
    }
    bool Final(unsigned char* out) {
        size_t length = 0;
        return EVP_MAC_final(ctx, out, &length, kMacSize) == 1 && length == kMacSize;
    }
};

// Fails on end of file as well as on an error: the caller asks for exactly size bytes, so a short
// file counts as damaged.
bool ReadAll(int fd, unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A write that returns 0 counts as a failure, so the loop cannot spin for ever.
bool WriteAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Case-insensitive, and the name must be longer than the extension, so a file named just ".crypt"
// keeps its name.
bool EndsWithCrypt(const std::string& name) {
    static const char kExtension[] = ".crypt";
    const size_t n = sizeof kExtension - 1;
    if (name.size() <= n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != kExtension[i])
            return false;
    return true;
}

// The output file: DESTINATION itself, or a name inside it when it is a folder.
std::string OutputPath(const std::string& source, const std::string& destination, bool encrypt) {
    struct stat st {};
    // Any destination that is not an existing folder, including one that does not exist yet, is
    // the output file itself.
    if (::stat(destination.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return destination;
    // Example: source /d/a.txt and folder /out give /out/a.txt.crypt when encrypting; decrypting
    // a.TXT.CRYPT gives a.TXT.
    std::string name = BaseName(source);
    if (encrypt)
        name += ".crypt";
    else if (EndsWithCrypt(name))
        name.resize(name.size() - 6);
    std::string folder = destination;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + name;
}

// Writes to a temporary file beside the target; Commit renames it into place, anything else removes it.
class TOutput {
public:
    // mkstemp fills in the six X in place and creates the file with owner-only permissions; being
    // beside the target, the temporary file stays on its file system, so Commit's rename replaces
    // the target in one step.
    bool Open(const std::string& target, std::string& error) {
        target_ = target;
        temp_ = target + ".XXXXXX";
        fd_ = ::mkstemp(temp_.data());
        if (fd_ < 0) {
            error = SystemError("cannot create a file beside", target, errno);
            temp_.clear();
            return false;
        }
        return true;
    }
    int Fd() const { return fd_; }
    // close is checked because a delayed write error may only show there; after a failed rename
    // temp_ is still set, so the destructor removes the temporary file.
    bool Commit(std::string& error) {
        // No fsync: the output is mostly a temporary file that a backup run copies on at once.
        if (::close(fd_) != 0) {
            fd_ = -1;
            error = SystemError("cannot write", target_, errno);
            return false;
        }
        fd_ = -1;
        if (::rename(temp_.c_str(), target_.c_str()) != 0) {
            error = SystemError("cannot create", target_, errno);
            return false;
        }
        temp_.clear();
        return true;
    }
    // Unless Commit cleared temp_, the temporary file is removed, so every failure return after
    // Open leaves an existing target as it was.
    ~TOutput() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!temp_.empty())
            ::unlink(temp_.c_str());
    }

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
};

// RC4 and single DES live in OpenSSL's legacy provider; the default provider stays for the rest.
class TProviders {
public:
    // Loading the legacy provider explicitly stops the default provider from being loaded on its
    // own, so it is loaded here too; modes that do not need the legacy provider load nothing.
    bool Load(const TMode& mode, std::string& error) {
        if (!mode.legacy)
            return true;
        legacy_ = OSSL_PROVIDER_load(nullptr, "legacy");
        default_ = OSSL_PROVIDER_load(nullptr, "default");
        if (!legacy_ || !default_) {
            error = std::string(mode.title) + " needs OpenSSL's legacy provider, which is not available";
            return false;
        }
        return true;
    }
    // Unloads whatever Load loaded, in both cases.
    ~TProviders() {
        if (legacy_)
            OSSL_PROVIDER_unload(legacy_);
        if (default_)
            OSSL_PROVIDER_unload(default_);
    }

private:
    OSSL_PROVIDER* legacy_ = nullptr;
    OSSL_PROVIDER* default_ = nullptr;
};

// Salt, IV, keys, header and cipher are all prepared before the output file is created, so a
// failure in any of them leaves nothing behind.
int Encrypt(const TMode& mode, int in, const std::string& target, const std::string& password) {
    unsigned char salt[kSaltSize];
    std::vector<unsigned char> iv(mode.ivSize);
    if (RAND_bytes(salt, sizeof salt) != 1 || RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1)
        return Fail("no random numbers available");
    TKeys keys;
    if (!DeriveKeys(password, salt, kIterations, keys))
        return Fail("key derivation failed");

    // The header is built fully in memory because GCM and the HMAC both cover it before a byte of
    // ciphertext exists.
    std::vector<unsigned char> header(kMagic, kMagic + sizeof kMagic);
    header.push_back(kVersion);
    header.push_back(static_cast<unsigned char>(mode.algorithm));
    header.push_back(kKdfPbkdf2Sha256);
    header.push_back(static_cast<unsigned char>(mode.ivSize));
    PutU32(header, kIterations);
    header.insert(header.end(), salt, salt + sizeof salt);
    header.insert(header.end(), keys.verifier, keys.verifier + kVerifierSize);
    header.insert(header.end(), iv.begin(), iv.end());

    TCipherContext cipher;
    cipher.cipher = EVP_CIPHER_fetch(nullptr, mode.cipherName, nullptr);
    unsigned char key[kMacSize];
    if (!cipher.ctx || !cipher.cipher || !CipherKey(mode, keys, iv.data(), key))
        return Fail(std::string("the cipher ") + mode.title + " is not available");
    const bool gcm = mode.algorithm == TAlgorithm::AesGcm;
    // Set up in two steps: first the cipher alone, so that the GCM IV length and the RC4 key
    // length can be set before the key and IV are given.
    int ok = EVP_EncryptInit_ex2(cipher.ctx, cipher.cipher, nullptr, nullptr, nullptr);
    if (ok == 1 && gcm)
        ok = EVP_CIPHER_CTX_ctrl(cipher.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(mode.ivSize), nullptr);
    if (ok == 1 && mode.algorithm == TAlgorithm::Rc4)
        ok = EVP_CIPHER_CTX_set_key_length(cipher.ctx, static_cast<int>(mode.keySize));
    if (ok == 1)
        ok = EVP_EncryptInit_ex2(cipher.ctx, nullptr, key,
                                 mode.algorithm == TAlgorithm::Rc4 ? nullptr : iv.data(), nullptr);
    // The derived key is wiped as soon as the context holds it.
    OPENSSL_cleanse(key, sizeof key);
    int outLength = 0;
    // For GCM the header goes in as additional authenticated data, with no output, so the tag also
    // covers it.
    if (ok == 1 && gcm)
        ok = EVP_EncryptUpdate(cipher.ctx, nullptr, &outLength, header.data(),
                               static_cast<int>(header.size()));
    TMacContext mac;
    if (ok != 1 || !mac.Init(keys.mac))
        return Fail("the cipher could not be set up");

    std::string error;
    TOutput output;
    if (!output.Open(target, error))
        return Fail(error);
    // The MAC is fed the header first, in the same order as the bytes are written and as Decrypt
    // reads them.
    if (!mac.Update(header.data(), header.size()) || !WriteAll(output.Fd(), header.data(), header.size()))
        return Fail(SystemError("cannot write", target, errno));

    std::vector<unsigned char> plain(kBufferSize);
    // The 64 spare bytes hold up to one block more than an update was given, and later the last
    // block and the 16-byte GCM tag.
    std::vector<unsigned char> encrypted(kBufferSize + 64);
    for (;;) {
        const ssize_t n = ::read(in, plain.data(), plain.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail(std::string("cannot read the source: ") + std::strerror(errno));
        if (n == 0)
            break;
        if (EVP_EncryptUpdate(cipher.ctx, encrypted.data(), &outLength, plain.data(), static_cast<int>(n)) !=
            1)
            return Fail("encryption failed");
        // Encrypt-then-MAC: each block is added to the MAC exactly as it is written.
        if (!mac.Update(encrypted.data(), static_cast<size_t>(outLength)) ||
            !WriteAll(output.Fd(), encrypted.data(), static_cast<size_t>(outLength)))
            return Fail(SystemError("cannot write", target, errno));
    }
    // For the CBC modes this adds the padding block; RC4 and GCM give nothing here.
    if (EVP_EncryptFinal_ex(cipher.ctx, encrypted.data(), &outLength) != 1)
        return Fail("encryption failed");
    size_t tail = static_cast<size_t>(outLength);
    if (gcm) {
        // The tag is placed right after the last ciphertext in the same buffer, so both are
        // covered by the MAC and written together.
        if (EVP_CIPHER_CTX_ctrl(cipher.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, encrypted.data() + tail) != 1)
            return Fail("encryption failed");
        tail += kTagSize;
    }
    unsigned char check[kMacSize];
    // The MAC covers every byte before it: header, ciphertext and, for GCM, the tag.
    if (!mac.Update(encrypted.data(), tail) || !mac.Final(check))
        return Fail("encryption failed");
    if (!WriteAll(output.Fd(), encrypted.data(), tail) || !WriteAll(output.Fd(), check, sizeof check))
        return Fail(SystemError("cannot write", target, errno));
    if (!output.Commit(error))
        return Fail(error);
    return 0;
}

// size comes from fstat of the source and fixes how many ciphertext bytes lie between the header
// and the trailer; the file is read strictly in order from its start.
int Decrypt(const TMode& mode, int in, off_t size, const std::string& target, const std::string& password) {
    const char* damaged = "the file is damaged or was altered; nothing was written";
    unsigned char fixed[kFixedHeaderSize];
    // The smallest possible file is the 48-byte fixed header and the 32-byte MAC, 80 bytes.
    if (size < static_cast<off_t>(kFixedHeaderSize + kMacSize) || !ReadAll(in, fixed, sizeof fixed) ||
        std::memcmp(fixed, kMagic, sizeof kMagic) != 0)
        return Fail("the source is not a file made by crypt");
    // Byte 8 is the version and byte 10 the key derivation; either one unknown means a format this
    // program cannot read.
    if (fixed[8] != kVersion || fixed[10] != kKdfPbkdf2Sha256)
        return Fail("the source was made by a newer crypt (unknown format version)");
    // A file made with another cipher gets a message naming the switch that decrypts it; an
    // unknown cipher byte counts as damage.
    if (fixed[9] != static_cast<unsigned char>(mode.algorithm)) {
        for (const TMode& other : kModes)
            if (static_cast<unsigned char>(other.algorithm) == fixed[9])
                return Fail(std::string("the source was encrypted with ") + other.title +
                            "; decrypt it with " + other.decryptSwitch);
        return Fail(damaged);
    }
    const size_t ivSize = fixed[11];
    const unsigned iterations = GetU32(fixed + 12);
    const bool gcm = mode.algorithm == TAlgorithm::AesGcm;
    const size_t trailer = kMacSize + (gcm ? kTagSize : 0);
    // Example for AES: IV 12 and trailer 32 + 16, so a file needs at least 48 + 12 + 48 = 108
    // bytes; the iteration bound keeps a damaged header from asking for an endless key derivation.
    if (ivSize != mode.ivSize || iterations == 0 || iterations > kMaxIterations ||
        size < static_cast<off_t>(sizeof fixed + ivSize + trailer))
        return Fail(damaged);
    std::vector<unsigned char> header(fixed, fixed + sizeof fixed);
    header.resize(sizeof fixed + ivSize);
    if (!ReadAll(in, header.data() + sizeof fixed, ivSize))
        return Fail(damaged);
    // The salt starts after the magic, the four single bytes and the iteration count, at offset
    // 16; the password check follows at 32.
    const unsigned char* salt = fixed + 16;
    const unsigned char* verifier = fixed + 16 + kSaltSize;
    const unsigned char* iv = header.data() + sizeof fixed;

    TKeys keys;
    if (!DeriveKeys(password, salt, iterations, keys))
        return Fail("key derivation failed");
    // A constant-time comparison; a wrong password is caught here, before any output file exists.
    if (CRYPTO_memcmp(keys.verifier, verifier, kVerifierSize) != 0)
        return Fail("wrong password (or a damaged file header); nothing was written");

    TCipherContext cipher;
    cipher.cipher = EVP_CIPHER_fetch(nullptr, mode.cipherName, nullptr);
    unsigned char key[kMacSize];
    if (!cipher.ctx || !cipher.cipher || !CipherKey(mode, keys, iv, key))
        return Fail(std::string("the cipher ") + mode.title + " is not available");
    int ok = EVP_DecryptInit_ex2(cipher.ctx, cipher.cipher, nullptr, nullptr, nullptr);
    if (ok == 1 && gcm)
        ok = EVP_CIPHER_CTX_ctrl(cipher.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(ivSize), nullptr);
    if (ok == 1 && mode.algorithm == TAlgorithm::Rc4)
        ok = EVP_CIPHER_CTX_set_key_length(cipher.ctx, static_cast<int>(mode.keySize));
    if (ok == 1)
        ok = EVP_DecryptInit_ex2(cipher.ctx, nullptr, key, mode.algorithm == TAlgorithm::Rc4 ? nullptr : iv,
                                 nullptr);
    OPENSSL_cleanse(key, sizeof key);
    int outLength = 0;
    // As in Encrypt, the header is the GCM additional data, and the MAC starts with the header
    // bytes.
    if (ok == 1 && gcm)
        ok = EVP_DecryptUpdate(cipher.ctx, nullptr, &outLength, header.data(),
                               static_cast<int>(header.size()));
    TMacContext mac;
    if (ok != 1 || !mac.Init(keys.mac) || !mac.Update(header.data(), header.size()))
        return Fail("the cipher could not be set up");

    std::string error;
    TOutput output;
    if (!output.Open(target, error))
        return Fail(error);
    // Example: a 1000-byte AES file with a 12-byte IV holds 1000 - 60 - 48 = 892 bytes of
    // ciphertext.
    off_t remaining = size - static_cast<off_t>(header.size() + trailer);
    std::vector<unsigned char> encrypted(kBufferSize);
    std::vector<unsigned char> plain(kBufferSize + 64);
    // Plaintext goes into the temporary file before the MAC has been checked; it reaches the
    // target name only through Commit, so a failure below discards it.
    while (remaining > 0) {
        const size_t n = remaining < static_cast<off_t>(encrypted.size()) ? static_cast<size_t>(remaining)
                                                                          : encrypted.size();
        if (!ReadAll(in, encrypted.data(), n))
            return Fail(std::string("cannot read the source: ") + std::strerror(errno));
        remaining -= static_cast<off_t>(n);
        // The MAC is fed the ciphertext exactly as read, before it is decrypted.
        if (!mac.Update(encrypted.data(), n) || EVP_DecryptUpdate(cipher.ctx, plain.data(), &outLength,
                                                                  encrypted.data(), static_cast<int>(n)) != 1)
            return Fail(damaged);
        if (!WriteAll(output.Fd(), plain.data(), static_cast<size_t>(outLength)))
            return Fail(SystemError("cannot write", target, errno));
    }
    unsigned char tag[kTagSize];
    unsigned char stored[kMacSize];
    unsigned char computed[kMacSize];
    if ((gcm && (!ReadAll(in, tag, sizeof tag) || !mac.Update(tag, sizeof tag))) ||
        !ReadAll(in, stored, sizeof stored) || !mac.Final(computed))
        return Fail(damaged);
    // Checked before the last block is decrypted: a damaged file never reaches its final name.
    if (CRYPTO_memcmp(stored, computed, kMacSize) != 0)
        return Fail(damaged);
    // For GCM the tag must be given before DecryptFinal, which then verifies it; for CBC
    // DecryptFinal checks and removes the padding.
    if (gcm && EVP_CIPHER_CTX_ctrl(cipher.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1)
        return Fail(damaged);
    if (EVP_DecryptFinal_ex(cipher.ctx, plain.data(), &outLength) != 1)
        return Fail(damaged);
    if (!WriteAll(output.Fd(), plain.data(), static_cast<size_t>(outLength)))
        return Fail(SystemError("cannot write", target, errno));
    if (!output.Commit(error))
        return Fail(error);
    return 0;
}

// Reads the password from an inherited descriptor up to its end, without the one line feed a shell's
// echo or a here-string adds. False (with the reason) when it cannot be read or is too long.
bool ReadPasswordFrom(int fd, std::string& password, std::string& error) {
    password.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::string("cannot read the password from descriptor ") + std::to_string(fd) + ": " +
                    std::strerror(errno);
            OPENSSL_cleanse(buffer, sizeof buffer);
            return false;
        }
        if (n == 0)
            break;
        password.append(buffer, static_cast<size_t>(n));
        // While reading, one byte more than the limit is allowed for the line feed dropped
        // afterwards: 65,536 characters and a line feed pass, 65,537 characters do not.
        if (password.size() > kMaxPasswordSize + 1) {
            error = "the password on descriptor " + std::to_string(fd) + " is too long";
            OPENSSL_cleanse(buffer, sizeof buffer);
            return false;
        }
    }
    OPENSSL_cleanse(buffer, sizeof buffer);
    // Only one '\n' is dropped; a password ending in "\r\n" keeps its '\r'.
    if (!password.empty() && password.back() == '\n')
        password.pop_back();
    if (password.size() > kMaxPasswordSize) {
        error = "the password on descriptor " + std::to_string(fd) + " is too long";
        return false;
    }
    return true;
}

// The descriptor number of "--password-fd N" / "--password-fd=N"; -1 when text is no number.
int DescriptorNumber(const char* text) {
    // Digits only; values above 1,000,000 are refused so the sum cannot overflow, and "0" names
    // standard input.
    if (text == nullptr || *text == '\0')
        return -1;
    long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return -1;
        value = value * 10 + (*p - '0');
        if (value > 1000000)
            return -1;
    }
    return static_cast<int>(value);
}

// Usage errors print the reason and the whole help text on standard error and give exit status 2.
int Usage(const char* problem) {
    std::fprintf(stderr, "crypt: %s\n", problem);
    std::fputs(kHelp, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Help is given only when it is the sole argument.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // The positional arguments, and the password descriptor wherever it is given.
    std::vector<int> positional;
    int passwordFd = -1;
    bool fdGiven = false;
    // --password-fd may stand anywhere among the arguments, with its number either after '=' or as
    // the next argument; every other argument is positional, in order.
    for (int i = 1; i < argc; ++i) {
        const char* option = "--password-fd";
        const size_t optionLength = std::strlen(option);
        if (std::strncmp(argv[i], option, optionLength) == 0 &&
            (argv[i][optionLength] == '\0' || argv[i][optionLength] == '=')) {
            const char* number = argv[i][optionLength] == '=' ? argv[i] + optionLength + 1
                                                              : (i + 1 < argc ? argv[++i] : nullptr);
            passwordFd = DescriptorNumber(number);
            // The option given twice is refused as well as a missing or non-numeric descriptor.
            if (fdGiven || passwordFd < 0)
                return Usage("--password-fd needs one descriptor number");
            fdGiven = true;
            continue;
        }
        positional.push_back(i);
    }
    const TMode* mode = nullptr;
    bool encrypt = false;
    if (!positional.empty()) {
        const char* modeSwitch = argv[positional[0]];
        // The switches in the table are all distinct, so at most one row matches and the loop does
        // not need to stop early.
        for (const TMode& m : kModes) {
            if (std::strcmp(modeSwitch, m.encryptSwitch) == 0 ||
                std::strcmp(modeSwitch, m.decryptSwitch) == 0) {
                mode = &m;
                encrypt = std::strcmp(modeSwitch, m.encryptSwitch) == 0;
            }
        }
    }
    // With a descriptor the positional arguments are MODE SOURCE DESTINATION; without one a
    // fourth, the password, is needed.
    const size_t expected = fdGiven ? 3 : 4;
    if (!mode || positional.size() != expected) {
        if (mode && positional.size() == 3 && !fdGiven)
            return Usage("a password is needed");
        if (mode && positional.size() == 4 && fdGiven)
            return Usage("give the password either with --password-fd or as an argument, not both");
        return Usage("wrong arguments");
    }
    const std::string source = argv[positional[1]];
    const std::string destination = argv[positional[2]];
    std::string password;
    if (fdGiven) {
        std::string error;
        const bool read = ReadPasswordFrom(passwordFd, password, error);
        ::close(passwordFd);
        if (!read) {
            // A partly read password is wiped before the usage message.
            OPENSSL_cleanse(password.data(), password.size());
            return Usage(error.c_str());
        }
    } else {
        char* argument = argv[positional[3]];
        password = argument;
        // Shortens the time in which the password can be read from the process list; it cannot close it.
        std::memset(argument, 'x', std::strlen(argument));
        std::fputs(
            "crypt: warning: a password given as an argument can be read by every user of this "
            "computer while crypt runs; give it with --password-fd instead\n",
            stderr);
    }
    // An empty password, from either source, is a usage error with exit status 2.
    if (password.empty()) {
        std::fputs("crypt: a password is needed\n", stderr);
        return 2;
    }
    // Worked out before the source is opened, so the same-file check below compares against the
    // real output path.
    const std::string target = OutputPath(source, destination, encrypt);

    std::string error;
    TProviders providers;
    if (!providers.Load(*mode, error))
        return Fail(error);
    TFd in;
    // O_CLOEXEC keeps the source descriptor from reaching any process that OpenSSL might start.
    in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0)
        return Fail(SystemError("cannot open", source, errno));
    struct stat sourceStatus {};
    // A regular file is required because Decrypt takes the ciphertext length from this size.
    if (::fstat(in.fd, &sourceStatus) != 0 || !S_ISREG(sourceStatus.st_mode))
        return Fail("\"" + source + "\" is not a regular file");
    struct stat targetStatus {};
    // Same device and inode means the output would be renamed over its own input, so this is
    // refused.
    if (::stat(target.c_str(), &targetStatus) == 0 && targetStatus.st_dev == sourceStatus.st_dev &&
        targetStatus.st_ino == sourceStatus.st_ino)
        return Fail("source and destination are the same file");
    const int result = encrypt ? Encrypt(*mode, in.fd, target, password)
                               : Decrypt(*mode, in.fd, sourceStatus.st_size, target, password);
    // The password is wiped after either operation, before the exit status is returned.
    OPENSSL_cleanse(password.data(), password.size());
    return result;
}
