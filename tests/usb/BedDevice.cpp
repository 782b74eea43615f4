#include "BedDevice.h"

#include "base/Pacer.h"

#include <umockdev.h>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <linux/usb/ch9.h>
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>

namespace tarnix::usbbed {

namespace {

// How long a non-blocking reap waits for a transfer in flight before it says "nothing yet". The device
// node is a plain file, so libusb's poll of it always returns at once; answering its reap only when a
// transfer has ended spares both sides a busy loop.
constexpr double ReapHoldMs = 50;

constexpr uint32_t Capabilities = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                                  USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;

constexpr double Never = std::numeric_limits<double>::infinity();

int nextAddress = 2; // address 1 is the root hub's

// The ttyUSB numbers in use (with the bed's lock held).
std::set<int>& ttyNumbersInUse() {
    static std::set<int> numbers;
    return numbers;
}

// The messages of umockdev's preload: a request from the program, the answers and memory requests
// back. All fields are unsigned long.
enum : unsigned long {
    ReqIoctl = 1,
    ReqRead = 7,
    ReqWrite = 8,
    ResDone = 3,
    ResReadMem = 5,
    ResWriteMem = 6,
};
struct Message {
    unsigned long cmd = 0, arg1 = 0, arg2 = 0;
};

bool readAll(int fd, void* p, size_t n) {
    auto* b = static_cast<uint8_t*>(p);
    while (n) {
        ssize_t r = ::read(fd, b, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        b += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool writeAll(int fd, const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    while (n) {
        ssize_t r = ::send(fd, b, n, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        b += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// The command a bulk write starts with: its text up to the NUL, when that is a command of the catalogue.
std::string commandOf(const Bytes& data) {
    const size_t head = std::min<size_t>(data.size(), 16);
    const auto* nul = static_cast<const uint8_t*>(std::memchr(data.data(), 0, head));
    if (!nul)
        return {};
    std::string text(reinterpret_cast<const char*>(data.data()), static_cast<size_t>(nul - data.data()));
    return findCommand(text) ? text : std::string();
}

std::string hex2(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x", v);
    return buf;
}

} // namespace

std::mutex& BedLock() {
    static std::mutex m;
    return m;
}

BedLog::BedLog(const std::string& path) {
    if (!path.empty())
        file_ = std::fopen(path.c_str(), "w");
}

BedLog::~BedLog() {
    if (file_)
        std::fclose(file_);
}

void BedLog::line(int device, const std::string& text) {
    std::lock_guard lock(mutex_);
    if (!file_)
        return;
    std::fprintf(file_, "%.3f dev%d %s\n", pacer().nowMs(), device, text.c_str());
    std::fflush(file_);
}

// The program's end of one open file: its requests, its memory, the answers. Writes into the
// program's memory wait and go out with the answer, in one piece.
class BedDevice::Peer {
public:
    explicit Peer(int fd) : fd_(fd) {
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0)
            pid_ = cred.pid;
    }
    // Whether the program has loaded a library whose file name contains name.
    bool hasLoaded(const std::string& name) const {
        std::ifstream maps("/proc/" + std::to_string(pid_) + "/maps");
        for (std::string line; std::getline(maps, line);)
            if (line.find(name) != std::string::npos)
                return true;
        return false;
    }
    bool request(Message& m) { return readAll(fd_, &m, sizeof m); }
    bool readMem(unsigned long address, void* into, size_t n) {
        if (n == 0)
            return true;
        // The program is the bed's own descendant, so its memory can be read straight away; a round trip
        // over the socket is the way when that is not allowed (a container without it, say).
        if (pid_ > 0) {
            iovec local{into, n}, remote{reinterpret_cast<void*>(address), n};
            if (::process_vm_readv(pid_, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(n))
                return true;
        }
        const Message m{ResReadMem, address, n};
        return writeAll(fd_, &m, sizeof m) && readAll(fd_, into, n);
    }
    void writeMem(unsigned long address, const void* from, size_t n) {
        if (n == 0)
            return;
        const Message m{ResWriteMem, address, n};
        out_.append(reinterpret_cast<const char*>(&m), sizeof m);
        out_.append(static_cast<const char*>(from), n);
    }
    void answer(long result, int error) {
        const Message m{ResDone, static_cast<unsigned long>(result), static_cast<unsigned long>(error)};
        out_.append(reinterpret_cast<const char*>(&m), sizeof m);
        writeAll(fd_, out_.data(), out_.size());
        out_.clear();
    }

private:
    int fd_;
    pid_t pid_ = 0;
    std::string out_;
};

// One URB the program submitted: where it lies in the program's memory, and how it ended.
struct BedDevice::Urb {
    unsigned long address = 0; // the usbdevfs_urb
    unsigned long buffer = 0;  // its buffer
    uint8_t type = 0, endpoint = 0;
    int length = 0;
    int status = 0, actual = 0;
    Bytes in;            // what an IN transfer brings back
    size_t inOffset = 0; // where in the buffer it goes (after the setup packet of a control transfer)
    Bytes out;           // what an OUT transfer carries to the chip
    size_t outTaken = 0; // how much of it the chip has taken
    double doneAtMs = 0; // when it is reported finished (the end of its frame, with frame timing)
};

// One open file of the device's node, served by its own thread.
struct BedDevice::Client {
    int fd = -1;
    int generation = 0;
    bool finished = false;
    bool reapsAtHome = false; // the bed's library in the program hands finished URBs to its reaps
    std::thread thread;
    std::deque<std::unique_ptr<Urb>> inFlight;  // IN transfers the chip has not finished, in order
    std::deque<std::unique_ptr<Urb>> outFlight; // OUT transfers the chip has not taken whole, in order
    std::deque<std::unique_ptr<Urb>> done;      // finished, waiting to be reaped
};

BedDevice::BedDevice(UMockdevTestbed* bed, BedLog& log, int number, DeviceSetup setup,
                     SimController* controller, std::function<void()> eepromChanged,
                     std::function<void(int, std::function<void()>)> runLater, bool frames)
    : bed_(bed), log_(log), number_(number), setup_(std::move(setup)),
      chip_(setup_.description, setup_.serial, controller, ChipModelOf(setup_)),
      eepromChanged_(std::move(eepromChanged)), runLater_(std::move(runLater)), frames_(frames) {
    if (setup_.stall != DeviceSetup::Stall::None && setup_.stallCommand.empty()) {
        (setup_.stall == DeviceSetup::Stall::In ? haltIn_ : haltOut_) = true;
        stallDone_ = true;
    }
}

BedDevice::~BedDevice() {
    shutDown();
}

double BedDevice::now() const {
    return pacer().nowMs();
}

void BedDevice::log(const std::string& text) {
    log_.line(number_, text);
}

bool BedDevice::present(const Client& c) const {
    return plugged_ && !stopping_ && c.generation == generation_;
}

void BedDevice::plugIn() {
    devnum_ = nextAddress++;
    ++generation_;
    plugged_ = true;
    kernelDriver_ = true;
    claimedBy_ = nullptr;

    char node[40];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", BedBus, devnum_);
    devnode_ = node;
    syspath_ = "/sys/devices/" + std::to_string(BedBus) + "-" + std::to_string(number_);
    const std::string root = rootDir();
    if (setup_.deny) {
        // A mark the program's open() is refused on (see BedPreload.cpp): the node belongs to root only.
        const std::string marks = root + "/tarnix-denied/";
        g_mkdir_with_parents(marks.c_str(), 0755);
        std::string mark = devnode_;
        std::replace(mark.begin(), mark.end(), '/', '_');
        g_file_set_contents((marks + mark).c_str(), "", 0, nullptr);
    }

    // The socket first: a program that hears of the device at once may open it at once.
    socketPath_ = root + "/ioctl" + devnode_;
    g_mkdir_with_parents(socketPath_.substr(0, socketPath_.rfind('/')).c_str(), 0755);
    ::unlink(socketPath_.c_str());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath_.c_str());
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0) {
        log("cannot listen on " + socketPath_ + ": " + std::strerror(errno));
    } else {
        acceptors_.emplace_back(&BedDevice::acceptLoop, this, listenFd_, generation_);
    }

    // The sysfs entry as the kernel shows a full-speed FT245R or FT232R, the udev properties, the descriptors
    // and the node (a plain file: usbdevfs calls on it come to the socket), all in one record, so that the
    // "add" event goes out only once everything is in place.
    const int minor = (BedBus - 1) * 128 + devnum_ - 1;
    std::string record = "P: " + syspath_.substr(4) + "\n";
    record += "N: " + devnode_.substr(5) + "\n";
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, std::string>>{{"DEVNAME", devnode_},
                                                          {"DEVTYPE", "usb_device"},
                                                          {"DRIVER", "usb"},
                                                          {"SUBSYSTEM", "usb"},
                                                          {"PRODUCT", "403/6001/600"},
                                                          {"BUSNUM", std::to_string(BedBus)},
                                                          {"DEVNUM", std::to_string(devnum_)},
                                                          {"MAJOR", "189"},
                                                          {"MINOR", std::to_string(minor)}})
        record += "E: " + key + "=" + value + "\n";
    std::vector<std::pair<std::string, std::string>> attributes{{"busnum", std::to_string(BedBus)},
                                                                {"devnum", std::to_string(devnum_)},
                                                                {"dev", "189:" + std::to_string(minor)},
                                                                {"speed", "12"},
                                                                {"bConfigurationValue", "1"},
                                                                {"bNumConfigurations", "1"},
                                                                {"bNumInterfaces", " 1"},
                                                                {"idVendor", "0403"},
                                                                {"idProduct", "6001"},
                                                                {"bcdDevice", "0600"},
                                                                {"bMaxPacketSize0", "8"},
                                                                {"version", " 2.00"},
                                                                {"manufacturer", "FTDI"},
                                                                {"product", setup_.description}};
    if (setup_.serial)
        attributes.emplace_back("serial", *setup_.serial);
    for (const auto& [key, value] : attributes)
        record += "A: " + key + "=" + value + "\n";
    record += "H: descriptors=";
    for (uint8_t b : chip_.sysfsDescriptors())
        record += hex2(b);
    record += "\n";
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(bed_, record.c_str(), &error)) {
        log("cannot add " + syspath_ + ": " + (error ? error->message : "?"));
        g_clear_error(&error);
    }
    log("plugged in at " + devnode_ + " (" + setup_.description + ", serial " +
        (setup_.serial ? "\"" + *setup_.serial + "\"" : std::string("none")) + ")");
    addInterface();
    if (setup_.busy)
        bindInterface("usbfs");
    addTty();
    if (setup_.unplugMs >= 0 && !unplugDone_ && generation_ == 1)
        runLater_(setup_.unplugMs, [this] {
            std::lock_guard lock(BedLock());
            if (!stopping_ && plugged_ && !unplugDone_)
                unplug();
        });
}

std::string BedDevice::rootDir() const {
    gchar* text = umockdev_testbed_get_root_dir(bed_);
    const std::string root = text;
    g_free(text);
    return root;
}

std::string BedDevice::interfacePath() const {
    return syspath_ + "/" + std::to_string(BedBus) + "-" + std::to_string(number_) + ":1.0";
}

void BedDevice::addInterface() {
    const std::string record = "P: " + interfacePath().substr(4) +
                               "\nE: DEVTYPE=usb_interface\nE: SUBSYSTEM=usb\nE: INTERFACE=255/255/255\n"
                               "A: bInterfaceNumber=00\nA: bInterfaceClass=ff\nA: bInterfaceSubClass=ff\n"
                               "A: bInterfaceProtocol=ff\nA: bNumEndpoints=02\nA: interface=" +
                               setup_.description + "\n";
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(bed_, record.c_str(), &error)) {
        log("cannot add " + interfacePath() + ": " + (error ? error->message : "?"));
        g_clear_error(&error);
    }
}

void BedDevice::bindInterface(const char* driver) {
    // The interface's "driver" link names the driver bound to it: the serial driver, usbfs while a
    // program has claimed it, none in between.
    const std::string root = rootDir();
    const std::string link = root + interfacePath() + "/driver";
    ::unlink(link.c_str());
    if (!driver)
        return;
    const std::string folder = root + "/sys/bus/usb/drivers/" + driver;
    g_mkdir_with_parents(folder.c_str(), 0755);
    const std::string target = std::string("../../../bus/usb/drivers/") + driver;
    if (::symlink(target.c_str(), link.c_str()) != 0)
        log("cannot link " + link + ": " + std::strerror(errno));
}

void BedDevice::addTty() {
    // A chip another program holds has no serial driver bound to it.
    if (ttyNumber_ >= 0 || setup_.busy || !kernelDriver_ || !plugged_)
        return;
    int n = 0;
    while (ttyNumbersInUse().count(n))
        ++n;
    ttyNumber_ = n;
    ttyNumbersInUse().insert(n);
    const std::string name = "ttyUSB" + std::to_string(n);
    const std::string port = interfacePath() + "/" + name;
    const std::string tty = port + "/tty/" + name;
    // Parents before children, each with the attributes and properties the kernel gives it.
    const std::string records[] = {
        "P: " + port.substr(4) +
            "\nE: DRIVER=ftdi_sio\nE: SUBSYSTEM=usb-serial\nA: port_number=0\nL: driver=../../../../bus/"
            "usb-serial/drivers/ftdi_sio\n",
        "P: " + tty.substr(4) + "\nE: DEVNAME=/dev/" + name + "\nE: SUBSYSTEM=tty\nE: MAJOR=188\nE: MINOR=" +
            std::to_string(n) + "\nA: dev=188:" + std::to_string(n) + "\n",
    };
    const std::string root = rootDir();
    g_mkdir_with_parents((root + "/sys/bus/usb-serial/drivers/ftdi_sio").c_str(), 0755);
    for (const std::string& record : records) {
        GError* error = nullptr;
        if (!umockdev_testbed_add_from_string(bed_, record.c_str(), &error)) {
            log("cannot add " + record.substr(3, record.find('\n') - 3) + ": " +
                (error ? error->message : "?"));
            g_clear_error(&error);
        }
    }
    bindInterface("ftdi_sio");
    // The driver's folder lists the port it drives.
    const std::string listed = root + "/sys/bus/usb-serial/drivers/ftdi_sio/" + name;
    ::unlink(listed.c_str());
    if (::symlink(("../../../.." + port.substr(4)).c_str(), listed.c_str()) != 0)
        log("cannot link " + listed + ": " + std::strerror(errno));
    // Its node, a plain file (umockdev's own tty nodes cannot come back once removed).
    g_mkdir_with_parents((root + "/dev").c_str(), 0755);
    g_file_set_contents((root + "/dev/" + name).c_str(), "", 0, nullptr);
    // The tty's "device" link leads to the serial port it belongs to, as in the kernel's sysfs.
    const std::string link = root + tty + "/device";
    ::unlink(link.c_str());
    const std::string target = "../../../" + name;
    if (::symlink(target.c_str(), link.c_str()) != 0)
        log("cannot link " + link + ": " + std::strerror(errno));
    ttyPaths_ = {tty, port};
    log("serial driver bound: /dev/" + name);
}

void BedDevice::removeTty() {
    if (ttyNumber_ < 0)
        return;
    for (const std::string& path : ttyPaths_) {
        umockdev_testbed_uevent(bed_, path.c_str(), "remove");
        umockdev_testbed_remove_device(bed_, path.c_str());
    }
    ttyPaths_.clear();
    const std::string root = rootDir(), name = "ttyUSB" + std::to_string(ttyNumber_);
    ::unlink((root + "/dev/" + name).c_str());
    ::unlink((root + "/sys/bus/usb-serial/drivers/ftdi_sio/" + name).c_str());
    bindInterface(nullptr);
    ttyNumbersInUse().erase(ttyNumber_);
    ttyNumber_ = -1;
}

void BedDevice::closeSocket() {
    if (listenFd_ < 0)
        return;
    // Wakes the accepting thread, which closes it.
    ::shutdown(listenFd_, SHUT_RDWR);
    ::unlink(socketPath_.c_str());
    listenFd_ = -1;
}

void BedDevice::unplug() {
    removeTty();
    umockdev_testbed_uevent(bed_, interfacePath().c_str(), "remove");
    umockdev_testbed_remove_device(bed_, interfacePath().c_str());
    plugged_ = false;
    unplugDone_ = true;
    size_t inFlight = 0;
    for (auto& c : clients_)
        inFlight += c->inFlight.size() + c->outFlight.size();
    log("unplugged (" + std::to_string(inFlight) + " transfer(s) in flight)");
    // Transfers in flight end as the kernel ends them when their device leaves the bus.
    for (auto& c : clients_) {
        while (!c->inFlight.empty()) {
            std::unique_ptr<Urb> u = std::move(c->inFlight.front());
            c->inFlight.pop_front();
            u->status = -ESHUTDOWN;
            u->actual = static_cast<int>(u->in.size());
            finish(*c, std::move(u));
        }
        while (!c->outFlight.empty()) {
            std::unique_ptr<Urb> u = std::move(c->outFlight.front());
            c->outFlight.pop_front();
            u->status = -ESHUTDOWN;
            finish(*c, std::move(u));
        }
    }
    claimedBy_ = nullptr;
    closeSocket();
    umockdev_testbed_uevent(bed_, syspath_.c_str(), "remove");
    umockdev_testbed_remove_device(bed_, syspath_.c_str());
    changed_.notify_all();
    if (setup_.replugMs >= 0)
        runLater_(setup_.replugMs, [this] {
            std::lock_guard lock(BedLock());
            if (stopping_)
                return;
            haltIn_ = haltOut_ = false;
            chip_.powerOn();
            plugIn();
        });
}

void BedDevice::shutDown() {
    std::list<std::thread> threads;
    {
        std::lock_guard lock(BedLock());
        stopping_ = true;
        closeSocket();
        for (auto& c : clients_)
            if (!c->finished)
                ::shutdown(c->fd, SHUT_RDWR);
        changed_.notify_all();
        threads.splice(threads.end(), acceptors_);
        for (auto& c : clients_)
            if (c->thread.joinable())
                threads.push_back(std::move(c->thread));
    }
    for (auto& t : threads)
        t.join();
    std::lock_guard lock(BedLock());
    clients_.clear();
}

void BedDevice::acceptLoop(int listenFd, int generation) {
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            break;
        }
        std::lock_guard lock(BedLock());
        if (stopping_) {
            ::close(fd);
            break;
        }
        // Files closed since are let go of here.
        for (auto it = clients_.begin(); it != clients_.end();) {
            if ((*it)->finished) {
                (*it)->thread.join();
                it = clients_.erase(it);
            } else {
                ++it;
            }
        }
        auto c = std::make_unique<Client>();
        c->fd = fd;
        c->generation = generation;
        Client& client = *c;
        clients_.push_back(std::move(c));
        log("open " + devnode_);
        client.thread = std::thread(&BedDevice::serve, this, std::ref(client));
    }
    ::close(listenFd);
}

void BedDevice::serve(Client& c) {
    Peer peer(c.fd);
    c.reapsAtHome = peer.hasLoaded(BedPreloadName);
    Message m;
    while (peer.request(m)) {
        std::unique_lock lock(BedLock());
        if (m.cmd == ReqIoctl)
            handle(c, peer, m.arg1, m.arg2, lock);
        else
            peer.answer(-1, m.cmd == ReqRead || m.cmd == ReqWrite ? EINVAL : ENOTTY);
    }
    std::lock_guard lock(BedLock());
    // What the program sent last still reaches the controller after the program has let go.
    chip_.finishReading();
    checkEeprom();
    if (claimedBy_ == &c) {
        claimedBy_ = nullptr;
        if (plugged_ && !stopping_)
            bindInterface(nullptr);
        log("interface 0 released (file closed)");
    }
    if (!stopping_)
        log("close");
    c.inFlight.clear();
    c.outFlight.clear();
    c.done.clear();
    ::close(c.fd);
    c.finished = true;
}

void BedDevice::handle(Client& c, Peer& peer, unsigned long request, unsigned long arg,
                       std::unique_lock<std::mutex>& lock) {
    if (request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_REAPURB)
        return reap(c, peer, arg, request == USBDEVFS_REAPURB, lock);
    if (request == USBDEVFS_DISCARDURB) {
        for (auto* flight : {&c.inFlight, &c.outFlight}) {
            auto it = std::find_if(flight->begin(), flight->end(),
                                   [&](const std::unique_ptr<Urb>& u) { return u->address == arg; });
            if (it == flight->end())
                continue;
            std::unique_ptr<Urb> u = std::move(*it);
            flight->erase(it);
            u->status = -ENOENT; // unlinked
            u->actual = static_cast<int>(flight == &c.inFlight ? u->in.size() : u->outTaken);
            finish(c, std::move(u));
            return peer.answer(0, 0);
        }
        return peer.answer(-1, EINVAL);
    }
    if (!present(c))
        return peer.answer(-1, ENODEV);

    // Reads an ioctl's argument; false (having answered EFAULT) when the program's memory cannot be read.
    auto argument = [&](void* into, size_t n) {
        if (peer.readMem(arg, into, n))
            return true;
        peer.answer(-1, EFAULT);
        return false;
    };
    switch (request) {
    case USBDEVFS_SUBMITURB:
        return submit(c, peer, arg);
    case USBDEVFS_GET_CAPABILITIES:
        peer.writeMem(arg, &Capabilities, sizeof Capabilities);
        return peer.answer(0, 0);
    case USBDEVFS_GET_SPEED:
        return peer.answer(USB_SPEED_FULL, 0);
    case USBDEVFS_CONNECTINFO: {
        usbdevfs_connectinfo info{static_cast<unsigned>(devnum_), 0};
        peer.writeMem(arg, &info, sizeof info);
        return peer.answer(0, 0);
    }
    case USBDEVFS_GETDRIVER: {
        usbdevfs_getdriver g{};
        if (!argument(&g, sizeof g.interface))
            return;
        const char* driver = setup_.busy || claimedBy_ ? "usbfs" : kernelDriver_ ? "ftdi_sio" : nullptr;
        if (g.interface != 0 || !driver)
            return peer.answer(-1, ENODATA);
        std::snprintf(g.driver, sizeof g.driver, "%s", driver);
        peer.writeMem(arg, &g, sizeof g);
        return peer.answer(0, 0);
    }
    case USBDEVFS_IOCTL: {
        usbdevfs_ioctl cmd{};
        if (!argument(&cmd, sizeof cmd))
            return;
        if (cmd.ifno != 0)
            return peer.answer(-1, EINVAL);
        if (static_cast<unsigned long>(cmd.ioctl_code) == USBDEVFS_DISCONNECT) {
            if (!kernelDriver_)
                return peer.answer(-1, ENODATA);
            kernelDriver_ = false;
            log("serial driver detached");
            removeTty();
            return peer.answer(0, 0);
        }
        if (static_cast<unsigned long>(cmd.ioctl_code) == USBDEVFS_CONNECT) {
            if (claimedBy_ || setup_.busy)
                return peer.answer(-1, EBUSY);
            kernelDriver_ = true;
            log("serial driver attached");
            addTty();
            return peer.answer(1, 0);
        }
        return peer.answer(-1, ENOTTY);
    }
    case USBDEVFS_DISCONNECT_CLAIM: {
        // What libusb asks the kernel when it is to detach the driver itself: the serial driver let go
        // and the interface claimed in one, unless the driver named (usbfs: another program) holds it.
        usbdevfs_disconnect_claim dc{};
        if (!argument(&dc, sizeof dc))
            return;
        if (dc.interface != 0)
            return peer.answer(-1, ENOENT);
        if (setup_.busy || (claimedBy_ && claimedBy_ != &c)) {
            log("claim refused: another program holds the interface");
            return peer.answer(-1, EBUSY);
        }
        if (kernelDriver_) {
            kernelDriver_ = false;
            log("serial driver detached");
            removeTty();
        }
        claimedBy_ = &c;
        bindInterface("usbfs");
        log("interface 0 claimed on " + devnode_);
        return peer.answer(0, 0);
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE: {
        unsigned interface = 0;
        if (!argument(&interface, sizeof interface))
            return;
        if (interface != 0)
            return peer.answer(-1, ENOENT);
        if (request == USBDEVFS_RELEASEINTERFACE) {
            if (claimedBy_ != &c)
                return peer.answer(-1, EINVAL);
            claimedBy_ = nullptr;
            bindInterface(nullptr);
            log("interface 0 released");
            return peer.answer(0, 0);
        }
        if (setup_.busy || kernelDriver_ || (claimedBy_ && claimedBy_ != &c)) {
            log(setup_.busy || claimedBy_ ? "claim refused: another program holds the interface"
                                          : "claim refused: the serial driver holds the interface");
            return peer.answer(-1, EBUSY);
        }
        claimedBy_ = &c;
        bindInterface("usbfs");
        log("interface 0 claimed on " + devnode_);
        return peer.answer(0, 0);
    }
    case USBDEVFS_SETCONFIGURATION: {
        unsigned configuration = 0;
        if (!argument(&configuration, sizeof configuration))
            return;
        if (configuration != 1)
            return peer.answer(-1, EINVAL);
        if (setup_.busy || (claimedBy_ && claimedBy_ != &c))
            return peer.answer(-1, EBUSY);
        return peer.answer(0, 0);
    }
    case USBDEVFS_SETINTERFACE: {
        usbdevfs_setinterface s{};
        if (!argument(&s, sizeof s))
            return;
        return s.interface == 0 && s.altsetting == 0 ? peer.answer(0, 0) : peer.answer(-1, EINVAL);
    }
    case USBDEVFS_CLEAR_HALT: {
        unsigned ep = 0;
        if (!argument(&ep, sizeof ep))
            return;
        if (ep == BulkInEndpoint)
            haltIn_ = false;
        else if (ep == BulkOutEndpoint)
            haltOut_ = false;
        else if (ep != 0 && ep != 0x80)
            return peer.answer(-1, ENOENT);
        log("halt cleared on endpoint " + hex2(ep));
        return peer.answer(0, 0);
    }
    case USBDEVFS_RESET:
        log("port reset");
        return peer.answer(0, 0);
    case USBDEVFS_CONTROL: {
        usbdevfs_ctrltransfer t{};
        if (!argument(&t, sizeof t))
            return;
        const SetupPacket s{t.bRequestType, t.bRequest, t.wValue, t.wIndex, t.wLength};
        const auto data = reinterpret_cast<unsigned long>(t.data);
        Bytes out;
        if (!(s.requestType & 0x80)) {
            out.resize(s.length);
            if (!peer.readMem(data, out.data(), out.size()))
                return peer.answer(-1, EFAULT);
        }
        ControlResult r = chip_.control(s, out, now());
        log("control " + r.note);
        if (r.stall)
            return peer.answer(-1, EPIPE);
        if (!(s.requestType & 0x80))
            return peer.answer(s.length, 0);
        peer.writeMem(data, r.data.data(), r.data.size());
        return peer.answer(static_cast<long>(r.data.size()), 0);
    }
    default:
        return peer.answer(-1, ENOTTY);
    }
}

void BedDevice::submit(Client& c, Peer& peer, unsigned long arg) {
    usbdevfs_urb urb{};
    if (!peer.readMem(arg, &urb, sizeof urb))
        return peer.answer(-1, EFAULT);
    auto u = std::make_unique<Urb>();
    u->address = arg;
    u->buffer = reinterpret_cast<unsigned long>(urb.buffer);
    u->type = urb.type;
    u->endpoint = urb.endpoint;
    u->length = urb.buffer_length;
    if (u->length < 0)
        return peer.answer(-1, EINVAL);
    if (u->type == USBDEVFS_URB_TYPE_CONTROL) {
        if (u->length < 8)
            return peer.answer(-1, EINVAL);
        Bytes buffer(static_cast<size_t>(u->length));
        if (!peer.readMem(u->buffer, buffer.data(), buffer.size()))
            return peer.answer(-1, EFAULT);
        control(*u, buffer);
        return finishedAtSubmit(c, peer, std::move(u));
    }
    if (u->type != USBDEVFS_URB_TYPE_BULK)
        return peer.answer(-1, EINVAL);
    if (u->endpoint == BulkOutEndpoint) {
        Bytes data(static_cast<size_t>(u->length));
        if (!peer.readMem(u->buffer, data.data(), data.size()))
            return peer.answer(-1, EFAULT);
        if (!bulkOut(*u, data)) {
            // The chip's buffer towards the controller is full: the rest goes as the controller reads.
            c.outFlight.push_back(std::move(u));
            advanceAll();
            return peer.answer(0, 0);
        }
        advanceAll();
        return finishedAtSubmit(c, peer, std::move(u));
    }
    if (u->endpoint != BulkInEndpoint)
        return peer.answer(-1, ENOENT);
    if (haltIn_) {
        u->status = -EPIPE;
        return finishedAtSubmit(c, peer, std::move(u));
    }
    c.inFlight.push_back(std::move(u));
    advance(c);
    // Finished at once (the bytes were waiting and the latency timer had run out), with nothing of the
    // client's left to reap before it: no need to wait for the reap.
    if (c.reapsAtHome && c.inFlight.empty() && c.done.size() == 1) {
        std::unique_ptr<Urb> done = std::move(c.done.front());
        c.done.pop_front();
        return finishedAtSubmit(c, peer, std::move(done));
    }
    peer.answer(0, 0);
}

void BedDevice::finishedAtSubmit(Client& c, Peer& peer, std::unique_ptr<Urb> u) {
    if (!c.reapsAtHome) {
        finish(c, std::move(u));
        return peer.answer(0, 0);
    }
    // The URB as the reap would leave it, and the answer 1 instead of 0: the preloaded library in the
    // program (BedPreload.cpp) returns 0 to libusb and hands the URB to its next reap itself; with frame
    // timing 1 + the microseconds to the end of the frame, before which it does not.
    writeResult(peer, *u);
    long waitUs = 0;
    if (frames_) {
        const double t = now();
        waitUs = std::max(1L, static_cast<long>(std::ceil((std::floor(t) + 1 - t) * 1000)));
    }
    peer.answer(1 + waitUs, 0);
}

void BedDevice::writeResult(Peer& peer, const Urb& u) {
    peer.writeMem(u.address + offsetof(usbdevfs_urb, status), &u.status, sizeof u.status);
    peer.writeMem(u.address + offsetof(usbdevfs_urb, actual_length), &u.actual, sizeof u.actual);
    if (!u.in.empty())
        peer.writeMem(u.buffer + u.inOffset, u.in.data(),
                      std::min(u.in.size(), static_cast<size_t>(u.length) - u.inOffset));
}

void BedDevice::control(Urb& u, const Bytes& buffer) {
    const SetupPacket s = SetupPacket::parse(buffer.data());
    const size_t stage = std::min<size_t>(s.length, buffer.size() - 8);
    Bytes out;
    if (!(s.requestType & 0x80))
        out.assign(buffer.begin() + 8, buffer.begin() + 8 + static_cast<long>(stage));
    ControlResult r = chip_.control(s, out, now());
    log("control " + r.note);
    if (r.stall) {
        u.status = -EPIPE;
        return;
    }
    if (s.requestType & 0x80) {
        u.in = std::move(r.data);
        if (u.in.size() > stage)
            u.in.resize(stage);
        u.inOffset = 8;
        u.actual = static_cast<int>(u.in.size());
    } else {
        u.actual = static_cast<int>(stage);
    }
}

bool BedDevice::bulkOut(Urb& u, const Bytes& data) {
    const size_t n = data.size();
    const std::string cmd = commandOf(data);
    const std::string what = "bulk-out " + std::to_string(n) + (cmd.empty() ? "" : " " + cmd);
    if (haltOut_) {
        u.status = -EPIPE;
        log(what + ": stalled");
        return true;
    }
    if (!stallDone_ && !cmd.empty() && cmd == setup_.stallCommand &&
        setup_.stall == DeviceSetup::Stall::Out) {
        stallDone_ = true;
        haltOut_ = true;
        u.status = -EPIPE;
        log(what + ": endpoint 02 halts");
        return true;
    }
    if (!unplugDone_ && unplugRemaining_ < 0 && !cmd.empty() && cmd == setup_.unplugCommand)
        unplugRemaining_ = setup_.unplugAfter;
    size_t accept = n;
    if (unplugRemaining_ >= 0)
        accept = std::min<size_t>(n, static_cast<size_t>(unplugRemaining_));
    u.out.assign(data.begin(), data.begin() + static_cast<long>(accept));
    if (accept)
        u.outTaken = chip_.bulkOut(u.out.data(), accept, now());
    u.actual = static_cast<int>(u.outTaken);
    log(what + (u.outTaken < accept ? " (" + std::to_string(u.outTaken) + " taken, the chip's buffer is full)"
                                    : std::string()));
    checkEeprom();
    if (!stallDone_ && !cmd.empty() && cmd == setup_.stallCommand && setup_.stall == DeviceSetup::Stall::In) {
        stallDone_ = true;
        haltIn_ = true;
        log("endpoint 81 halts");
    }
    if (unplugRemaining_ >= 0) {
        unplugRemaining_ -= static_cast<long>(accept);
        if (unplugRemaining_ == 0) {
            unplugRemaining_ = -1;
            u.status = accept == n ? 0 : -ESHUTDOWN;
            unplug();
            return true;
        }
    }
    return u.outTaken == u.out.size();
}

void BedDevice::checkHeldOff() {
    if (chip_.takeHeldOff())
        log("the buffer towards the host is full: the controller waits");
}

void BedDevice::checkEeprom() {
    checkHeldOff();
    if (SimController* sim = chip_.controller(); sim && sim->takeEepromChanged() && eepromChanged_)
        eepromChanged_();
}

void BedDevice::advanceAll() {
    for (auto& c : clients_)
        if (!c->inFlight.empty() || !c->outFlight.empty())
            advance(*c);
}

double BedDevice::advance(Client& c) {
    const double t = now();
    double wake = Never;
    while (!c.outFlight.empty()) {
        Urb& u = *c.outFlight.front();
        u.outTaken += chip_.bulkOut(u.out.data() + u.outTaken, u.out.size() - u.outTaken, t);
        u.actual = static_cast<int>(u.outTaken);
        if (u.outTaken < u.out.size()) {
            wake = chip_.roomAt(std::min(PacketSize, u.out.size() - u.outTaken));
            break;
        }
        std::unique_ptr<Urb> done = std::move(c.outFlight.front());
        c.outFlight.pop_front();
        log("bulk-out " + std::to_string(done->out.size()) + " taken whole");
        finish(c, std::move(done));
    }
    checkEeprom();
    while (!c.inFlight.empty()) {
        Urb& u = *c.inFlight.front();
        double wakeMs = t;
        if (!chip_.fillIn(u.in, static_cast<size_t>(u.length), t, wakeMs))
            return std::min(wake, wakeMs);
        std::unique_ptr<Urb> done = std::move(c.inFlight.front());
        c.inFlight.pop_front();
        done->actual = static_cast<int>(done->in.size());
        const size_t packets = (done->in.size() + PacketSize - 1) / PacketSize;
        log("bulk-in " + std::to_string(done->in.size() - 2 * packets));
        finish(c, std::move(done));
    }
    checkEeprom();
    return wake;
}

void BedDevice::finish(Client& c, std::unique_ptr<Urb> u) {
    // On a full-speed bus the host controller reports a transfer at the end of the frame it ended in.
    const double t = now();
    u->doneAtMs = frames_ ? std::floor(t) + 1 : t;
    c.done.push_back(std::move(u));
    changed_.notify_all();
}

void BedDevice::reap(Client& c, Peer& peer, unsigned long arg, bool block,
                     std::unique_lock<std::mutex>& lock) {
    // The bed's library in the program says how long the program would have waited in its poll() for
    // a transfer to end (see BedPreload.cpp): a reap never holds it longer.
    double holdMs = ReapHoldMs;
    if (!block && c.reapsAtHome) {
        long holdUs = -1;
        if (peer.readMem(arg, &holdUs, sizeof holdUs) && holdUs >= 0)
            holdMs = std::min(holdMs, static_cast<double>(holdUs) / 1000);
    }
    const double giveUp = now() + holdMs;
    for (;;) {
        if (!c.done.empty() && c.done.front()->doneAtMs <= now())
            return deliver(c, peer, arg);
        if (!present(c))
            return peer.answer(-1, ENODEV);
        if (c.inFlight.empty() && c.outFlight.empty() && c.done.empty() && !block)
            return peer.answer(-1, EAGAIN);
        double wake = advance(c);
        if (!c.done.empty()) {
            if (c.done.front()->doneAtMs <= now())
                continue;
            wake = std::min(wake, c.done.front()->doneAtMs);
        }
        const double until = block ? wake : std::min(wake, giveUp);
        const double t = now();
        if (!block && t >= giveUp)
            return peer.answer(-1, EAGAIN);
        if (until == Never)
            changed_.wait(lock);
        else
            changed_.wait_for(lock, std::chrono::duration<double, std::milli>(std::max(0.0, until - t)));
    }
}

void BedDevice::deliver(Client& c, Peer& peer, unsigned long arg) {
    std::unique_ptr<Urb> u = std::move(c.done.front());
    c.done.pop_front();
    writeResult(peer, *u);
    // The reap's argument points at the program's pointer to the finished URB.
    peer.writeMem(arg, &u->address, sizeof u->address);
    peer.answer(0, 0);
}

} // namespace tarnix::usbbed
