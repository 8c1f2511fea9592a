/*
 * Keeps the device records and boot servers that discovery finds, and owns the threads that search
 * for them. StartThreads must come before StartSearch, which starts just the senders that exist.
 * Replies come in through OnDeviceReply, which updates or adds a record and then reports it by
 * callback. `lock_` guards the record list, the search plan and the reference count,
 * `servers_lock_` the boot servers; the callbacks run with neither held. The last Release stops
 * the threads and then deletes the object.
 */
#include "clientlib/qt/locator.h"

#include "byteorder/little_endian.h"
#include "clientlib/qt/profile_text.h"
#include "clientlib/qt/receiver_thread.h"
#include "clientlib/qt/sender_thread.h"

#include <arpa/inet.h>

#include <cstring>

namespace {

using Lock = std::lock_guard<std::mutex>;

std::uint32_t info_word(std::span<const std::uint8_t, kKeldInfoReplySize> info, std::size_t offset) {
    return byteorder::load_le32(info.data() + offset);
}

// A Z610 has heads 1 to 3; OnDeviceReply makes no record for another number.
bool is_z610_head(std::uint32_t head) { return head >= 1 && head <= 3; }

}  // namespace

Locator::Locator(LocatorPorts ports) : ports_(ports) {}

// Gives back the list's reference to each record; a record that a caller still holds lives on,
// detached.
Locator::~Locator() {
    for (KeldDev* record : devices_) Detach(record);
    devices_.clear();
    std::lock_guard lock(servers_lock_);
    server_names_.clear();
    server_addresses_.clear();
}

void Locator::Attach(KeldDev* record) {
    record->SetLocator(this);
    record->SetDirectory(this);
}

// A record may outlive this object, or its place in the list, in a caller's
// list: it must not ask this object for names or siblings any more.
void Locator::Detach(KeldDev* record) {
    record->SetLocator(nullptr);
    record->SetDirectory(nullptr);
    record->Release();
}

void Locator::AddRef() {
    Lock lock(lock_);
    ++ref_count_;
}

void Locator::Release() {
    {
        // The inner scope ends the lock before the object is deleted, since the mutex is a member
        // of it, and before the threads are joined, since they may be waiting for it.
        Lock lock(lock_);
        if (--ref_count_ != 0) return;
    }
    StopThreads();
    delete this;
}

// The bounds come in network byte order and are kept in host order, where addresses compare by
// size. Broadcast and multicast leave the stored ranges alone, and an unknown method falls back to
// broadcast.
void Locator::SetSearchSettings(int method, std::uint32_t first1, std::uint32_t last1, std::uint32_t first2,
                                std::uint32_t last2, std::uint32_t first3, std::uint32_t last3, std::uint32_t first4,
                                std::uint32_t last4, std::uint32_t first5, std::uint32_t last5) {
    Lock lock(lock_);
    if (method == kSearchBroadcast || method == kSearchMulticast) {
        plan_.method = method;
    } else if (method == kSearchRanges) {
        plan_.method = method;
        const std::uint32_t bounds[] = {first1, last1, first2, last2, first3, last3, first4, last4, first5, last5};
        for (std::size_t i = 0; i < kLocatorRangeCount; ++i) {
            // The bounds lie in pairs: range 2 takes entries 4 and 5, `first3` and `last3`.
            plan_.ranges[i] = {ntohl(bounds[2 * i]), ntohl(bounds[2 * i + 1])};
        }
    } else {
        plan_.method = kSearchBroadcast;
    }
}

LocatorSearchPlan Locator::SearchPlan() const {
    Lock lock(lock_);
    return plan_;
}

void Locator::StartThreads() {
    // A second call does nothing while the first receiver exists.
    if (receivers_[0]) return;
    receivers_[0] = std::make_unique<ReceiverThread>(this, 0);
    receivers_[0]->Start();
    // The sender keeps a plain pointer to the receiver, which must therefore be made first and
    // destroyed last.
    senders_[0] = std::make_unique<SenderThread>(this, receivers_[0].get());
}

void Locator::StartSearch(unsigned delay_ms) {
    {
        Lock lock(lock_);
        // Done before a sender starts, so that the marking cannot come after a reply to this
        // search and undo it.
        for (KeldDev* record : devices_) record->SetLive(false);
    }
    for (auto& sender : senders_) {
        if (!sender) continue;
        sender->SetSequence(kKeldSeqDiscovery);
        sender->SetDelay(delay_ms);
        sender->Start();
    }
}

// Asks the senders to stop without joining them; StopThreads does that.
void Locator::Stop() {
    for (auto& sender : senders_) {
        if (sender) sender->Stop();
    }
}

void Locator::StopThreads() {
    Stop();
    // The senders first: they send through the receivers' sockets.
    for (auto& sender : senders_) {
        if (sender) sender->Join();
    }
    // Each socket is closed before its receiver is joined below.
    for (auto& receiver : receivers_) {
        if (receiver) receiver->CloseSocket();
    }
    for (std::size_t i = 0; i < senders_.size(); ++i) {
        // The sender goes before the receiver it points to. Empty slots are passed over, and with
        // both arrays empty again StartThreads can make new threads.
        senders_[i].reset();
        if (receivers_[i]) receivers_[i]->Join();
        receivers_[i].reset();
    }
}

void Locator::QueryBootServers() {
    for (auto& sender : senders_) {
        if (sender) sender->SendBootQuery();
    }
}

bool Locator::InSomeRange(std::uint32_t address) const {
    for (const LocatorRange& range : plan_.ranges) {
        if (range.first != 0 && range.first <= address && address <= range.last) return true;
    }
    return false;
}

// The list takes a reference of its own and the caller keeps theirs, also when the record is
// turned away for lying outside the search ranges. No search is made for a record already in the
// list.
void Locator::AddDevice(KeldDev* record) {
    if (!record) return;
    const std::uint32_t address = ntohl(info_word(record->GetInfo(), offsetof(KeldInfoReply, current_address)));
    Lock lock(lock_);
    if (plan_.method == kSearchRanges && !InSomeRange(address)) return;
    Attach(record);
    record->SetLive(false);
    record->AddRef();
    devices_.prepend(record);
}

// Takes the address as the information block's words hold it, without swapping. The best match
// wins over list order: a live record at that current address, then a record with that fixed
// address, then a record that is not live but was last seen there. The caller must release the
// result, which is null when nothing matches.
KeldDev* Locator::FindByAddress(std::uint32_t address) {
    Lock lock(lock_);
    const auto current_is = [address](const std::array<std::uint8_t, kKeldInfoReplySize>& info) {
        return info_word(info, offsetof(KeldInfoReply, current_address)) == address;
    };
    const auto static_is = [address](const std::array<std::uint8_t, kKeldInfoReplySize>& info) {
        return info_word(info, offsetof(KeldInfoReply, address_mode)) == 0 &&
               info_word(info, offsetof(KeldInfoReply, static_address)) == address;
    };
    KeldDev* found = nullptr;
    for (KeldDev* record : devices_) {
        if (record->IsLive() && current_is(record->GetInfo())) {
            found = record;
            break;
        }
    }
    // `!found` in the condition lets each later pass run only if the earlier ones found nothing.
    for (auto it = devices_.begin(); !found && it != devices_.end(); ++it) {
        if (static_is((*it)->GetInfo())) found = *it;
    }
    for (auto it = devices_.begin(); !found && it != devices_.end(); ++it) {
        if (current_is((*it)->GetInfo())) found = *it;
    }
    if (found) found->AddRef();
    return found;
}

void Locator::ClearDevices() {
    QList<KeldDev*> released;
    {
        Lock lock(lock_);
        // The list is emptied under the lock, but the records are detached after it, so their code
        // does not run while `lock_` is held.
        released.swap(devices_);
    }
    for (KeldDev* record : released) Detach(record);
}

// Each record is handed over with a reference that the caller must release.
void Locator::GetDevices(QList<KeldDev*>& list) {
    Lock lock(lock_);
    for (KeldDev* record : devices_) {
        record->AddRef();
        list.append(record);
    }
}

// Unlike GetDevices this adds no references: the pointers are good only as long as something else,
// such as this list, holds the records.
void Locator::AppendDevices(QList<KeldDev*>& list) {
    Lock lock(lock_);
    list.append(devices_);
}

void Locator::ClearBootServers() {
    std::lock_guard lock(servers_lock_);
    server_names_.clear();
    server_addresses_.clear();
}

void Locator::AddBootServer(std::uint32_t address, const QString& name, const QString& text) {
    AddBootServerWith(address, name, text, true);
}

// Servers are told apart by name: a known name at a new address is ignored, without a callback,
// and the first address stays. The two lists run in parallel, so an entry must be added to both
// under one lock.
void Locator::AddBootServerWith(std::uint32_t address, const QString& name, const QString& text, bool notify) {
    {
        std::lock_guard lock(servers_lock_);
        if (server_names_.contains(name)) return;
        server_names_.append(name);
        server_addresses_.append(address);
    }
    if (notify && server_callback_) server_callback_(name, text);
}

// Gives the first name stored for the address, or an empty text for an unknown one.
QString Locator::BootServerName(std::uint32_t address) {
    std::lock_guard lock(servers_lock_);
    const int at = server_addresses_.indexOf(address);
    return at < 0 ? QString() : server_names_.at(at);
}

// A reply with a known device's identity words moves that record to the
// reply's source: any host can answer discovery, so a forged reply can
// redirect the console's later requests. The protocol offers nothing to
// tell the two apart.
void Locator::OnDeviceReply(std::span<const std::uint8_t, kKeldInfoReplySize> reply, const KeldDevOrigin& origin) {
    const KeldIdentityWords identity{info_word(reply, offsetof(KeldInfoReply, mac)),
                                     info_word(reply, offsetof(KeldInfoReply, mac) + 4)};
    const std::uint32_t model = info_word(reply, offsetof(KeldInfoReply, model_code));
    const std::uint32_t head = info_word(reply, offsetof(KeldInfoReply, head_number));
    KeldDev* record = nullptr;
    int event = kLocatorUpdatedDevice;
    {
        Lock lock(lock_);
        for (KeldDev* candidate : devices_) {
            const KeldIdentityWords known = candidate->GetIdentity();
            if (known.word1 != identity.word1 || known.word2 != identity.word2) continue;
            // The heads of one Z610 answer with the same identity words, so the head number must
            // match too. Replies from heads 1, 2 and 3 make three records.
            if (model == kKeldModelZ610) {
                if (candidate->GetModelCode() != kKeldModelZ610) continue;
                if (info_word(candidate->GetInfo(), offsetof(KeldInfoReply, head_number)) != head) continue;
            }
            record = candidate;
            break;
        }
        if (record) {
            // This reference keeps the record alive for the callback, even if another thread
            // clears the list once the lock is gone.
            record->AddRef();
            Attach(record);
            record->SetOrigin(origin);
            record->SetInfo(reply);
        } else {
            // Leaves without a record and without a callback.
            if (model == kKeldModelZ610 && !is_z610_head(head)) return;
            // The reference a new record starts with belongs to the list.
            record = new KeldDev(reply, this);
            Attach(record);
            record->SetOrigin(origin);
            devices_.prepend(record);
            record->AddRef();  // for the call below
            event = kLocatorNewDevice;
        }
    }
    // Called after the lock has ended, so the callback may use this object's methods. A callback
    // that keeps the record must take its own reference, because the one held here is released
    // next.
    if (device_callback_) device_callback_(event, record);
    record->Release();
}

void Locator::ReportProgress(std::uint32_t address) const {
    // The address arrives in host order, while format_ipv4 is given network order, as in the
    // information block.
    if (progress_callback_) progress_callback_(format_ipv4(htonl(address)));
}

void Locator::ReportSearchDone() const {
    if (search_done_callback_) search_done_callback_();
}

void swap_bytes32(void* out, const void* in) {
    const auto* from = static_cast<const std::uint8_t*>(in);
    // All four bytes are read before any is written, so `out` and `in` may be the same place, and
    // neither needs alignment: 01 02 03 04 becomes 04 03 02 01.
    std::uint8_t reversed[4] = {from[3], from[2], from[1], from[0]};
    std::memcpy(out, reversed, sizeof reversed);
}
