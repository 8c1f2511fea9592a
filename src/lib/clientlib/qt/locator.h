// Discovery of the network access devices and the boot image servers: a
// sender thread probes (broadcast, multicast or address ranges), a receiver
// thread on the same socket turns the answers into device records and boot
// server names. Reference-counted; the last Release stops and joins both
// threads before the object goes.
#pragma once

#include "clientlib/keld_records.h"
#include "clientlib/qt/boot_server_names.h"
#include "clientlib/qt/device_directory.h"
#include "clientlib/qt/device_record.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

class ReceiverThread;
class SenderThread;

// Events of the device callback.
constexpr int kLocatorNewDevice = 1121;
constexpr int kLocatorUpdatedDevice = 1122;

enum LocatorSearchMethod : int {
    kSearchBroadcast = 1,
    kSearchMulticast = 2,
    kSearchRanges = 3,
};

constexpr std::size_t kLocatorRangeCount = 5;

// An inclusive IPv4 range as numbers (first octet most significant).
struct LocatorRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

// What one search does, copied by the sender when it starts.
struct LocatorSearchPlan {
    int method = kSearchBroadcast;
    std::array<LocatorRange, kLocatorRangeCount> ranges{};
};

// The ports the probes and the boot-server query go to; tests choose their own.
struct LocatorPorts {
    std::uint16_t device = kKeldDevicePort;
    std::uint16_t boot_server = kKeldBootServerPort;
};

class Locator final : public QObject, public IBootServerNames, public IDeviceDirectory {
public:
    using ProgressCallback = std::function<void(const QString& address)>;
    using SearchDoneCallback = std::function<void()>;
    using DeviceCallback = std::function<void(int event, KeldDev* record)>;
    using ServerCallback = std::function<void(const QString& name, const QString& text)>;

    explicit Locator(LocatorPorts ports = {});
    Locator(const Locator&) = delete;
    Locator& operator=(const Locator&) = delete;

    void AddRef();
    // The call that brings the count to 0 stops the threads and deletes the
    // object; never made from one of the callbacks (a thread cannot join
    // itself).
    void Release();

    // Set before StartThreads; called on the sender and receiver threads.
    void SetProgressCallback(ProgressCallback callback) { progress_callback_ = std::move(callback); }
    void SetSearchDoneCallback(SearchDoneCallback callback) { search_done_callback_ = std::move(callback); }
    void SetDeviceCallback(DeviceCallback callback) { device_callback_ = std::move(callback); }
    void SetServerCallback(ServerCallback callback) { server_callback_ = std::move(callback); }

    // Each address is the u32 of a socket address (network byte order).
    void SetSearchSettings(int method, std::uint32_t first1, std::uint32_t last1, std::uint32_t first2,
                           std::uint32_t last2, std::uint32_t first3, std::uint32_t last3, std::uint32_t first4,
                           std::uint32_t last4, std::uint32_t first5, std::uint32_t last5);
    LocatorSearchPlan SearchPlan() const;

    void StartThreads();
    void StartSearch(unsigned delay_ms);
    void Stop();
    // Returns when both threads have ended.
    void StopThreads();
    void QueryBootServers();

    void AddDevice(KeldDev* record);
    // A new reference, or null. `address` is the u32 of a socket address.
    KeldDev* FindByAddress(std::uint32_t address);
    void ClearDevices();
    // Appends with a new reference each.
    void GetDevices(QList<KeldDev*>& list) override;
    // Appends without references: valid while this object holds them.
    void AppendDevices(QList<KeldDev*>& list);

    void ClearBootServers();
    void AddBootServer(std::uint32_t address, const QString& name, const QString& text);
    QString BootServerName(std::uint32_t address) override;

    // One information reply from the receiver thread.
    void OnDeviceReply(std::span<const std::uint8_t, kKeldInfoReplySize> reply, const KeldDevOrigin& origin);

    const LocatorPorts& Ports() const { return ports_; }
    void ReportProgress(std::uint32_t address) const;
    void ReportSearchDone() const;

private:
    friend class ReceiverThread;
    ~Locator() override;
    void Attach(KeldDev* record);
    void Detach(KeldDev* record);
    // `notify`: whether the server callback hears of a new name.
    void AddBootServerWith(std::uint32_t address, const QString& name, const QString& text, bool notify);
    bool InSomeRange(std::uint32_t address) const;

    LocatorPorts ports_;
    ProgressCallback progress_callback_;
    SearchDoneCallback search_done_callback_;
    DeviceCallback device_callback_;
    ServerCallback server_callback_;

    mutable std::mutex lock_;  // the count, the settings and the device list
    int ref_count_ = 1;
    LocatorSearchPlan plan_;
    QList<KeldDev*> devices_;  // newest first, one reference each

    // Apart from lock_: device records look names up while the receiver adds them.
    mutable std::mutex servers_lock_;
    QStringList server_names_;
    QList<std::uint32_t> server_addresses_;

    std::array<std::unique_ptr<ReceiverThread>, 2> receivers_;
    std::array<std::unique_ptr<SenderThread>, 2> senders_;
};

// Copies four bytes in reverse order.
void swap_bytes32(void* out, const void* in);
