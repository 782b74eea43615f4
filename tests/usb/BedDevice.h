#pragma once
// One emulated FTDI chip on the test bed's bus: its sysfs entry and device node in the umockdev test
// bed, and the usbdevfs calls (ioctl) libusb makes on the node, answered as the kernel and the chip do:
// capabilities, the kernel driver bound to it, claim and release, control and bulk URBs submitted,
// discarded and reaped, halts and their clearing.
//
// umockdev's preload library forwards every call on the node over a Unix socket in the bed
// ("ioctl/<node>"), one request at a time, and lets the other end read and write the caller's memory.
// Each device answers on that socket itself, one thread per open file, blocking: a call then costs a
// few system calls instead of a turn of a GLib main loop.
#include "BedDevices.h"
#include "EmulatedFtdiChip.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace tarnix::usbbed {

// The bus the bed's devices sit on: a number no real machine uses, so that a node the bed removed can
// never be mistaken for a real device's.
constexpr int BedBus = 242;

// The file name of the bed's own library preloaded into the command (see BedPreload.cpp).
constexpr const char* BedPreloadName = "libtarnix_usb_preload.so";

// "<ms> dev<N> <what>" lines, from any thread.
class BedLog {
public:
    explicit BedLog(const std::string& path);
    ~BedLog();
    void line(int device, const std::string& text);

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

// Everything the devices share and change is guarded by this one lock.
std::mutex& BedLock();

class BedDevice {
public:
    // controller: the simulated controller behind the chip (nullptr for a plain cable). eepromChanged
    // is called (with the lock held) after a write that changed the controller's EEPROM; runLater
    // (also called with the lock held) runs a function after a delay, without the lock.
    BedDevice(UMockdevTestbed* bed, BedLog& log, int number, DeviceSetup setup, SimController* controller,
              std::function<void()> eepromChanged,
              std::function<void(int ms, std::function<void()>)> runLater, bool frames = false);
    ~BedDevice();
    BedDevice(const BedDevice&) = delete;
    BedDevice& operator=(const BedDevice&) = delete;

    // Puts the device on the bus at the next free address: its socket, sysfs entry and node. Called with
    // the lock held.
    void plugIn();
    const std::string& devnode() const { return devnode_; }
    int number() const { return number_; }

    // Ends the device's threads once the command has ended (without the lock).
    void shutDown();

private:
    struct Urb;
    struct Client;
    class Peer;

    void acceptLoop(int listenFd, int generation);
    void serve(Client& c);
    void handle(Client& c, Peer& peer, unsigned long request, unsigned long arg,
                std::unique_lock<std::mutex>& lock);
    void submit(Client& c, Peer& peer, unsigned long arg);
    void control(Urb& u, const Bytes& buffer);
    // False when the chip could not take the whole transfer yet (its buffer towards the controller
    // is full).
    bool bulkOut(Urb& u, const Bytes& data);
    // Saves the controller's EEPROM when a command changed it (and logs a controller held off).
    void checkEeprom();
    void checkHeldOff();
    void reap(Client& c, Peer& peer, unsigned long arg, bool block, std::unique_lock<std::mutex>& lock);
    void deliver(Client& c, Peer& peer, unsigned long arg);
    // Answers a submit whose URB has already ended.
    void finishedAtSubmit(Client& c, Peer& peer, std::unique_ptr<Urb> u);
    void writeResult(Peer& peer, const Urb& u);
    void finish(Client& c, std::unique_ptr<Urb> u);
    // Runs the chip's IN endpoint for the client's transfers up to now; the time to look again.
    double advance(Client& c);
    void advanceAll();
    void unplug();
    // While the kernel's serial driver holds the chip it is a tty too, as the kernel shows one: the USB
    // interface, the serial port below it and its tty ("ttyUSBn", the lowest number free), with its
    // node. The serial driver lets go of it (a program detaches it, the device leaves): the tty goes.
    void addTty();
    void removeTty();
    // The USB interface below the device, there while it is plugged in, and the driver bound to it.
    std::string interfacePath() const;
    void addInterface();
    void bindInterface(const char* driver);
    std::string rootDir() const; // the bed's root folder (its /sys, /dev)
    void closeSocket();
    bool present(const Client& c) const;
    double now() const;
    void log(const std::string& text);

    UMockdevTestbed* bed_;
    BedLog& log_;
    int number_;
    DeviceSetup setup_;
    EmulatedFtdiChip chip_;
    std::function<void()> eepromChanged_;
    std::function<void(int, std::function<void()>)> runLater_;
    bool frames_; // transfers end at the end of a 1 ms frame, as on a full-speed bus

    int devnum_ = 0;
    int generation_ = 0; // counts the plug-ins; a client of an earlier one finds the device gone
    bool plugged_ = false;
    bool stopping_ = false;
    std::string syspath_, devnode_, socketPath_;
    int listenFd_ = -1;
    std::list<std::thread> acceptors_;
    std::list<std::unique_ptr<Client>> clients_;
    std::condition_variable changed_; // a transfer finished or the device went
    Client* claimedBy_ = nullptr;
    bool kernelDriver_ = true;          // the serial driver holds the interface until a program detaches it
    int ttyNumber_ = -1;                // n of its ttyUSBn while it has one
    std::vector<std::string> ttyPaths_; // their sysfs paths, innermost first
    bool haltIn_ = false, haltOut_ = false;
    long unplugRemaining_ = -1; // bytes still taken before the device leaves; -1: not armed
    bool unplugDone_ = false, stallDone_ = false;
};

} // namespace tarnix::usbbed
