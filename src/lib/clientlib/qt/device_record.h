// The host's picture of one network access device: its latest information
// reply, configuration blocks, connection profiles, server groups and the
// texts the console shows. Shared between the discovery threads, the
// console's lists and the stored lists: reference-counted, and every
// accessor takes the record's recursive lock.
#pragma once

#include "clientlib/keld_cipher.h"
#include "clientlib/keld_records.h"
#include "clientlib/keld_requests.h"
#include "clientlib/qt/boot_server_names.h"
#include "clientlib/qt/device_directory.h"
#include "clientlib/qt/profile_mgr.h"
#include "clientlib/qt/server_group.h"
#include "clientlib/qt/xml_storable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

constexpr std::size_t kP610BlockSize = 2720;
constexpr std::size_t kZ610BlockSize = 4244;

// Column ids of the console's device lists.
enum DeviceColumn : int {
    kColumnDeviceName = 0xA0010,
    kColumnUserName = 0xA0020,
    kColumnSession = 0xA0030,
    kColumnSerialNumber = 0xA0050,
    kColumnDeviceState = 0xA0070,
    kColumnVersion = 0xB0010,
    kColumnBuildNumber = 0xB0020,
    kColumnSchemaId = 0xB0030,
    kColumnDeviceId = 0xB0040,
    kColumnBootServer = 0xB0050,
    kColumnIpAddress = 0xC0010,
    kColumnIpType = 0xC0020,
    kColumnStaticIp = 0xC0030,
    kColumnGatewayIp = 0xC0040,
    kColumnMac = 0xC0050,
    kColumnPassword = 0xD0010,
    kColumnProfileName = 0xE0010,
    kColumnConnectionState = 0xF0010,
    kColumnComputerName = 0xF0020,
    kColumnServerIpAddress = 0xF0030,
};

// Where a device was heard.
struct KeldDevOrigin {
    sockaddr_in device{};  // its port 1027 address, used for every query
    sockaddr_in local{};   // the receiving socket's address
    std::uint32_t zero = 0;
    std::uint32_t interface_address = 0;  // the local address the answer arrived on
};
static_assert(sizeof(KeldDevOrigin) == 40);

// The serial number of a serial text, or none when the text gives none (the
// number stays as it was). A text that begins with a digit gives the number
// of its leading digits (at most ten), as the daemon reads a device's
// serial; else a text of at least two blank-separated words gives that of
// the second word.
std::optional<std::uint32_t> serial_number_of_text(const QString& text);

class KeldDev final : public IXmlStorable {
public:
    // An empty record, to be read from a file.
    KeldDev();
    // A live record of a device's information reply.
    KeldDev(const KeldInfoReply& info, IBootServerNames* locator);
    KeldDev(std::span<const std::uint8_t, kKeldInfoReplySize> info, IBootServerNames* locator);
    ~KeldDev();
    KeldDev(const KeldDev&) = delete;
    KeldDev& operator=(const KeldDev&) = delete;

    void AddRef();
    // The call that brings the count to 0 deletes the record (made with new).
    void Release();
    void Clear();

    void SetInfo(const KeldInfoReply& info);
    void SetInfo(std::span<const std::uint8_t, kKeldInfoReplySize> info);
    void ParseInfo();

    // Each argument may be absent. Protect 1 stores 0 (the word means
    // "protection off"); the password is the 16-byte field.
    void SetPasswordSettings(const std::uint32_t* protect, const std::uint8_t* password, const std::uint32_t* option);
    void SetNetworkSettings(const std::uint8_t* mode, const std::uint32_t* static_address,
                            const std::uint32_t* gateway);
    bool GetAddress(sockaddr_in& address) const;
    bool SetAutoConnect(int index);
    int GetAutoConnect() const;
    bool SetProfile(const KeldProfile& profile);
    // The stored profile (not a copy); valid while the record lives.
    bool GetProfile(int index, KeldProfile*& profile);
    // The setup password: at most 16 characters, ending at NUL, 0xFF or '.'.
    QString GetPassword() const;
    void SetServerGroups(const QList<KeldSrvGroup>& groups);
    QList<KeldSrvGroup> GetServerGroups() const;
    bool ServerGroupsKnown() const;
    void SetServerNames(const QStringList& names);
    QStringList GetServerNames() const;
    bool IsConnectionWindowShown() const;
    // 1 not live, 3 connection window shown, else 2.
    int GetScreenState() const;
    bool ColumnText(int column_id, QString& text) const;

    KeldIdentityWords GetIdentity() const;
    std::uint32_t GetSerialNumber() const;
    std::uint32_t GetModelCode() const;
    std::uint32_t GetBuildNumber() const;
    bool IsNewStyleP610() const;
    bool IsLive() const;
    void SetLive(bool live);
    void SetLocator(IBootServerNames* locator);
    QString GetName() const;
    // The device name as the set-info request gives it to the device: at
    // most 62 Latin-1 characters, kept in the information with its markers
    // so that a stored record reads it back.
    void SetName(const QString& name);
    QString GetAddressText() const;
    QString GetMacText() const;
    QString GetStateText() const;
    QString GetServerName() const;
    // Filled by the console's device lists; station 0 is no session.
    void SetSession(const QString& user, const QString& session, std::uint32_t station_id);
    // Forgets the server the device is bound to: its name and the address
    // in the information (the console's lists, when its session ended).
    void ClearServer();
    QString GetUserText() const;
    QString GetSessionText() const;
    std::uint32_t GetStationId() const;
    void SetOrigin(const KeldDevOrigin& origin);
    KeldDevOrigin GetOrigin() const;
    std::array<std::uint8_t, kKeldInfoReplySize> GetInfo() const;
    KeldDeviceKey GetDeviceKey() const;
    // The model-300 block and its form (1 or 2).
    void SetP610Block(std::span<const std::uint8_t, kP610BlockSize> data, std::uint32_t form);
    std::array<std::uint8_t, kP610BlockSize> GetP610Block(std::uint32_t& form) const;
    void SetZ610Block(std::span<const std::uint8_t, kZ610BlockSize> data);
    std::array<std::uint8_t, kZ610BlockSize> GetZ610Block() const;

    void Read(IXmlRead& store) override;
    void Write(IXmlWrite& store) const override;

    // The discovery's records, for the answers of a Z610's other heads.
    void SetDirectory(IDeviceDirectory* directory);
    // The discovery that holds the record, or none (a stored record).
    IDeviceDirectory* GetDirectory() const;

    // Device queries, each over a private socket to the record's address
    // (device_queries.cpp). They block for up to a second per answer.
    // The information; a Z610's heads each answer, and each answer goes to
    // the directory's record of its head.
    bool RefreshInfo();
    // The P610 block: form 2, or form 1 when the device refuses form 2.
    bool FetchConfig();
    // The Z610 block.
    bool FetchExtendedConfig();
    // The connection profiles; older models' passwords come from the
    // stored automatic log-on profiles. False when a request got no answer.
    bool FetchProfiles();
    // The server groups (groups whose servers cannot be read are left out)
    // and then the server names; the result is that of the names.
    bool QueryServerGroups();
    // Appends group `group_index`'s servers to `servers` when the answer is
    // for a group of that name.
    bool QueryGroupServers(int group_index, const QString& group_name, QStringList& servers);
    bool QueryServerNames(QStringList& names);

private:
    // The parse of ParseInfo; a stored record's password is already plain.
    void ParseInfoWith(bool decipher_password);
    std::uint32_t InfoWord(std::size_t offset) const;
    bool HasProfilesOfOne() const;
    QString DeviceStateText() const;
    QString VersionText() const;

    mutable std::recursive_mutex lock_;
    int ref_count_ = 1;
    IBootServerNames* locator_ = nullptr;
    IDeviceDirectory* directory_ = nullptr;
    KeldIdentityWords identity_{};
    std::uint32_t serial_number_ = 0;
    bool live_ = false;
    KeldDevOrigin origin_{};
    QString name_;
    QString address_text_;
    QString mac_text_;
    QString user_text_;
    QString session_text_;
    std::uint32_t station_id_ = 0;
    std::array<std::uint8_t, kP610BlockSize> p610_block_{};
    std::uint32_t p610_form_ = 0;
    std::array<std::uint8_t, kZ610BlockSize> z610_block_{};
    KeldDeviceKey device_key_{};
    std::array<std::uint8_t, kKeldInfoReplySize> info_{};
    QString state_text_;
    QString server_name_;
    // Write fixes the number of used profiles of the single-profile models.
    mutable ProfileMgr profiles_;
    bool server_groups_known_ = false;
    QList<KeldSrvGroup> server_groups_;
    QStringList server_names_;
};
