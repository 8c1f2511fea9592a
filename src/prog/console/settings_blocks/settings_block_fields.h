// The fields that the P610 and Z610 settings blocks share: the connection
// record, the log-in fields of a station, and the tail from the device name
// on (2176 bytes further on in the Z610 block). Pure codecs over byte spans:
// every read and write is bounds-checked, and bytes that no field names are
// never touched, so a block built from the record's copy keeps them.
#pragma once

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

constexpr std::size_t kSettingsTextWidth = 128;
constexpr std::size_t kConnectionRecordSize = 144;

// Where the fields of one kind of block lie.
struct SettingsBlockLayout {
    std::size_t connection_bytes;            // 144 (P610) or 432 (three records)
    std::vector<std::size_t> station_bases;  // log-in fields of each station
    std::size_t tail_shift;                  // 0 (P610) or 2176 (Z610)
};

struct ConnectionChoice {
    bool autoconnect = false;
    QString autoconnect_target;
    bool auto_discovered = false;
    bool manual_address = false;
    bool group_list = false;
};

struct StationLogin {
    QString user;
    QString password;
    bool auto_login = false;
    bool kiosk = false;
    QString domain;
    QString program;
    QString folder;
};

// The update-method word: 4 and 16 are the two choices; any other value
// is kept as it is.
enum class UpdateMethod { kKeep, kSubNet, kFtpDir };
constexpr std::uint32_t kUpdateMethodSubNet = 4;
constexpr std::uint32_t kUpdateMethodFtpDir = 16;

// What a settings form gives for its block. None of the optional values:
// that widget has no current item.
struct SettingsForm {
    ConnectionChoice connection;
    std::vector<StationLogin> stations;  // one per station of the block
    std::optional<int> video_row;
    std::optional<QString> video_text;  // as video_mode_texts makes it
    QString device_name;
    bool password_required = false;
    QString setup_password;
    std::optional<int> sleep_minutes;
    bool auto_update = false;
    // Joined into one text; ':' and '@' in the user or password do not read
    // back (the forms refuse them).
    QString ftp_url;
    QString ftp_user;
    QString ftp_password;
    UpdateMethod update_method = UpdateMethod::kKeep;
};

// What a block holds for a form to show.
struct LoadedSettings {
    ConnectionChoice connection;
    std::vector<StationLogin> stations;
    std::uint32_t sleep_minutes = 0;
    bool password_required = false;
    QString setup_password;
    std::uint32_t password_word = 0;
    bool auto_update = false;  // only the word 1 counts
    QString ftp_url;
    QString ftp_user;
    QString ftp_password;
    std::uint32_t update_method = 0;
    std::uint32_t netmask = 0;
    std::uint32_t dns1 = 0;
    std::uint32_t dns2 = 0;
};

// Address words in network byte order, as parse_ipv4 gives them.
struct NetworkWords {
    bool dhcp = false;
    std::uint32_t address = 0;
    std::uint32_t netmask = 0;
    std::uint32_t gateway = 0;
    std::uint32_t dns1 = 0;
    std::uint32_t dns2 = 0;
};

struct VideoModeWords {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
};

// A text field: Latin-1 up to the first NUL, within its 128 bytes.
QString read_settings_text(std::span<const std::uint8_t> block, std::size_t at);
// Cleared, then at most 127 Latin-1 characters ('?' for others).
void write_settings_text(std::span<std::uint8_t> block, std::size_t at, const QString& text);
std::uint32_t read_settings_word(std::span<const std::uint8_t> block, std::size_t at);
void write_settings_word(std::span<std::uint8_t> block, std::size_t at, std::uint32_t word);

// "W x H x D bit color" or "W x H , 256 colors": the first, third and fifth
// blank-separated tokens; a token that is not a number gives 0.
VideoModeWords parse_video_mode_text(const QString& text);
// A decimal port, 0 when the text is not a number.
std::uint32_t port_of_text(const QString& text);

LoadedSettings read_settings(std::span<const std::uint8_t> block, const SettingsBlockLayout& layout);
// The fields of the form, in the order the dialogs write them; the video
// words of every station. `rate_always`: the refresh word becomes 60 even
// with no current mode row.
void write_settings(std::span<std::uint8_t> block, const SettingsBlockLayout& layout, const SettingsForm& form,
                    bool rate_always);
void write_network_words(std::span<std::uint8_t> block, const SettingsBlockLayout& layout, const NetworkWords& words);

// Copies the parameter groups (1 Connections, 3 Video, 4 Sleep,
// 5 Autologin, 6 Setup password, 7 Update; 2 and unknown ones have no block
// field) of `from` into `to`; nothing else of `to` changes.
void copy_field_groups(std::span<std::uint8_t> to, std::span<const std::uint8_t> from,
                       const SettingsBlockLayout& layout, const QList<int>& groups);
