// One connection profile of an access device: which server, which user and
// how to log on, desktop or program, and the video mode. Profiles come from
// the device's profile replies, go back in set-profile requests and are
// stored in the device lists' files.
#pragma once

#include "clientlib/keld_requests.h"
#include "clientlib/qt/video_modes.h"
#include "clientlib/qt/xml_storable.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

class KeldDev;

// The longest log-on password a stored profile keeps (its block holds the
// password, a NUL and filler).
constexpr std::size_t kStoredPasswordBlockSize = 32;

// Column ids of a profile in the console's device lists.
constexpr int kProfileColumnFirst = 0x10000010;
constexpr int kProfileColumnLast = 0x100000C0;

class KeldProfile final : public IXmlStorable {
public:
    // A free-standing profile: index -1, disabled, no server, program start.
    KeldProfile();
    KeldProfile(const KeldProfile&) = default;
    KeldProfile& operator=(const KeldProfile&) = default;
    ~KeldProfile() = default;

    // The defaults of slot `index` (0 is the automatic profile), name included.
    void SetDefaults(int index);
    void CopyFrom(const KeldProfile& other) { *this = other; }

    // Compares everything the device and the stored form keep, except the
    // list mode, the rate position and the mode list.
    bool operator!=(const KeldProfile& other) const;

    bool IsEnabled() const { return enabled; }
    int GetVideoModeIndex() const;
    void SetVideoModeIndex(int i);
    void SetVideoModeRate(int i, int r);
    // The rate position; without a mode list the position of the rate in
    // built-in mode i, or -1.
    int GetVideoModeRateIndex(int i) const;
    // The rate to send and show, in Hz.
    int RateHz() const;
    // "%dHz" of the rates mode i offers; with a mode list also sets the rate
    // position to the one that equals the rate.
    QStringList RateTexts(int i);
    QString Summary() const;
    // One of the profile columns; false for an unknown id.
    bool ColumnText(int column_id, QString& text) const;

    // A profile reply (type 3) of `reply.size()` bytes; none below 340.
    static std::optional<KeldProfile> FromReply(std::span<const std::uint8_t> reply);
    // The set-profile request (type 4) for `device`: 408 bytes with a mode
    // list, else 340. The password is not part of it.
    bool BuildSetRequest(const KeldDev& device, KeldDatagram& request) const;
    // The same for the identity words of a device.
    KeldDatagram BuildSetRequest(KeldIdentityWords identity) const;

    void Read(IXmlRead& store) override;
    void Write(IXmlWrite& store) const override;

    bool auto_detect = false;
    bool enabled = false;
    int index = -1;
    std::uint32_t server_address = 0;  // network byte order
    int autologon = 0;
    int desktop = 0;
    QString UserName;
    QString Name;
    QString Program;
    QString Folder;
    QString password;
    QString Domain;
    int builtin_mode = 5;
    int list_mode = 0;
    int rate = kDefaultRefreshRate;
    int rate_position = 0;
    bool has_mode_list = false;
    std::uint32_t mode_code = 0;
    KeldModeList mode_list{};

private:
    // The code of selectable mode i among the first entries of the mode list.
    std::uint32_t SelectableModeCode(int i) const;
    // The first entry of the mode list that matches `code`.
    const KeldModeEntry* EntryFor(std::uint32_t code) const;
    static constexpr std::size_t kDataSize = 48;  // twelve words
    static constexpr std::size_t kModeListSize = kModeListEntries * kKeldModeEntrySize;
    using DataBytes = std::array<std::uint8_t, kDataSize>;
    using ModeListBytes = std::array<std::uint8_t, kModeListSize>;
    DataBytes EncodeData() const;
    void DecodeData(const DataBytes& data);
    ModeListBytes EncodeModeList() const;
    void DecodeModeList(const ModeListBytes& bytes);
    void ReadPassword(IXmlRead& store);
    void WritePassword(IXmlWrite& store) const;
};

// The texts of the modes a profile can choose; with a mode list the list
// mode becomes the position of the profile's mode code among them.
QStringList video_mode_texts(KeldProfile& profile);
