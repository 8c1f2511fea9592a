#include "link/session/session_setup_record.h"

namespace {

struct RoleField {
    ChannelRole role;
    SetupSlotEntry SessionSetupRecord::*entry;
};
constexpr RoleField kRoleFields[] = {
    {ChannelRole::Control, &SessionSetupRecord::control}, {ChannelRole::Audio, &SessionSetupRecord::audio},
    {ChannelRole::Video, &SessionSetupRecord::video},     {ChannelRole::Input, &SessionSetupRecord::input},
    {ChannelRole::Usb, &SessionSetupRecord::usb},         {ChannelRole::Stream, &SessionSetupRecord::stream},
    {ChannelRole::Kite, &SessionSetupRecord::kite},
};
static_assert(std::size(kRoleFields) == kChannelRoleCount);

}  // namespace

void PutSetupSlots(SessionSetupRecord& record, const SlotTable& slots) {
    for (const RoleField& field : kRoleFields) {
        const SlotEntry& entry = slots[field.role];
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
