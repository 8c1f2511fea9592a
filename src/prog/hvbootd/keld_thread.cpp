#include "keld_thread.h"

#include <arpa/inet.h>
#include <endian.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "boot_replies.h"
#include "image_file.h"
#include "my_app.h"
#include "sys/datagram_receive.h"
#include "sys/log.h"

namespace {

// Consecutive receive errors after which the loop pauses between tries, so a
// socket that keeps failing does not spin a core.
constexpr unsigned kErrorsBeforePause = 8;
constexpr auto kErrorPause = std::chrono::milliseconds(10);

class WorkerLock {
public:
    explicit WorkerLock(CWorkThrd& worker) : worker_(worker) { worker_.Lock(); }
    ~WorkerLock() { worker_.Unlock(); }
    WorkerLock(const WorkerLock&) = delete;
    WorkerLock& operator=(const WorkerLock&) = delete;

private:
    CWorkThrd& worker_;
};

}  // namespace

CKeldThread::CKeldThread(CMyApp* owner, KeldSettings settings)
    : owner_(owner), settings_(settings), limiter_(settings.replies_per_source) {}

CKeldThread::~CKeldThread() {
    // The base's destructor joins with its own Stop, which cannot wake the
    // receive loop.
    Stop();
}

bool CKeldThread::Stop() {
    ClearRunning();
    {
        WorkerLock guard(*this);
        // Wakes a recvmsg blocked in the loop (it returns 0 bytes); the
        // descriptor stays open until the loop has ended, so its number is
        // not reused under it.
        if (socket_ >= 0) (void)shutdown(socket_, SHUT_RDWR);
    }
    CWorkThrd::Stop();
    CloseSocket();
    return true;
}

int CKeldThread::GetSocket() const { return socket_; }

bool CKeldThread::OpenSocket() {
    WorkerLock guard(*this);
    if (socket_ >= 0) return true;
    socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (socket_ < 0) {
        HV_LOG(LOG_LEVEL_ERROR, "hvbootd: cannot create the UDP socket: %s", strerror(errno));
        return false;
    }
    // As root the limit of the system does not apply; otherwise it caps it.
    const int bytes = settings_.receive_buffer_bytes;
    if (setsockopt(socket_, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
        (void)setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(settings_.port);
    address.sin_addr.s_addr = settings_.address;
    if (bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        socklen_t length = sizeof bound_;
        if (getsockname(socket_, reinterpret_cast<sockaddr*>(&bound_), &length) != 0) bound_ = address;
    } else {
        // The worker runs on and receives nothing, as it always did; only
        // now someone can see why.
        HV_LOG(LOG_LEVEL_ERROR, "hvbootd: cannot bind UDP port %u: %s", unsigned{settings_.port}, strerror(errno));
    }
    const int on = 1;
    if (setsockopt(socket_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0) {
        HV_LOG(LOG_LEVEL_ERROR, "hvbootd: cannot turn on IP_PKTINFO: %s", strerror(errno));
        return false;
    }
    return true;
}

void CKeldThread::CloseSocket() {
    WorkerLock guard(*this);
    // Once: Linux releases the descriptor even when close reports EINTR.
    if (socket_ >= 0) (void)close(socket_);
    socket_ = -1;
    bound_ = {};
}

int CKeldThread::Run() {
    while (Running()) {
        sockaddr_in peer{};
        uint32_t local_address = 0;
        const ssize_t received = Receive(peer, local_address);
        if (received < 0) {
            BackOffAfterError(errno);
            continue;
        }
        receive_errors_ = 0;
        if (received == 0 || !Running()) continue;
        Dispatch(BootRequest({buffer_.data(), static_cast<size_t>(received)}), peer, local_address);
    }
    return 0;
}

ssize_t CKeldThread::Receive(sockaddr_in& peer, uint32_t& local_address) {
    buffer_.fill(0);
    // A longer datagram is cut to the buffer's 2048 bytes.
    return receive_datagram_with_local_address(socket_, buffer_, 0, peer, local_address);
}

void CKeldThread::BackOffAfterError(int error) {
    if (++receive_errors_ < kErrorsBeforePause) return;
    unsigned long suppressed = 0;
    if (error_log_.Allow(suppressed))
        HV_LOG(LOG_LEVEL_ERROR, "hvbootd: receiving fails: %s (%lu more not shown)", strerror(error), suppressed);
    std::this_thread::sleep_for(kErrorPause);
}

void CKeldThread::Dispatch(const BootRequest& request, const sockaddr_in& peer, uint32_t local_address) {
    if (request.Length() <= 4) return;
    // A forged source would make the reply a reflected attack.
    if (!acceptable_source(peer)) return;
    switch (request.Type()) {
    case kBootTypeBootImage:
    case kBootTypeBootImageToo:
    case kBootTypeUpdateImage:
    case kBootTypeNamedFile: SendBlock(request, peer, local_address); break;
    case kBootTypeServerInfo: SendServerInfo(peer, local_address); break;
    case kBootTypeImageList: SendImageList(peer, local_address); break;
    default: break;
    }
}

void CKeldThread::SendBlock(const BootRequest& request, const sockaddr_in& peer, uint32_t local_address) {
    if (!owner_) return;
    CImageFile* image = owner_->FindImage(request);
    if (!image) return;
    BootBlockReply reply{};
    fill_block_reply(reply, request.Offset(), *image);
    if (request.Offset() == 0 && (request.Type() == kBootTypeBootImage || request.Type() == kBootTypeBootImageToo))
        PatchBootBlock(reply.data, local_address);
    SendTo(&reply, sizeof reply, peer, local_address);
    image->Touch();
    image->Release();
}

void CKeldThread::PatchBootBlock(std::span<uint8_t, kBootBlockBytes> data, uint32_t local_address) {
    patch_boot_block(data, local_address, NextSequence(), owner_ ? owner_->ServerName() : std::string());
}

uint32_t CKeldThread::NextSequence() {
    const uint32_t current = sequence_;
    sequence_ = current >= kBootSequenceLast ? kBootSequenceFirst : current + 1;
    return current;
}

void CKeldThread::SendServerInfo(const sockaddr_in& peer, uint32_t local_address) {
    auto reply = std::make_unique<BootServerInfoReply>();
    std::memset(reply.get(), 0, sizeof *reply);
    reply->header.magic = htole32(kBootListMagic);
    if (!FillServerEntry(reply->entry, local_address)) return;
    reply->header.count = htole32(1);
    SendTo(reply.get(), sizeof *reply, peer, local_address);
}

bool CKeldThread::FillServerEntry(BootEntry& entry, uint32_t local_address) const {
    if (!owner_) return false;
    uint16_t units[kBootNameUnits];
    owner_->ServerNameUtf16(units, sizeof units);
    for (size_t i = 0; i < kBootNameUnits; ++i) entry.name[i] = htole16(units[i]);
    entry.address = local_address;
    return true;
}

void CKeldThread::SendImageList(const sockaddr_in& peer, uint32_t local_address) {
    if (!owner_) return;
    auto reply = std::make_unique<BootImageListReply>();
    fill_image_list(*reply, owner_->Paths().boot_folder);
    SendTo(reply.get(), sizeof *reply, peer, local_address);
}

int CKeldThread::SendTo(const void* data, size_t length, const sockaddr_in& peer, uint32_t local_address) {
    WorkerLock guard(*this);
    if (socket_ < 0) return -1;
    const auto second = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_);
    if (!limiter_.Allow(peer.sin_addr.s_addr, static_cast<uint64_t>(second.count()))) return -1;
    iovec vector{const_cast<void*>(data), length};
    msghdr message{};
    message.msg_name = const_cast<sockaddr_in*>(&peer);
    message.msg_namelen = sizeof peer;
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    // The reply leaves from the address the device asked, which on a host
    // of several addresses need not be the one the routing table picks.
    alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (local_address != 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_spec_dst.s_addr = local_address;
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
    }
    return static_cast<int>(sendmsg(socket_, &message, 0));
}
