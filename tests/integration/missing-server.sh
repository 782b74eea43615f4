# Sourced by the scripts that need a real server or client (MariaDB, the FTP server's library): when
# it is not installed here, `missing_server WHAT` ends the script. Under CI (CI set) that fails the
# run, since CI installs everything the tests need; elsewhere the script exits 77, which CTest reports
# as skipped rather than passed.
missing_server() {
    if [ -n "${CI:-}" ]; then
        echo "FAIL: $1 is missing, and CI needs it"
        exit 1
    fi
    echo "SKIP: $1 is missing"
    exit 77
}
