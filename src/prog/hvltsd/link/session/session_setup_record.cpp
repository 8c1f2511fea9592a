/*
 * Copies slot entries between the role-indexed table and the record's named fields, with one list
 * of member pointers driving both directions so that they cannot cover different roles.
 */
#include "link/session/session_setup_record.h"

namespace {

struct RoleField {
    ChannelRole role;
    SetupSlotEntry SessionSetupRecord::*entry;
};
constexpr RoleField kRoleFields[] = {
    {ChannelRole::kControl, &SessionSetupRecord::control}, {ChannelRole::kAudio, &SessionSetupRecord::audio},
    {ChannelRole::kVideo, &SessionSetupRecord::video},     {ChannelRole::kInput, &SessionSetupRecord::input},
    {ChannelRole::kUsb, &SessionSetupRecord::usb},         {ChannelRole::kStream, &SessionSetupRecord::stream},
    {ChannelRole::kKite, &SessionSetupRecord::kite},
};
// Catches a missing row, but not a role listed twice.
static_assert(std::size(kRoleFields) == kChannelRoleCount);

}  // namespace

void PutSetupSlots(SessionSetupRecord& record, const SlotTable& slots) {
    for (const RoleField& field : kRoleFields) {
        const SlotEntry& entry = slots[field.role];
        // The two entry types order their halves differently: id 5 with flags 2 is stored here as
        // {2, 5}, and SetupSlots swaps them back.
        record.*field.entry = {entry.flags, entry.id};
    }
    record.usb_version = slots.usb_version;
}

SlotTable SetupSlots(const SessionSetupRecord& record) {
    SlotTable slots;
    for (const RoleField& field : kRoleFields) {
        const SetupSlotEntry& entry = record.*field.entry;
        slots[field.role] = {entry.id, entry.flags};
    }
    slots.usb_version = record.usb_version;
    return slots;
}
