// StationTray: display modes and rotation by device type, and the
// per-station and global settings.
#include <sys/stat.h>

#include "records/identity.h"
#include "sys/log.h"
#include "sys/text_convert.h"
#include "trays/api_buffers.h"
#include "trays/global_properties.h"
#include "trays/station_tray.h"

namespace {

// What a display operation answers by device type when the daemon does not
// carry it out itself.
struct ByDeviceType {
    ApiResult network;
    ApiResult pci_card;
    ApiResult usb_box;
};

// Only the device type decides the answer; the session is read and not changed.
ApiResult by_device_type(const Session& session, const ByDeviceType& answers) {
    switch (session.DeviceType()) {
    case DEVICE_TYPE_NETWORK: return answers.network;
    case DEVICE_TYPE_PCI_STATION: return answers.pci_card;
    case DEVICE_TYPE_USB_BOX: return answers.usb_box;
    default:
        HV_LOG(LOG_LEVEL_WARN, "unknown type: %d", static_cast<int>(session.DeviceType()));
        return kApiUnknownDeviceType;
    }
}

// The order is network, PCI card, USB box: the first two get kApiOk, and a USB box's client is
// told to set the mode itself.
constexpr ByDeviceType kSetDisplayMode{kApiOk, kApiOk, kApiCallerPerforms};
// A USB box's client rotates its own display.
constexpr ByDeviceType kRotation{kApiNotSupportedForDevice, kApiNotSupportedForDevice, kApiCallerPerforms};

}  // namespace

// A station with a session gets the same kApiFailed as a missing server, so that code alone does
// not tell the two apart.
ApiResult StationTray::GetDisplayModes(uint32_t* station, uint32_t*, DisplayMode**) {
    // The client builds the mode list itself.
    return OnStation(station, [](Session&) { return kApiFailed; });
}

// The mode is written only when the station has a session; after a guard error it keeps the
// caller's values.
ApiResult StationTray::GetCurrentDisplayMode(uint32_t* station, DisplayMode* mode) {
    return OnStation(station, [&](Session& session) {
        *mode = session.GetCurrentMode();
        return kApiOk;
    });
}

// The mode argument is not read, since the answer depends on the station's device type alone.
ApiResult StationTray::SetDisplayMode(uint32_t* station, const DisplayMode*) {
    return OnStation(station, [](Session& session) { return by_device_type(session, kSetDisplayMode); });
}

ApiResult StationTray::SetDisplay90DegreesRightRotation(uint32_t* station, int32_t) {
    return OnStation(station, [](Session& session) { return by_device_type(session, kRotation); });
}

// Answers from the same table as the setter and leaves the rotation unwritten, so a caller must
// not read it after any answer.
ApiResult StationTray::GetDisplay90DegreesRightRotation(uint32_t* station, int32_t*) {
    return OnStation(station, [](Session& session) { return by_device_type(session, kRotation); });
}

ApiResult StationTray::SetAutoLogin(uint32_t* station, WideBuffer* user, WideBuffer* password) {
    return OnStation(station, [&](Session& session) {
        // Both texts stay in named buffers so that the pointers hold through the SetAutologin call
        // and the password is wiped when the lambda ends. A copy in a std::string would outlast
        // that wiping.
        const ByteBuffer user_text = narrow_text(user);
        const ByteBuffer password_text = narrow_text(password);
        return session.SetAutologin(text_of(user_text), text_of(password_text)) == 0 ? kApiOk : kApiFailed;
    });
}

ApiResult StationTray::DisableAutoLogin(uint32_t* station) {
    // The kApiOk tells only that the station had a session; DisableAutologin is called for its
    // effect.
    return OnStation(station, [](Session& session) {
        session.DisableAutologin();
        return kApiOk;
    });
}

ApiResult StationTray::GetAutoLogin(uint32_t* station, bool* enabled, WideBuffer* user) {
    return OnStation(station, [&](Session& session) {
        std::string name;
        session.GetAutologin(enabled, name);
        // Without a name the user buffer stays as the caller passed it. The name "kiosk" gives
        // five units.
        if (!name.empty()) set_unterminated_wide_text(name, *user);
        return kApiOk;
    });
}

ApiResult StationTray::SetOneProgramRunning(uint32_t* station, WideBuffer* program, WideBuffer* folder) {
    return OnStation(station, [&](Session& session) {
        // The temporary buffers live until the end of this full expression, so both pointers hold
        // through the call. Keeping a text_of result in a variable of its own would leave it
        // pointing into a buffer already gone.
        return session.SetAutostart(text_of(narrow_text(program)), text_of(narrow_text(folder))) == 0 ? kApiOk
                                                                                                      : kApiFailed;
    });
}

ApiResult StationTray::GetOneProgramRunning(uint32_t* station, WideBuffer* program, WideBuffer* folder) {
    return OnStation(station, [&](Session& session) {
        std::string program_text, folder_text;
        session.GetAutostart(program_text, folder_text);
        // Both buffers are handed over for conversion even when the texts are empty, unlike the
        // user name in GetAutoLogin.
        string_to_wide_buffer(program_text, *program);
        string_to_wide_buffer(folder_text, *folder);
        return kApiOk;
    });
}

ApiResult StationTray::GetInitialKeyboard(uint32_t* station, bool* num_lock, bool* caps_lock, bool* scroll_lock) {
    return OnStation(station, [&](Session& session) {
        session.GetInitialKeyboard(num_lock, caps_lock, scroll_lock);
        return kApiOk;
    });
}

ApiResult StationTray::SetInitialKeyboard(uint32_t* station, bool num_lock, bool caps_lock, bool scroll_lock) {
    return OnStation(station, [&](Session& session) {
        return session.SetInitialKeyboard(num_lock, caps_lock, scroll_lock) == 0 ? kApiOk : kApiFailed;
    });
}

// Skips the station guard, so the answer is the same for any station and needs no request server.
ApiResult StationTray::IsConsoleAvailable(uint32_t*, bool* available) {
    // Tests presence, not whether the program can be run. Any failure of stat, including a folder
    // that may not be searched, reads as not available.
    struct stat info {};
    *available = stat(console_program_.c_str(), &info) == 0;
    return kApiOk;
}

ApiResult StationTray::GetGlobalPropertyUINT32(uint32_t group, int32_t property, uint32_t* value) {
    const std::optional<GlobalPropertyKey> key = global_property_key(group, property);
    // An unknown pair shares its code with a missing session list, although no list is used here.
    if (!key) return kApiListUnavailable;
    int stored = 0;
    // A key that cannot be read counts as 0 with kApiOk, so the caller cannot tell it from a
    // stored 0.
    if (!config_.GetInt(key->group, key->key, &stored)) stored = 0;
    *value = static_cast<uint32_t>(stored);
    return kApiOk;
}

ApiResult StationTray::SetGlobalPropertyUINT32(uint32_t group, int32_t property, uint32_t* value) {
    const std::optional<GlobalPropertyKey> key = global_property_key(group, property);
    if (!key) return kApiListUnavailable;
    // The value is stored as a signed int: 4294967295 goes in as -1, and the getter's cast turns
    // it back into 4294967295.
    if (config_.SetInt(key->group, key->key, static_cast<int>(*value))) return kApiOk;
    HV_LOG(LOG_LEVEL_ERROR, "korrel.conf [%s] %s not saved", key->group, key->key);
    return kApiFailed;
}
