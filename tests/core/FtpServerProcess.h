#pragma once
// A real FTP server for the update tests (tests/servers/ftp_server.py on pyftpdlib), started on a free
// port of 127.0.0.1 and stopped by its process id.
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tarnix::test {

// The Debian Python that has pyftpdlib, rather than whatever python3 comes first on the path.
inline std::string testPython() {
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

class FtpServerProcess {
public:
    // rate: bytes a second for downloads, 0 for no limit; more: further options of the server
    // ("--no-size", "--truncate", "N").
    FtpServerProcess(const std::string& root, int rate = 0, const std::vector<std::string>& more = {}) {
        int out[2];
        if (pipe(out) != 0)
            return;
        const std::string script = std::string(TARNIX_TEST_SERVERS) + "/ftp_server.py";
        std::vector<std::string> args = {testPython(), script, root};
        if (rate > 0)
            args.insert(args.end(), {"--rate", std::to_string(rate)});
        args.insert(args.end(), more.begin(), more.end());
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        if (std::FILE* f = fdopen(out[0], "r")) {
            if (std::fscanf(f, "%d", &port_) != 1)
                port_ = 0;
            std::fclose(f);
        } else {
            close(out[0]);
        }
    }
    ~FtpServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    FtpServerProcess(const FtpServerProcess&) = delete;
    FtpServerProcess& operator=(const FtpServerProcess&) = delete;

    int port() const { return port_; } // 0 when the server did not start
    // Whether the server can run here at all (pyftpdlib installed).
    static bool available() {
        return std::system((testPython() + " -c 'import pyftpdlib' 2>/dev/null").c_str()) == 0;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace tarnix::test
