// The serial line on Qt SerialPort.
//
// Usable from any thread, with or without an event loop: every wait blocks (a read on
// waitForReadyRead; a write goes to the driver directly and waits with poll and the line time). The QSerialPort object is created by open() in the
// calling thread and deleted by close(), so open, use and close the port on one thread.
// (In a thread not started by Qt, give the process a QCoreApplication or Qt will warn about
// socket notifiers; it still works.)
//
// Port choice "COM1" ... "COM8" on Linux: each number stands for a device node, taken from, in
// this order,
//   1. SerialPort::mapPort(n, path) in this process,
//   2. the environment variable ORLICON_COMn (for example ORLICON_COM1=/dev/pts/5),
//   3. the n-th port found on the machine: USB adapters (/dev/ttyUSB*, /dev/ttyACM*) first,
//      then /dev/ttyS*, then any others, each group in numeric order.
// A device path ("/dev/...") is used as it is.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/device/port.h"

class QSerialPort;

namespace orl {

class SerialPort : public Port {
public:
    SerialPort();
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Makes "COMn" (n = 1..8) stand for `path` in this process; an empty path removes it.
    static void mapPort(int number, const std::string& path);
    // The ports found on this machine, in the order COM1, COM2 ... take them.
    static std::vector<std::string> discoveredPorts();
    // The device path that a port name stands for; empty when there is none.
    static std::string resolve(const std::string& name);
    // The device paths of "COM1" ... "COM<count>" (empty where there is none). The machine's
    // ports are looked for once, and only when a number is neither mapped nor set in the
    // environment: a search opens every serial device node the system knows.
    static std::vector<std::string> resolveNumbered(int count);

    bool open(const std::string& name, OpenFailure& why, std::string& detail) override;
    bool isOpen() const override;
    void close() override;
    bool readLineState() override;
    bool setLine(const LineSettings& line) override;
    void setTimeouts(const PortTimeouts& t) override { timeouts_ = t; }
    void purge(unsigned flags) override;
    std::size_t write(const uint8_t* data, std::size_t n) override;
    std::size_t read(uint8_t* data, std::size_t n) override;
    bool ctsOn() override;
    // Blocks on the line (not a blind sleep), so that a reply already on its way is read as
    // soon as it starts.
    void waitForInput(uint32_t ms) override;
    std::size_t pendingInput() override;

    // The device path of the open port.
    const std::string& path() const { return path_; }

private:
    std::unique_ptr<QSerialPort> port_;
    PortTimeouts timeouts_;
    std::string path_;
    int baudRate_ = 115200;
};

}  // namespace orl
