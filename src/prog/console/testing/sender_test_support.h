// What the command sender's and firmware updater's tests share: simulated
// devices on this process's private loopback, their addresses, the bytes
// they heard, and device records made from their own information replies.
#pragma once

#include "clientlib/keld_cursor.h"
#include "clientlib/qt/device_record.h"
#include "console_isolation.h"
#include "console_test_app.h"
#include "device_simulator.h"
#include "sim_responder.h"

#include <arpa/inet.h>

#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace sender_test {

using Bytes = std::vector<std::uint8_t>;

// Device `number` is a P610 at 127.0.0.(number + 2).
inline std::string DeviceIp(unsigned number) { return "127.0.0." + std::to_string(number + 2); }

inline sockaddr_in DeviceAddress(unsigned number) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kKeldDevicePort);
    address.sin_addr.s_addr = inet_addr(DeviceIp(number).c_str());
    return address;
}

inline devsim::SimDevice Device(unsigned number) {
    return devsim::sim_p610(inet_addr(DeviceIp(number).c_str()), number + 1);
}

inline std::uint16_t U16(const Bytes& bytes, std::size_t at) { return KeldReader(bytes).seek(at).u16(); }
inline std::uint32_t U32(const Bytes& bytes, std::size_t at) { return KeldReader(bytes).seek(at).u32(); }

// Every datagram the simulator heard, in order, as (device, bytes).
struct Heard {
    std::size_t device;
    Bytes bytes;
    std::uint16_t type() const { return U16(bytes, 16); }
};
inline std::vector<Heard> HeardBy(const devsim::DeviceSimulator& simulator) {
    std::vector<Heard> heard;
    for (const auto& r : simulator.received())
        if (r.device) heard.push_back({*r.device, Bytes(r.bytes.begin(), r.bytes.begin() + r.length)});
    return heard;
}

// The parent of a Sender: keeps the types of the events it is sent, and
// how many datagrams the simulator had heard at each.
class EventRecorder : public QWidget {
public:
    explicit EventRecorder(const devsim::DeviceSimulator* simulator = nullptr) : simulator_(simulator) {}
    bool event(QEvent* event) override {
        if (event->type() >= QEvent::User) {
            types.push_back(event->type());
            heard_at_event.push_back(simulator_ ? HeardBy(*simulator_).size() : 0);
        }
        return QWidget::event(event);
    }
    std::vector<int> types;
    std::vector<std::size_t> heard_at_event;

private:
    const devsim::DeviceSimulator* simulator_;
};

struct ReleaseRecord {
    void operator()(KeldDev* record) const { record->Release(); }
};
using RecordPtr = std::unique_ptr<KeldDev, ReleaseRecord>;

// A record of the device as discovery makes it from the device's answer.
inline RecordPtr RecordOf(const devsim::SimDevice& device, unsigned number) {
    const KeldDatagram reply = devsim::sim_info_reply(device, 0, 1, std::nullopt);
    RecordPtr record(
        new KeldDev(std::span<const std::uint8_t, kKeldInfoReplySize>(reply.data(), kKeldInfoReplySize), nullptr));
    record->SetOrigin({.device = DeviceAddress(number)});
    return record;
}

// A private network with loopback up, and the offscreen application.
class SenderHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(enter_private_console_host(), "") << "the simulator needs a private loopback";
        ConsoleTestApp();
    }
};

}  // namespace sender_test
