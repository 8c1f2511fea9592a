/*
 * Fills, reads, checks and erases the credentials in a device's descriptor. ApplyAutologinProfile
 * may put a stored password into the descriptor, ReadDeviceCredentials copies both fields out as
 * text, and DecideAutologin sets the station's autologin state from that copy. The profile
 * therefore has to be applied before the credentials are read. WipeDescriptorCredentials clears
 * the descriptor's fields and comes last, since the other functions read them.
 */
#include "link/session/device_autologin.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "clientlib/autologon_password.h"
#include "config/password_check.h"
#include "link/handshake/descriptor_text.h"
#include "link/handshake/station_identity.h"
#include "sys/log.h"
#include "sys/text_convert.h"

namespace {

constexpr size_t kUserChars = linkwire::kUserNameChars - 1;      // 31
constexpr size_t kPasswordChars = linkwire::kPasswordChars - 1;  // 29
// The size the profile store is asked with: 29 characters and the zero.
constexpr unsigned kProfilePasswordSize = linkwire::kPasswordChars;
constexpr int kAnyProfile = -1;

// explicit_bzero, because a plain memset on a buffer that is not read again may be optimised away.
void wipe(void* data, size_t size) { explicit_bzero(data, size); }

// The characters are zeroed before clear(), which only resets the length and would leave them in
// memory.
void wipe(std::string& text) {
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}

}  // namespace

DeviceCredentials::~DeviceCredentials() { wipe(password); }

void ApplyAutologinProfile(linkwire::ClientDescriptor& descriptor) {
    const uint64_t device_number = LeadingSerialNumber(SerialBytes(descriptor.serial));
    // The profile store takes a 32-bit number. Without this check the cast below would turn
    // 4294967297 into device 1 and fetch another device's password.
    if (device_number > UINT32_MAX) return;
    const std::string user = DescriptorText(descriptor.user_name, kUserChars);
    // One byte more than the store is told of and zero-filled, so the text ends inside the array.
    std::array<char, kProfilePasswordSize + 1> password{};
    if (!get_autologon_password(static_cast<unsigned>(device_number), user.c_str(), kProfilePasswordSize,
                                password.data(), kAnyProfile)) {
        return;
    }
    // At most 29 characters are taken, so the zero-filled `units` keeps a closing zero.
    const size_t length = strnlen(password.data(), kPasswordChars);
    std::array<char16_t, linkwire::kPasswordChars> units{};
    // The descriptor changes only when the conversion succeeds. All units are copied, zeros
    // included, so no tail of a longer earlier password remains.
    if (latin1_to_utf16le(password.data(), length, units.data(), length * sizeof(char16_t)))
        std::copy(units.begin(), units.end(), descriptor.password);
    wipe(units.data(), sizeof units);
    wipe(password.data(), password.size());
}

DeviceCredentials ReadDeviceCredentials(const linkwire::ClientDescriptor& descriptor) {
    DeviceCredentials credentials;
    // The whole fields: the texts end inside the strings whatever the device sent.
    credentials.user = DescriptorText(descriptor.user_name, linkwire::kUserNameChars);
    credentials.password = DescriptorText(descriptor.password, linkwire::kPasswordChars);
    return credentials;
}

void DecideAutologin(const char* station_name, DeviceCredentials& credentials, const AutologinPaths& paths,
                     AutologinThrottle* throttle, uint32_t address) {
    // The station starts with no user enabled; only an accepted password below enables one.
    autologin_enable_user(station_name, "", paths);
    const char* user = credentials.user.c_str();
    if (credentials.user.empty()) {
        // A password without a user decides nothing.
    } else if (credentials.password.empty()) {
        autologin_preselect_user(station_name, user, paths);
    } else if (!throttle || throttle->WaitBeforeCheck(station_name, address)) {
        // When the throttle's wait returns false, this branch is skipped: no password is checked
        // and no result recorded.
        const bool accepted = check_user_password(user, credentials.password.c_str()) == PASSWORD_ACCEPTED;
        if (throttle) throttle->Record(station_name, address, accepted);
        if (accepted) {
            HV_LOG(LOG_LEVEL_INFO, "[%s] Autologin for user %s", station_name, user);
            autologin_enable_user(station_name, user, paths);
        } else {
            HV_LOG(LOG_LEVEL_INFO, "[%s] Invalid password for user %s", station_name, user);
        }
    }
    // Reached from every branch, also when nothing was checked. The user name is kept.
    wipe(credentials.password);
}

// Whole fields are zeroed, not just the text up to its closing zero, and the two reserved fields
// with them.
void WipeDescriptorCredentials(linkwire::ClientDescriptor& descriptor) {
    wipe(descriptor.user_name, sizeof descriptor.user_name);
    wipe(&descriptor.reserved1, sizeof descriptor.reserved1);
    wipe(descriptor.password, sizeof descriptor.password);
    wipe(&descriptor.reserved2, sizeof descriptor.reserved2);
}
