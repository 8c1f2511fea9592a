/*
 * Carries settings from the form or a stored profile to the device and keeps the record in step.
 * Both settings paths build a request from a copy of the record's block, change it, refresh the
 * record's info, queue the request and run a Sender; the record takes the new block only if that
 * succeeds. Server groups travel separately, from srvGroups, and when they are to follow, the
 * settings Sender does not ask about a restart. The refresh request uses its own UDP exchange
 * instead of a Sender.
 */
#include "console/settings/device_settings_sender.h"

#include "clientlib/keld_cipher.h"
#include "clientlib/keld_replies.h"
#include "clientlib/qt/device_record.h"
#include "clientlib/udp_request.h"
#include "console/commands/sender.h"
#include "console/core/console_prompt.h"
#include "console/settings/device_settings_requests.h"

#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// As the client library judges it when it deciphers what the device sends.
bool device_enciphers(const KeldDev& record) {
    // An info reply that cannot be parsed counts as not enciphering, so the block then goes out
    // plain.
    const auto info = keld_parse_info_reply(record.GetInfo());
    return info && info->enciphered();
}

// Queues the request; only the queued copy is enciphered, the request
// itself keeps the plain block.
bool queue_settings_request(SenderJob& job, SenderBytes& request, std::size_t block_size, const KeldDev& record) {
    const std::span<std::uint8_t> block = settings_request_block(request, block_size);
    if (!device_enciphers(record)) return job.AddRequest(request.Units());
    // block points into the request, so enciphering changes the request in place. This copy puts
    // the plain bytes back after queueing, because the callers still compare the block or store it
    // in the record.
    const SenderBytes plain(block.data(), static_cast<std::uint32_t>(block.size()));
    KeldDeviceKey key = record.GetDeviceKey();
    KeldDeviceCipher(key).encipher(block);
    wipe_bytes(key.data(), key.size());
    const bool queued = job.AddRequest(request.Units());
    std::copy(plain.Units().begin(), plain.Units().end(), block.begin());
    return queued;
}

// Compares only the front of b, since the record's area may be longer than the block of one
// version; an a longer than b never matches.
bool same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

std::unique_ptr<Sender> sender_for(QWidget* parent, const KeldDev& record, SenderJob*& job) {
    auto sender = std::make_unique<Sender>(parent);
    sockaddr_in address{};
    job = sender->AddDevice(record.GetAddress(address) ? &address : nullptr, true);
    return sender;
}

}  // namespace

bool DeviceSettingsRequests::SendSettings() {
    KeldDev* record = SettingsRecord();
    if (!record) return false;
    SenderJob* job = nullptr;
    std::unique_ptr<Sender> sender = sender_for(dialog_, *record, job);

    // A copy, so it still holds the values from before the form was written when the comparison
    // below needs them.
    const RecordSettingsBlock current = kind_.ReadRecordBlock(*record);
    const SettingsRequestShape shape = kind_.RequestShape(current.version);
    SenderBytes request = make_settings_request(shape.type, shape.sequence, shape.version_word,
                                                current.bytes.Units().first(shape.block_size), shape.buffer_size);
    const std::span<std::uint8_t> block = settings_request_block(request, shape.block_size);
    WriteSettingsBlock(block);
    WriteSendWords(block, current.version);
    // Compared only after both hooks have written, so a change in the send words alone is also
    // sent. An unchanged block returns before the device key is refreshed.
    if (same_bytes(block, current.bytes.Units())) return true;

    // Must come before queueing, which takes the enciphering flag and the key from the record.
    if (!record->RefreshInfo()) {
        sender.reset();
        ConsoleBox::Critical(nullptr, kKeySyncFailedText);
        return false;
    }
    queue_settings_request(*job, request, shape.block_size, *record);
    // The server groups follow in a Sender of their own, which asks.
    if (groupsChanged) sender->askRestart = false;
    const bool sent = sender->Execute();
    if (sent) kind_.StoreRecordBlock(*record, block);
    return sent;
}

void DeviceSettingsRequests::ApplyProfile(KeldDev* profile, const QList<int>& groups) {
    KeldDev* record = SettingsRecord();
    if (!record || !profile) {
        ConsoleBox::Warning(nullptr, kInternalErrorText);
        return;
    }
    SenderJob* job = nullptr;
    std::unique_ptr<Sender> sender = sender_for(dialog_, *record, job);

    const RecordSettingsBlock device_block = kind_.ReadRecordBlock(*record);
    const RecordSettingsBlock profile_block = kind_.ReadRecordBlock(*profile);
    // The smaller version keeps the copy to fields both blocks have: device 3 and profile 5 give a
    // request of version 3.
    const std::uint32_t version = std::min(device_block.version, profile_block.version);
    const SettingsRequestShape shape = kind_.RequestShape(version);

    // Server groups go along only when parameter group 2 is chosen; otherwise a difference in them
    // is ignored.
    const bool groups_differ =
        groups.contains(2) && server_groups_differ(record->GetServerGroups(), profile->GetServerGroups());
    if (groups_differ)
        sender->askRestart = false;
    else
        sender->resetAfterJob = true;

    // Starting from the device's own block leaves the parameter groups that were not chosen at
    // their present values.
    SenderBytes request = make_settings_request(shape.type, shape.sequence, shape.version_word,
                                                device_block.bytes.Units().first(shape.block_size), shape.buffer_size);
    const std::span<std::uint8_t> block = settings_request_block(request, shape.block_size);
    kind_.CopyProfileGroups(block, profile_block.bytes.Units(), version, groups);

    if (!record->RefreshInfo()) {
        sender.reset();
        ConsoleBox::Critical(nullptr, kKeySyncFailedText);
        return;
    }
    queue_settings_request(*job, request, shape.block_size, *record);

    // Queueing has restored the plain block, so this comparison holds for enciphering devices too.
    // The request is already queued, so a Yes below only has to run the Sender.
    if (same_bytes(block, device_block.bytes.Units())) {
        if (!groups_differ) {
            if (ConsoleBox::Question(nullptr, kIdenticalProfileText, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes) {
                sender->resetAfterJob = true;
                sender->Execute();
            }
            return;
        }
        // The unchanged block is dropped; the groups follow.
    } else if (sender->Execute()) {
        kind_.StoreRecordBlock(*record, block);
    }
    sender.reset();

    if (groups_differ) {
        // SendServerGroups reads srvGroups, so the profile's groups replace the dialog's working
        // list here. Passing true restarts the device once the groups are through.
        srvGroups = profile->GetServerGroups();
        SendServerGroups(true);
    }
}

bool DeviceSettingsRequests::SendServerGroups(bool reset_after_job) {
    KeldDev* record = SettingsRecord();
    if (!record) return false;
    SenderBytes buffer(kServerGroupRequestCapacity);
    // The continuation word is 0 only on the final request. Two groups give start 1, group 1,
    // group 0; an empty list gives the start request alone, with 0.
    if (!BuildServerGroupRequest(buffer.Data(), buffer.Count(), kKeldTypeBeginGroups, {}, srvGroups.isEmpty()))
        return false;
    SenderJob* job = nullptr;
    std::unique_ptr<Sender> sender = sender_for(dialog_, *record, job);
    job->AddRequest(buffer.Units());
    for (int i = 0; i < srvGroups.size(); ++i) {
        const KeldSrvGroup& group = srvGroups[i];
        // The group's own name goes first, then its servers: g with s1 and s2 takes 40 + 2 + 3 + 3
        // = 48 bytes.
        const QStringList names = QStringList{group.groupName} + group.serverNames;
        if (!BuildServerGroupRequest(buffer.Data(), buffer.Count(), kKeldTypeSetGroup, names,
                                     i == srvGroups.size() - 1))
            return false;  // the Sender goes unrun: nothing was sent
        job->AddRequest(buffer.Units());
    }
    sender->resetAfterJob = reset_after_job;
    return sender->Execute();
}

bool DeviceSettingsRequests::BuildServerGroupRequest(std::uint8_t* buffer, std::size_t capacity, std::uint16_t type,
                                                     const QStringList& names, bool last) {
    if (capacity < kSettingsRequestHeaderSize) return false;
    // Checked ahead of the builder, whose 0 does not tell why it failed, so that the user gets a
    // message. A capacity of 2048 leaves 2008 bytes for the names with their NULs.
    if (!names.isEmpty() && server_group_request_length(names) > capacity) {
        ConsoleBox::Warning(nullptr, kGroupsTooLargeText);
        return false;
    }
    return build_server_group_request(std::span(buffer, capacity), type, names, last) != 0;
}

void DeviceSettingsRequests::RequestServerRefresh() {
    KeldDev* record = SettingsRecord();
    if (!record) return;
    sockaddr_in address{};
    record->GetAddress(address);
    UdpRequest udp(0, 0);
    udp.SetPeer(address);
    const auto request = make_refresh_request();
    std::array<std::uint8_t, kServerGroupRequestCapacity> reply{};
    std::size_t received = 0;
    if (!udp.Transact(request, reply, received)) {
        udp.Close();
        ConsoleBox::Warning(nullptr, kRefreshUnsupportedText);
        return;
    }
    udp.Close();
    // The min keeps the span inside the buffer whatever count is reported. A refusal ends here
    // quietly, without the waiting display.
    if (!refresh_accepted(std::span(reply).first(std::min(received, reply.size())))) return;
    ShowServerRefreshWaiting();
    // With dialog_ as the timer's context, Qt drops the call if the dialog is destroyed within the
    // two seconds, so the lambda does not run on a dead object.
    QTimer::singleShot(kServerListRereadMs, dialog_, [this] { UpdateServerList(); });
}
