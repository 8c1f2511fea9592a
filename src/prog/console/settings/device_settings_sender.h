// What the P610 and Z610 settings dialogs send to a device, written once:
// the settings block (with the form, or with a stored profile's parameter
// groups), the server groups, and the request to look for servers again.
// The dialogs supply the block kind and the form through the hooks below.
#pragma once

#include "clientlib/qt/server_group.h"
#include "console/commands/sender_job.h"

#include <QList>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <span>

class KeldDev;
class QWidget;

inline constexpr const char* kKeySyncFailedText = "Failed to synchronize device encryption key.";
inline constexpr const char* kIdenticalProfileText =
    "Configuration profile settings and device settings are identical. Do you want to apply settings anyway?";
inline constexpr const char* kGroupsTooLargeText = "Failed to send to device large server groups data.";
inline constexpr const char* kRefreshUnsupportedText =
    "Please, update device firmware to newer version to support this function.";
inline constexpr const char* kInternalErrorText = "Internal error.";
inline constexpr int kServerListRereadMs = 2000;

// A copy of a record's settings block: the whole area and its version.
struct RecordSettingsBlock {
    SenderBytes bytes;
    std::uint32_t version = 0;
};

// How a block of one version travels.
struct SettingsRequestShape {
    std::uint16_t type;
    std::uint16_t sequence;
    std::uint32_t version_word;
    std::size_t block_size;
    std::size_t buffer_size;
};

// One kind of settings block: where the record keeps it and how it travels.
class ISettingsBlockKind {
public:
    virtual ~ISettingsBlockKind() = default;
    virtual RecordSettingsBlock ReadRecordBlock(const KeldDev& record) const = 0;
    // `block` replaces the front of the record's block area.
    virtual void StoreRecordBlock(KeldDev& record, std::span<const std::uint8_t> block) const = 0;
    virtual SettingsRequestShape RequestShape(std::uint32_t version) const = 0;
    // The chosen parameter groups of a profile's block; `version` is the
    // smaller of the two blocks' versions.
    virtual void CopyProfileGroups(std::span<std::uint8_t> to, std::span<const std::uint8_t> from,
                                   std::uint32_t version, const QList<int>& groups) const = 0;
};

class DeviceSettingsRequests {
public:
    virtual ~DeviceSettingsRequests() = default;
    DeviceSettingsRequests(const DeviceSettingsRequests&) = delete;
    DeviceSettingsRequests& operator=(const DeviceSettingsRequests&) = delete;

    // Device mode: the form over a copy of the record's block. True when the
    // device took it, or when it equals the record's block and nothing was
    // sent; false when the key could not be refreshed or the Sender failed.
    bool SendSettings();
    // Pushes parameter groups (1-7) of a stored profile to the loaded device.
    void ApplyProfile(KeldDev* profile, const QList<int>& groups);
    // Sends srvGroups; `reset_after_job` restarts the device without a
    // question. True when the Sender succeeded.
    bool SendServerGroups(bool reset_after_job);
    bool BuildServerGroupRequest(std::uint8_t* buffer, std::size_t capacity, std::uint16_t type,
                                 const QStringList& names, bool last);
    // The request half of the refresh button: asks the device to look for
    // servers again; when it agrees, the server list is read again 2 s later.
    void RequestServerRefresh();

    // The working server-group list and whether the form changed it.
    QList<KeldSrvGroup> srvGroups;
    bool groupsChanged = false;

protected:
    // `dialog` parents the Senders and the re-read timer.
    DeviceSettingsRequests(QWidget* dialog, const ISettingsBlockKind& kind) : dialog_(dialog), kind_(kind) {}

    // The device record loaded, or none.
    virtual KeldDev* SettingsRecord() const = 0;
    // The form into a block, then the words only a send writes (network
    // words, broker fields).
    virtual void WriteSettingsBlock(std::span<std::uint8_t> block) = 0;
    virtual void WriteSendWords(std::span<std::uint8_t> block, std::uint32_t version) = 0;
    // The refresh button waits; later the server list is read again.
    virtual void ShowServerRefreshWaiting() = 0;
    virtual void UpdateServerList() = 0;

private:
    QWidget* dialog_;
    const ISettingsBlockKind& kind_;
};
