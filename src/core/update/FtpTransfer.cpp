/*
 * Talks to an FTP update server through one libcurl easy handle per session: logging in, asking a
 * file's size, and downloading a file into a temporary beside its destination that is renamed into
 * place only after its byte count and SHA-256 check out. Every request first calls
 * setCommonOptions, which resets the handle and reinstalls credentials, timeouts, the pump
 * callback and a discarding write callback. Each request then goes through finish, which maps the
 * libcurl code to an FtpStatus. download swaps in writeToFile with a Sink that counts bytes,
 * enforces the limit and reports each thousand; remoteSize and download connect first when no
 * handle exists yet. The digest helpers hash a string or a file with OpenSSL EVP into lower-case
 * hex.
 */
#include "update/FtpTransfer.h"

#include "base/Files.h"

#include <cstdio>
#include <curl/curl.h>
#include <memory>
#include <openssl/evp.h>

namespace tarnix {

namespace {

// The initializer of the function-local static runs curl_global_init once per process, however
// many sessions are built; its result is kept only to force that single call and is not reported.
void initCurlOnce() {
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

// The state writeToFile shares with download for one transfer: the open temporary, the bytes
// accepted so far, the thousand-byte callback, and flags download reads afterwards to choose
// TooLarge or TransferFailed over libcurl's own error.
struct Sink {
    CURL* curl = nullptr;
    std::FILE* file = nullptr;
    long long count = 0;
    const std::function<void(long long)>* onThousand = nullptr;
    long long limit = 0; // 0: none
    bool writeFailed = false;
    bool tooLarge = false;
    bool announcedTooLarge = false; // tooLarge by the size the server announced
};

// Returning fewer bytes than handed over (0 here) makes libcurl end the transfer with a write
// error, which download then reinterprets from the Sink's flags.
size_t writeToFile(char* data, size_t size, size_t n, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t bytes = size * n;
    if (sink->limit > 0) {
        // A size the server announced as the transfer began (its reply to RETR) above the limit: not a
        // byte is kept. Asked here, as libcurl holds such a size against its own limit in some
        // versions only.
        curl_off_t announced = -1;
        // Only on the first piece (count still 0), so the announced size is looked at once per
        // transfer, before anything is written.
        if (sink->count == 0 &&
            curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
            announced > sink->limit) {
            sink->tooLarge = sink->announcedTooLarge = true;
            return 0; // breaks the transfer off
        }
        // Whatever the server says of the size, no more than the limit reaches the disk, and a piece
        // that would pass it is refused whole.
        if (sink->count + static_cast<long long>(bytes) > sink->limit) {
            sink->tooLarge = true;
            return 0;
        }
    }
    // A short write is recorded so download reports the file as unwritable rather than passing on
    // libcurl's generic write error.
    if (std::fwrite(data, 1, bytes, sink->file) != bytes) {
        sink->writeFailed = true;
        return 0;
    }
    // Each whole thousand crossed by this piece is reported once: with before 1500 and 2000 new
    // bytes the count becomes 3500, k runs from 2 to 3, and onThousand gets 2000 then 3000.
    const long long before = sink->count;
    sink->count += static_cast<long long>(bytes);
    if (sink->onThousand && *sink->onThousand)
        for (long long k = before / 1000 + 1; k <= sink->count / 1000; ++k)
            (*sink->onThousand)(k * 1000);
    return bytes;
}

// Installed as the transfer-info callback, so it runs throughout every perform; a nonzero return
// ends the perform with CURLE_ABORTED_BY_CALLBACK, which finish turns into Cancelled. An empty
// pump never stops a transfer.
int pumpFromCurl(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* pump = static_cast<std::function<bool()>*>(user);
    if (*pump && !(*pump)())
        return 1; // breaks the transfer off
    return 0;
}

// The default write callback of setCommonOptions: it claims every byte as handled, so a request
// that installs no Sink keeps nothing it receives.
size_t discard(char*, size_t size, size_t n, void*) {
    return size * n;
}

} // namespace

FtpSession::FtpSession(UpdateAccount account, FtpTimeouts timeouts)
    : account_(std::move(account)), timeouts_(timeouts) {
    initCurlOnce();
}

FtpSession::~FtpSession() {
    disconnect();
}

std::string FtpSession::url(const std::string& name) const {
    std::string u = "ftp://" + account_.host + ":" + std::to_string(account_.port) + "/";
    if (!name.empty()) {
        std::unique_ptr<char, void (*)(void*)> escaped(curl_easy_escape(curl_, name.c_str(), 0),
                                                       [](void* p) { curl_free(p); });
        u += escaped ? escaped.get() : name;
    }
    return u;
}

void FtpSession::setCommonOptions() {
    // Clears every option of the previous request (NOBODY, the write callback and its data, the
    // size bound) while the handle keeps its connection, so each request starts from these
    // settings alone.
    curl_easy_reset(curl_);
    // Emptied so finish can tell whether this request wrote an error message.
    errorBuffer_[0] = 0;
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(curl_, CURLOPT_USERNAME, account_.user.c_str());
    curl_easy_setopt(curl_, CURLOPT_PASSWORD, account_.password.c_str());
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, timeouts_.connectSeconds);
    curl_easy_setopt(curl_, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeouts_.stalledSeconds);
    // A transfer moving less than one byte per second for stalledSeconds is aborted, which carries
    // out the stall rule of FtpTimeouts.
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, timeouts_.stalledSeconds);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "ftp");
    // Progress must be switched on for the transfer-info callback, and so for the pump, to run at
    // all.
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, pumpFromCurl);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, &pump_);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, discard);
}

// CURLE_OK gives a default result with status Ok. Otherwise failure is the fallback, an abort by
// the pump becomes Cancelled, and resolve, connect, login and odd-reply errors become
// ConnectFailed whatever the caller passed; the detail prefers the error buffer's text over the
// code's generic string.
FtpResult FtpSession::finish(int code, FtpStatus failure) {
    FtpResult r;
    if (code == CURLE_OK)
        return r;
    r.status = code == CURLE_ABORTED_BY_CALLBACK ? FtpStatus::Cancelled : failure;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_LOGIN_DENIED:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
        r.status = FtpStatus::ConnectFailed;
        break;
    case CURLE_PARTIAL_FILE: // fewer bytes than the server announced
        r.status = FtpStatus::Incomplete;
        break;
    default:
        break;
    }
    r.detail = errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(static_cast<CURLcode>(code));
    return r;
}

// A NOBODY request on the root URL logs in without fetching data; the handle is created once and
// kept until disconnect.
FtpResult FtpSession::connect() {
    if (!curl_)
        curl_ = curl_easy_init();
    if (!curl_)
        return {FtpStatus::ConnectFailed, "libcurl could not start", 0};
    setCommonOptions();
    curl_easy_setopt(curl_, CURLOPT_URL, url({}).c_str());
    curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
    return finish(curl_easy_perform(curl_), FtpStatus::ConnectFailed);
}

// With NOBODY on the file's URL libcurl learns the size without fetching the body; a failed
// request, such as for a missing file, gives nullopt and puts the result in *result.
std::optional<long long> FtpSession::remoteSize(const std::string& name, FtpResult* result) {
    FtpResult r;
    if (!curl_) {
        r = connect();
        if (!r.ok()) {
            if (result)
                *result = r;
            return std::nullopt;
        }
    }
    setCommonOptions();
    curl_easy_setopt(curl_, CURLOPT_URL, url(name).c_str());
    curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
    r = finish(curl_easy_perform(curl_), FtpStatus::TransferFailed);
    if (result)
        *result = r;
    if (!r.ok())
        return std::nullopt;
    curl_off_t size = -1;
    curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    // An unknown size (-1) and a zero size both come out as 0.
    return size > 0 ? static_cast<long long>(size) : 0;
}

FtpResult FtpSession::download(const std::string& name, const std::string& localPath,
                               std::function<void(long long)> onThousand, const DownloadCheck& check) {
    if (!curl_) {
        FtpResult r = connect();
        if (!r.ok())
            return r;
    }
    // Refused before any temporary exists when the size the caller already has is above the limit.
    if (check.limit > 0 && check.size > check.limit) {
        FtpResult r{FtpStatus::TooLarge, "the server states " + std::to_string(check.size) +
                                             " bytes, more than the " + std::to_string(check.limit) +
                                             " allowed"};
        r.expected = check.size;
        return r;
    }
    std::string why;
    const std::string part = makeTemporaryBeside(localPath, &why);
    if (part.empty())
        return {FtpStatus::TransferFailed, "cannot write beside " + localPath + ": " + why};
    Sink sink;
    sink.file = std::fopen(part.c_str(), "wb");
    if (!sink.file) {
        // Removes whatever makeTemporaryBeside left at that path, since nothing will be written to
        // it.
        std::remove(part.c_str());
        return {FtpStatus::TransferFailed, "cannot write " + part};
    }
    sink.curl = curl_;
    // Points at the parameter itself, which stays alive because the perform finishes inside this
    // call.
    sink.onThousand = &onThousand;
    sink.limit = check.limit;
    setCommonOptions();
    curl_easy_setopt(curl_, CURLOPT_URL, url(name).c_str());
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &sink);
    // libcurl's own bound as well, one byte beyond ours: it may refuse a size announced beyond that
    // before the data connection opens. Since 8.4 it also cuts a transfer at its bound, handing over
    // the bytes below it first; one byte beyond, the piece that passes the limit still reaches
    // writeToFile whole and is refused there, on every version alike.
    if (check.limit > 0)
        curl_easy_setopt(curl_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(check.limit + 1));
    const int code = curl_easy_perform(curl_);
    FtpResult r = finish(code, FtpStatus::TransferFailed);
    // Closed before any check, so the bytes are flushed when sha256OfFile reopens the file and
    // when it is renamed or removed.
    const bool closed = std::fclose(sink.file) == 0;
    r.bytes = sink.count;
    // Both the Sink's own refusal and libcurl's size bound count as TooLarge, and the partial
    // temporary goes; expected is the caller's size, else the announced one.
    if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        r.status = FtpStatus::TooLarge;
        curl_off_t announced = -1;
        curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        r.expected = check.size > 0 ? check.size : announced > 0 ? static_cast<long long>(announced) : 0;
        // The detail says whether the bytes themselves passed the limit or only the announced size
        // did; libcurl's size error without tooLarge counts as announced.
        r.detail = sink.tooLarge && !sink.announcedTooLarge
                       ? "more than " + std::to_string(check.limit) + " bytes arrived"
                       : "the server announced more than " + std::to_string(check.limit) + " bytes";
        std::remove(part.c_str());
        return r;
    }
    // A write or close failure replaces only an otherwise successful outcome; an error libcurl
    // reported stays as it is.
    if (r.ok() && (!closed || sink.writeFailed)) {
        r.status = FtpStatus::TransferFailed;
        r.detail = "cannot write " + part;
    }
    // The size the server reported: asked before the transfer, or announced when it began.
    r.expected = check.size;
    if (r.expected <= 0) {
        curl_off_t announced = -1;
        curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        r.expected = announced > 0 ? static_cast<long long>(announced) : 0;
    }
    // Compared only after success or libcurl's own partial-file error: with 1000 expected and 980
    // received the status becomes Incomplete with "980 of 1000 bytes arrived". With no known size
    // sizeChecked stays false, so unchecked() can flag the download.
    if (r.expected > 0 && (r.ok() || r.status == FtpStatus::Incomplete)) {
        r.sizeChecked = true;
        if (r.bytes != r.expected)
            r.status = FtpStatus::Incomplete;
    }
    if (r.status == FtpStatus::Incomplete && r.expected > 0)
        r.detail = std::to_string(r.bytes) + " of " + std::to_string(r.expected) + " bytes arrived";
    // Checked only when all else succeeded and a digest was given; sha256OfFile returns empty when
    // it cannot read, and that differs from any given digest.
    if (r.ok() && !check.sha256.empty()) {
        r.digestChecked = true;
        if (sha256OfFile(part) != check.sha256) {
            r.status = FtpStatus::DigestDiffers;
            r.detail = "the SHA-256 of " + name + " differs from the one it was given";
        }
    }
    // Flushed to disk before it takes the package's name (a crash then leaves the old file or the new).
    if (r.ok() && !replaceFileAtomic(part, localPath, &why)) {
        r.status = FtpStatus::TransferFailed;
        r.detail = "cannot rename " + part + ": " + why;
    }
    // Every failure removes the temporary, so localPath is either untouched or fully replaced.
    if (!r.ok())
        std::remove(part.c_str());
    return r;
}

// The local copy is removed both before and after, so none stays in folder whatever the outcome.
// The check carries no size or digest: only the limit and any size the server announces guard the
// download.
FtpResult fetchUpdateInfoText(FtpSession& ftp, const std::string& folder, std::string* text,
                              long long limit) {
    const std::string local = joinPath(folder, UpdateInfoFileName);
    std::remove(local.c_str());
    DownloadCheck check;
    check.limit = limit;
    FtpResult r = ftp.download(UpdateInfoFileName, local, {}, check);
    if (r.ok()) {
        // No larger than the limit: the download stops there.
        std::optional<std::string> read = readFile(local);
        if (!read) {
            r.status = FtpStatus::TransferFailed;
            r.detail = "cannot read " + local;
        } else if (text) {
            *text = std::move(*read);
        }
    }
    std::remove(local.c_str());
    return r;
}

// Leaves curl_ null, so the next remoteSize or download connects again.
void FtpSession::disconnect() {
    if (curl_)
        curl_easy_cleanup(curl_);
    curl_ = nullptr;
}

namespace {

// Owns one EVP context and frees it on every return path; ctx is null when allocation failed,
// which both callers test before use.
struct DigestContext {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~DigestContext() { EVP_MD_CTX_free(ctx); }
};

// Each digest byte becomes two hex digits, high nibble first (0xA5 gives "a5"), so SHA-256's 32
// bytes give 64 characters; empty when finalising fails.
std::string finishDigest(EVP_MD_CTX* ctx) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx, md, &len) != 1)
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < len; ++i) {
        hex += digits[md[i] >> 4];
        hex += digits[md[i] & 15];
    }
    return hex;
}

} // namespace

// Empty when any OpenSSL step fails.
std::string sha256Hex(const std::string& data) {
    DigestContext d;
    if (!d.ctx || EVP_DigestInit_ex(d.ctx, EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(d.ctx, data.data(), data.size()) != 1)
        return {};
    return finishDigest(d.ctx);
}

// Reads in 64 KiB pieces, so a large package is never held in memory whole; a read error gives an
// empty string rather than a digest of part of the file.
std::string sha256OfFile(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    DigestContext d;
    if (!f || !d.ctx || EVP_DigestInit_ex(d.ctx, EVP_sha256(), nullptr) != 1)
        return {};
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0)
        if (EVP_DigestUpdate(d.ctx, buf, n) != 1)
            return {};
    if (std::ferror(f.get()))
        return {};
    return finishDigest(d.ctx);
}

} // namespace tarnix
