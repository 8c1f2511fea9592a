// The queries a device record makes of its device: one request out, the
// answers checked (sequence, error word, exact block lengths) before any
// byte reaches the record.
#include "clientlib/autologon_password.h"
#include "clientlib/keld_replies.h"
#include "clientlib/keld_wire.h"
#include "clientlib/qt/device_record.h"
#include "clientlib/qt/keld_mask_seeds.h"
#include "clientlib/qt/profile_list.h"
#include "clientlib/udp_request.h"
#include "sys/log.h"
#include "sys/wiped_buffer.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
using Bytes = std::vector<std::uint8_t>;

// Head numbers run from 1 to this value, and a Z610 request provides this many answer buffers.
constexpr std::size_t kHeads = 3;
constexpr std::uint32_t kFormNew = 2;
constexpr std::uint32_t kFormOld = 1;
constexpr std::size_t kLookupPasswordSize = 32;

// An answer to one request: its bytes and its real length.
struct Answer {
    Bytes bytes;
    // The length the transaction reports may exceed the buffer, so View caps it and Check refuses
    // such an answer.
    std::size_t received = 0;

    // The size chosen here limits what is kept of an answer; the block queries pass the exact
    // block size.
    explicit Answer(std::size_t size = kKeldReplyBufferSize) : bytes(size, 0) {}
    // The bytes received, as far as they fitted.
    std::span<const std::uint8_t> View() const { return std::span(bytes).first(std::min(received, bytes.size())); }
    bool IsInfo() const { return received >= kKeldInfoReplySize; }
    // A typed reply to `sequence`; with `exact`, of exactly that length. An
    // answer longer than its buffer is never taken for one that fitted.
    KeldReplyCheck Check(std::uint16_t sequence, std::optional<std::size_t> exact = std::nullopt) const {
        // View cuts an over-long answer to the buffer size. Where the buffer is as long as the
        // expected block, the cut view would pass the exact-length test, so the real length is
        // tested first.
        if (received > bytes.size()) return {KeldReplyStatus::kWrongLength, 0};
        return keld_check_typed_reply(View(), sequence, exact);
    }
};

// True means that an answer arrived, not that it is usable: the caller still runs Answer::Check on
// it before reading any data.
bool ask(const KeldDev& device, const KeldDatagram& request, Answer& answer) {
    sockaddr_in peer{};
    device.GetAddress(peer);
    UdpRequest udp(0, 0);
    udp.SetPeer(peer);
    const bool answered = udp.Transact(request, answer.bytes, answer.received);
    udp.Close();
    return answered;
}

// Call this after IsInfo has held. The view has a fixed length whatever was received, so a shorter
// answer would be read together with the zeros behind it.
std::span<const std::uint8_t, kKeldInfoReplySize> info_of(const Answer& answer) {
    return std::span(answer.bytes).first<kKeldInfoReplySize>();
}

// Dereferences the parse result unchecked, so the span must cover a full information reply: a
// record's own array, or an answer that passed IsInfo.
std::uint32_t head_of(std::span<const std::uint8_t> info) { return keld_parse_info_reply(info)->head_number; }

QStringList strings_of(const Answer& answer) {
    QStringList strings;
    for (const std::string& text : keld_parse_string_list(answer.View())) strings << QString::fromLatin1(text.c_str());
    return strings;
}

bool enciphered(const std::array<std::uint8_t, kKeldInfoReplySize>& info) {
    return (keld_parse_info_reply(info)->flags & kKeldFlagEnciphered) != 0;
}

// Deciphers a block answer's data when the device enciphers. False when it
// does and the installation's mask seeds are refused: the data would be
// garbage.
bool decipher_block(Answer& answer, const std::array<std::uint8_t, kKeldInfoReplySize>& info,
                    const KeldDeviceKey& key) {
    if (!enciphered(info)) return true;
    if (!keld_mask_seeds()) {
        HV_LOG(LOG_LEVEL_ERROR, "Device block not read: enciphered, and no device-key mask seeds");
        return false;
    }
    // Taking the first `received` bytes needs a length within the buffer; both callers have had
    // the answer accepted by Check before they come here.
    KeldDeviceCipher(key).decipher_data(std::span(answer.bytes).first(answer.received));
    return true;
}

}  // namespace

void KeldDev::SetDirectory(IDeviceDirectory* directory) {
    Lock lock(lock_);
    directory_ = directory;
}

IDeviceDirectory* KeldDev::GetDirectory() const {
    Lock lock(lock_);
    return directory_;
}

// True means that this record took new information. The model code comes from the information
// already held, so an empty record takes the single-answer path.
bool KeldDev::RefreshInfo() {
    const KeldDatagram request = keld_build_info_request(kKeldSeqDeviceQuery);
    sockaddr_in peer{};
    GetAddress(peer);
    UdpRequest udp(0, 0);
    udp.SetPeer(peer);
    if (GetModelCode() != kKeldModelZ610) {
        Answer answer;
        const bool ok = udp.Transact(request, answer.bytes, answer.received) && answer.IsInfo();
        udp.Close();
        if (ok) SetInfo(info_of(answer));
        return ok;
    }

    // One buffer and length for each possible answer; a slot still at length 0 fails IsInfo and is
    // passed over below.
    std::array<Answer, kHeads> answers;
    const bool answered = udp.Transact(request, answers[0].bytes, answers[0].received, answers[1].bytes,
                                       answers[1].received, answers[2].bytes, answers[2].received);
    udp.Close();
    if (!answered || !answers[0].IsInfo()) return false;

    IDeviceDirectory* directory = nullptr;
    {
        Lock lock(lock_);
        directory = directory_;
    }
    // Not under this record's lock: the directory's lock comes first.
    if (directory) {
        QList<KeldDev*> devices;
        directory->GetDevices(devices);
        // Indexed by head number, so slot 0 stays unused and head 3 needs the fourth slot.
        std::array<KeldDev*, kHeads + 1> siblings{};
        const KeldIdentityWords identity = GetIdentity();
        for (KeldDev* other : devices) {
            const KeldIdentityWords words = other->GetIdentity();
            // Heads of one device share both identity words. This record is left out because its
            // own answer is applied further down, where the result is decided.
            if (other == this || words.word1 != identity.word1 || words.word2 != identity.word2) continue;
            const std::uint32_t head = head_of(other->GetInfo());
            if (head >= 1 && head <= kHeads && !siblings[head]) siblings[head] = other;
        }
        for (const Answer& answer : answers) {
            if (!answer.IsInfo()) continue;
            const std::uint32_t head = head_of(answer.View());
            if (head >= 1 && head <= kHeads && siblings[head]) siblings[head]->SetInfo(info_of(answer));
        }
        // The sibling pointers borrow the references GetDevices took, so these are released after
        // the last SetInfo on a sibling.
        release_dev_list(devices);
    }

    // Read before SetInfo replaces the information: the held head number decides which of the
    // answers belongs to this record.
    const std::uint32_t own_head = head_of(GetInfo());
    for (std::size_t i = 0; i < kHeads; ++i) {
        if (!answers[i].IsInfo()) {
            if (i == 1) break;
            continue;
        }
        if (head_of(answers[i].View()) == own_head) {
            SetInfo(info_of(answers[i]));
            return true;
        }
    }
    return false;
}

// The information is refreshed first because the enciphered flag and the device key used on the
// block both come from it.
bool KeldDev::FetchConfig() {
    if (!RefreshInfo()) return false;
    for (const std::uint32_t form : {kFormNew, kFormOld}) {
        const std::size_t size = keld_block_size(form);
        Answer answer(size);
        if (!ask(*this, keld_build_get_block(form), answer)) return false;
        const KeldReplyCheck check = answer.Check(kKeldSeqGetBlock, size);
        // An error word in answer to form 2 leads on to form 1. A wrong length or sequence ends
        // the query at once, as does an error in answer to form 1.
        if (check.status == KeldReplyStatus::kDeviceError && form == kFormNew) continue;
        if (!check.accepted() || !decipher_block(answer, GetInfo(), GetDeviceKey())) return false;
        // Zero-filled, so a form whose data is shorter than the record's block leaves zeros at the
        // end. The data of either form must not exceed kP610BlockSize.
        std::array<std::uint8_t, kP610BlockSize> block{};
        std::copy_n(answer.bytes.begin() + kKeldHeaderSize, size - kKeldHeaderSize, block.begin());
        SetP610Block(block, form);
        // By now the buffer may hold deciphered data, so it is overwritten before its memory is
        // given back.
        wipe_bytes(answer.bytes.data(), answer.bytes.size());
        return true;
    }
    return false;
}

bool KeldDev::FetchExtendedConfig() {
    if (!RefreshInfo()) return false;
    Answer answer(kKeldExtBlockSize);
    if (!ask(*this, keld_build_get_ext_block(), answer)) return false;
    if (!answer.Check(kKeldSeqGetBlock, kKeldExtBlockSize).accepted() ||
        !decipher_block(answer, GetInfo(), GetDeviceKey()))
        return false;
    SetZ610Block(std::span(answer.bytes).subspan<kKeldHeaderSize, kZ610BlockSize>());
    wipe_bytes(answer.bytes.data(), answer.bytes.size());
    return true;
}

// The lock is held across the requests and password lookups, so other users of the record wait. It
// has to be recursive: HasProfilesOfOne, GetAddress and SetProfile take it again.
bool KeldDev::FetchProfiles() {
    Lock lock(lock_);
    const bool reports_passwords = HasProfilesOfOne();
    // The P610 and Z610 have the single profile 0, other models profiles 0 to 2.
    const std::uint32_t profiles = reports_passwords ? 1 : 3;
    for (std::uint32_t i = 0; i < profiles; ++i) {
        Answer answer;
        if (!ask(*this, keld_build_get_profile(identity_, i), answer)) return false;
        // A refused or stray answer is skipped; the next profile is asked.
        if (!answer.Check(kKeldSeqGetProfile).accepted()) continue;
        std::optional<KeldProfile> profile = KeldProfile::FromReply(answer.View());
        if (!profile) continue;
        if (!reports_passwords) {
            std::array<char, kLookupPasswordSize> password{};
            const QByteArray user = profile->UserName.toLatin1();
            // The lookup goes by serial number, user name and the index that was asked for. When
            // it finds nothing, the password stays as FromReply left it.
            if (get_autologon_password(serial_number_, user.constData(), password.size(), password.data(),
                                       static_cast<int>(i)))
                profile->password = QString::fromLatin1(password.data());
            wipe_bytes(password.data(), password.size());
        }
        SetProfile(*profile);
    }
    // True says that each request got an answer; refused or unreadable profiles and a refusal by
    // SetProfile do not change it.
    return true;
}

bool KeldDev::QueryServerGroups() {
    Lock lock(lock_);
    Answer answer;
    if (!ask(*this, keld_build_get_group_names(), answer) || !answer.Check(kKeldSeqDeviceQuery).accepted())
        return false;
    // Reached after an accepted answer, so a failed query for the group names leaves the earlier
    // groups in place.
    server_groups_known_ = true;
    server_groups_.clear();
    const QStringList names = strings_of(answer);
    // The position in the name list is the group index sent to the device. If group 1 of three
    // fails, groups 0 and 2 are kept, and 2 is still asked for as 2.
    for (int i = 0; i < names.size(); ++i) {
        KeldSrvGroup group(names[i]);
        if (QueryGroupServers(i, names[i], group.serverNames)) server_groups_.append(group);
    }
    return QueryServerNames(server_names_);
}

bool KeldDev::QueryGroupServers(int group_index, const QString& group_name, QStringList& servers) {
    Answer answer;
    if (!ask(*this, keld_build_get_group_servers(static_cast<std::uint32_t>(group_index)), answer) ||
        !answer.Check(kKeldSeqDeviceQuery).accepted())
        return false;
    QStringList strings = strings_of(answer);
    // The answer begins with the group's own name, which guards against taking another group's
    // servers. For group A, the strings A, s1, s2 append s1 and s2; on a mismatch `servers` is
    // untouched.
    if (strings.isEmpty() || strings.first() != group_name) return false;
    strings.removeFirst();
    servers << strings;
    return true;
}

bool KeldDev::QueryServerNames(QStringList& names) {
    Answer answer;
    if (!ask(*this, keld_build_get_server_names(), answer) || !answer.Check(kKeldSeqDeviceQuery).accepted())
        return false;
    // Replaces the whole list, and does so after the check, so a failed query keeps the former
    // names. QueryServerGroups passes the record's own list while holding the lock.
    names = strings_of(answer);
    return true;
}
