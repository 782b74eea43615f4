#pragma once
// The update server's side of an update, on libcurl: log in, ask a file's size, fetch a file into a
// local folder. Passive mode. Everything blocks the calling thread; a pump callback runs while a
// transfer waits, which is where the caller lets its window messages run and can ask to stop.
#include "update/UpdateInfo.h"

#include <functional>
#include <optional>
#include <string>

typedef void CURL;

namespace tarnix {

enum class FtpStatus {
    Ok,
    ConnectFailed,  // no connection or no login
    TransferFailed, // connected, but the file could not be had (missing, broken off, not writable)
    Cancelled,      // the pump asked to stop
    Incomplete,     // the transfer ended, but with another number of bytes than the server reported
    DigestDiffers,  // the file is not the one its digest describes
    TooLarge,       // the server stated, or sent, more bytes than the download may have
};

// The most an update information file may have (it is read whole), and the most an update package may.
constexpr long long MaxUpdateInfoBytes = 64 * 1024;
constexpr long long MaxPackageBytes = 512LL * 1024 * 1024;

struct FtpResult {
    FtpStatus status = FtpStatus::Ok;
    std::string detail; // what libcurl said, for a log or the command-line tool
    long long bytes = 0;
    long long expected = 0;     // the size the server reported; 0 when it reported none
    bool sizeChecked = false;   // the bytes received were compared with the reported size
    bool digestChecked = false; // the file was compared with the digest it was given
    bool ok() const { return status == FtpStatus::Ok; }
    // A download neither size nor digest could vouch for: it may have been cut short.
    bool unchecked() const { return ok() && !sizeChecked && !digestChecked; }
};

// What a download is checked against before it takes its name: the size the server reported (0: none)
// and the digest in lower-case hex (empty: none); and the most bytes it may have: a stated size above
// it fetches nothing, a transfer that passes it is broken off (TooLarge).
struct DownloadCheck {
    long long size = 0;
    std::string sha256;
    long long limit = MaxPackageBytes;
};

struct FtpTimeouts {
    long connectSeconds = 10; // to connect and log in
    long stalledSeconds = 30; // a transfer that moves no byte for this long is broken off
};

class FtpSession {
public:
    explicit FtpSession(UpdateAccount account, FtpTimeouts timeouts = {});
    ~FtpSession();
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    // Runs while a transfer waits or moves; returning false breaks the transfer off (Cancelled).
    void setPump(std::function<bool()> pump) { pump_ = std::move(pump); }

    // Connects and logs in; the connection is kept for the transfers that follow.
    FtpResult connect();
    // The server's size of a file in the start folder: 0 when the server gives none.
    std::optional<long long> remoteSize(const std::string& name, FtpResult* result = nullptr);
    // Fetches a file of the start folder into localPath through a temporary beside it, which takes the
    // name only once complete and checked: the bytes against the size the server reported (check.size,
    // else what it said when the transfer began) and the file against check.sha256. A transfer broken
    // off, cut short, too large or differing from its digest leaves neither the temporary nor a changed
    // localPath. onThousand is called with the count at every whole thousand bytes the transfer passes.
    FtpResult download(const std::string& name, const std::string& localPath,
                       std::function<void(long long count)> onThousand = {}, const DownloadCheck& check = {});
    // Drops the connection (errors ignored).
    void disconnect();
    const UpdateAccount& account() const { return account_; }

private:
    std::string url(const std::string& name) const;
    void setCommonOptions();
    FtpResult finish(int code, FtpStatus failure);

    UpdateAccount account_;
    FtpTimeouts timeouts_;
    std::function<bool()> pump_;
    CURL* curl_ = nullptr;
    char errorBuffer_[256] = {};
};

// The look-up: fetches the information file into folder, at most limit bytes of it (TooLarge beyond),
// reads it into *text and deletes it; nothing of it stays in folder, whatever the outcome.
FtpResult fetchUpdateInfoText(FtpSession& ftp, const std::string& folder, std::string* text,
                              long long limit = MaxUpdateInfoBytes);

// The SHA-256 digest of a file in lower-case hex; empty when it cannot be read.
std::string sha256OfFile(const std::string& path);
std::string sha256Hex(const std::string& data);

} // namespace tarnix
