// The real hvbootd in a sandbox (its own network with port 1283, the boot
// folder in the sandbox's /usr, korrel.conf in its /etc), driven by the boot
// device probe.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "boot_probe.h"
#include "sandbox.h"

using namespace std::chrono_literals;
using bootprobe::BlockReply;
using bootprobe::BootProbe;
using bootprobe::named_request_bytes;
using bootprobe::request_bytes;

namespace {

// Checks a running server's replies, log lines and start-up against file contents the test keeps
// in memory. The fixture fills the boot folder and records the same bytes in contents_. A typical
// test then starts the server, repeats a server-information request until one is answered, sends
// its datagrams and compares the replies with contents_. The first block of a boot image comes
// back patched, so the patched bytes are checked apart from the file's own. Links, mounts and a
// rival socket are put in place before the server starts. Patched replies are numbered from 600 in
// each server run.
constexpr const char* kBootFolder = "/usr/share/halvermoot/boot";
constexpr const char* kServerName = "bootserver-twenty-20";  // 20 bytes
constexpr uint8_t kLoopback[4] = {127, 0, 0, 1};

// The i / 1021 term keeps 1024-byte blocks from being alike. Since i * 131 repeats every 256
// bytes, without it a block read from the wrong offset could still match. With seed 1, byte 0 is 1
// and byte 1024 is 0 + 1 + 1 = 2.
std::string pattern(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 1021 + seed) & 0xFF);
    return bytes;
}

// Host pids of the processes named `name` in the sandbox's pid namespace.
std::vector<pid_t> sandbox_processes(const hvtest::Sandbox& box, const std::string& name) {
    // Processes in one pid namespace have the same link text here, which is what ties a host pid
    // to the sandbox. The buffer starts zeroed and readlink gets one byte less than its size,
    // because readlink adds no terminating zero.
    auto ns_of = [](pid_t pid) {
        char link[128] = {};
        const std::string path = "/proc/" + std::to_string(pid) + "/ns/pid";
        return readlink(path.c_str(), link, sizeof link - 1) > 0 ? std::string(link) : std::string();
    };
    const std::string sandbox_ns = ns_of(box.InitPid());
    std::vector<pid_t> found;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
    while (const dirent* entry = readdir(proc.get())) {
        // Entries of /proc that are not processes, such as "self" or "meminfo", give 0 from atoi
        // and are skipped.
        const pid_t pid = atoi(entry->d_name);
        if (pid <= 0) continue;
        std::string comm;
        std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), comm);
        // The kernel cuts comm to 15 bytes, so a longer name would never match. A process that
        // ends during the scan leaves comm empty and is passed over.
        if (comm == name && ns_of(pid) == sandbox_ns) found.push_back(pid);
    }
    return found;
}

class BootServerRun : public ::testing::Test {
protected:
    // Ten files are written, more than the eight an image list holds. The sizes are chosen for
    // their edges: 2500 and 3000 bytes end inside a block, 100 bytes fit in one, and 5 << 20 bytes
    // take 5120 blocks.
    void SetUp() override {
        ASSERT_TRUE(
            box_.WriteFile("/etc/halvermoot/korrel.conf", std::string("[bootserver]\nname=") + kServerName + "\n"));
        const std::pair<const char*, std::string> files[] = {
            {"image_0.bot", pattern(3000, 1)},
            {"image_7.bot", pattern(5 << 20, 2)},
            {"update_0.bot", pattern(2000, 3)},
            {"small.bin", pattern(100, 4)},
            {"len2500.bin", pattern(2500, 5)},
            {"notes.txt", "x"},
            {".hidden", "h"},
            {"image_1.bot", pattern(10, 6)},
            {"image_2.bot", pattern(10, 7)},
            {"image_3.bot", pattern(10, 8)},
        };
        for (const auto& [name, contents] : files) {
            ASSERT_TRUE(box_.WriteFile(std::string(kBootFolder) + "/" + name, contents));
            // This map is the reference for later comparisons, so a test that adds a file to be
            // served must add its bytes here as well.
            contents_[name] = contents;
        }
    }

    // With the default -d the server does not fork, so the returned process is the server itself
    // and can be asked whether it still runs. The options are taken by value because the program
    // path is inserted in front of them.
    hvtest::Process Start(std::vector<std::string> options = {"-d"}) {
        options.insert(options.begin(), hvtest::Binary("hvbootd"));
        return box_.Spawn(options);
    }

    // The socket is opened through the sandbox's init process, since the sandbox has a network of
    // its own and a socket of the host's network would not reach the server.
    std::unique_ptr<BootProbe> Probe(const std::string& from = "127.0.0.1") {
        return std::make_unique<BootProbe>(bootprobe::open_udp_socket(from, box_.InitPid()));
    }

    // Until the server answers a server-information request.
    bool WaitForAnswers(BootProbe& probe) {
        return hvtest::wait_until(
            [&] {
                probe.Send(request_bytes(3, 0, 0, 20));
                const auto reply = probe.Receive(200ms);
                return reply && bootprobe::passes_console_check(reply->bytes);
            },
            20s);
    }

    // The file's bytes from `offset`, zero past its end, as a block holds them.
    std::array<uint8_t, 1024> FileBlock(const std::string& name, uint64_t offset) const {
        std::array<uint8_t, 1024> block{};
        const std::string& file = contents_.at(name);
        for (size_t i = 0; i < block.size() && offset + i < file.size(); ++i) block[i] = uint8_t(file[offset + i]);
        return block;
    }

    hvtest::Sandbox box_;
    std::map<std::string, std::string> contents_;
};

// Checks the bytes that the comparisons with the file leave out. The caller passes the address it
// sent the request to and the sequence number it expects, which grows by one with each patched
// reply.
void expect_patch(const BlockReply& reply, const uint8_t (&address)[4], uint32_t sequence) {
    const bootprobe::Patch patch = bootprobe::read_patch(reply.data);
    EXPECT_TRUE(std::equal(patch.address.begin(), patch.address.end(), address));
    EXPECT_TRUE(std::equal(patch.address_again.begin(), patch.address_again.end(), address));
    EXPECT_EQ(patch.zero_20, 0u);
    EXPECT_EQ(patch.zero_24, 0u);
    EXPECT_EQ(patch.mark, 0x114u);
    EXPECT_EQ(patch.sequence, sequence);
    std::array<uint8_t, 16> name{};
    // The patch has 16 bytes for the name and the last stays zero, so the 20-byte server name must
    // arrive cut to "bootserver-twen".
    std::copy_n(kServerName, 15, name.begin());
    EXPECT_EQ(patch.name, name);
}

// Sends one datagram per row to a single server, so the rows also show that a refused or malformed
// request does not stop it from answering the next. The order of the rows matters only for the
// sequence numbers of the patched replies.
TEST_F(BootServerRun, AnswersEachRequestAsTheProtocolSays) {
    auto daemon = Start();
    auto probe = Probe();
    ASSERT_TRUE(WaitForAnswers(*probe));

    // Only offset 0 of a boot image asked for by number is patched. The same image by name, a
    // later block of it, or an update image comes back as plain file bytes.
    enum class Reply { kNone, kBlock, kPatched };
    struct Row {
        const char* what;
        std::vector<uint8_t> datagram;
        Reply reply;
        // Stays null in the rows without a reply. The loop must leave those rows before it looks
        // the file up, because a std::string cannot be made from a null pointer.
        const char* file = nullptr;
        uint32_t offset = 0;
        // The offset as a whole percentage of the file size, rounded down and not capped at 100:
        // 1024 * 100 / 3000 gives 34, and 3072 * 100 / 2500 gives 122. The product needs 64 bits,
        // since 0xFFFFFF00 * 100 does not fit in 32.
        uint32_t percent = 0;
    };
    // The 2036 name bytes bring the datagram to exactly 2048, so the name runs to the last byte
    // with no zero to end it. The size is asserted below, because a shorter datagram would not
    // test this case.
    std::vector<uint8_t> unterminated = named_request_bytes(std::string(2036, 'n'));
    // The request fields lie at the front, so cutting the datagram to 2048 bytes loses nothing the
    // server needs and it is answered like a normal request at offset 1024.
    std::vector<uint8_t> oversized = request_bytes(0, 0, 1024, 3000);
    const Row rows[] = {
        {"4-byte datagram", std::vector<uint8_t>(4, 0), Reply::kNone},
        {"5 zero bytes: boot image 0", std::vector<uint8_t>(5, 0), Reply::kPatched, "image_0.bot"},
        {"type 4", request_bytes(4, 0), Reply::kNone},
        {"type 6", request_bytes(6, 0), Reply::kNone},
        {"type 15", request_bytes(15, 0), Reply::kNone},
        {"type 17", request_bytes(17, 0), Reply::kNone},
        {"type 0", request_bytes(0, 0), Reply::kPatched, "image_0.bot"},
        {"type 1 as type 0", request_bytes(1, 0), Reply::kPatched, "image_0.bot"},
        {"type 1 at 1024", request_bytes(1, 0, 1024), Reply::kBlock, "image_0.bot", 1024, 34},
        {"type 2 at 0", request_bytes(2, 0), Reply::kBlock, "update_0.bot"},
        {"type 5 at 0 of a boot image", named_request_bytes("image_0.bot"), Reply::kBlock, "image_0.bot"},
        {"last block of 2500 bytes", named_request_bytes("len2500.bin", 2048), Reply::kBlock, "len2500.bin", 2048, 81},
        {"past the end of 2500 bytes", named_request_bytes("len2500.bin", 3072), Reply::kBlock, "len2500.bin", 3072,
         122},
        {"offset 0xFFFFFF00", named_request_bytes("small.bin", 0xFFFFFF00), Reply::kBlock, "small.bin", 0xFFFFFF00,
         static_cast<uint32_t>(uint64_t{0xFFFFFF00} * 100 / 100)},
        {"offset 0xFFFFFFFF", named_request_bytes("small.bin", 0xFFFFFFFF), Reply::kBlock, "small.bin", 0xFFFFFFFF,
         static_cast<uint32_t>(uint64_t{0xFFFFFFFF} * 100 / 100)},
        {"2048-byte name without a zero byte", unterminated, Reply::kNone},
        {"3000-byte datagram, cut to 2048", oversized, Reply::kBlock, "image_0.bot", 1024, 34},
        {"missing image", request_bytes(0, 99), Reply::kNone},
        {"name with a slash", named_request_bytes("../boot/small.bin"), Reply::kNone},
        {"empty file name", named_request_bytes(""), Reply::kNone},
    };
    ASSERT_EQ(unterminated.size(), 2048u);
    uint32_t sequence = 600;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.reply == Reply::kNone) {
            ASSERT_TRUE(probe->Send(row.datagram));
            EXPECT_TRUE(probe->NothingBeforeServerInfo());
            continue;
        }
        ASSERT_TRUE(probe->Send(row.datagram));
        const auto datagram = probe->Receive();
        ASSERT_TRUE(datagram);
        const auto reply = bootprobe::parse_block_reply(datagram->bytes);
        ASSERT_TRUE(reply);
        const std::string& file = contents_.at(row.file);
        EXPECT_EQ(reply->offset, row.offset);
        EXPECT_EQ(reply->size, file.size());
        EXPECT_EQ(reply->percent, row.percent);
        const std::array<uint8_t, 1024> expected = FileBlock(row.file, row.offset);
        for (size_t at = 0; at < expected.size(); ++at) {
            // The patch replaces file bytes in place, so these positions differ from the file by
            // design and are checked by expect_patch instead.
            if (row.reply == Reply::kPatched && bootprobe::patched_byte(at)) continue;
            ASSERT_EQ(reply->data[at], expected[at]) << "data byte " << at;
        }
        if (row.reply == Reply::kPatched) expect_patch(*reply, kLoopback, sequence++);
    }
    // Three rows are patched and take 600, 601 and 602. A higher number here would mean that
    // another row was wrongly expected to be patched.
    EXPECT_EQ(sequence, 603u);
}

// hvbootd runs as root and answers anyone: only a regular file beneath the
// boot folder is served, through a link too. The first block of a refused
// name gets no reply and one log line; asking again adds none.
TEST_F(BootServerRun, ServesOnlyRegularFilesBeneathTheBootFolder) {
    const std::string folder = kBootFolder;
    // The links that climb out of the folder point at this real file. If it were missing, their
    // refusal would prove only that the target does not exist.
    ASSERT_TRUE(box_.WriteFile("/usr/share/halvermoot/outside.bin", pattern(100, 9)));
    contents_["sub/deep.bin"] = pattern(700, 10);
    ASSERT_TRUE(box_.WriteFile(folder + "/sub/deep.bin", contents_["sub/deep.bin"]));

    struct Row {
        const char* what;
        const char* name;
        const char* link;  // null: a FIFO
        std::vector<uint8_t> request;
        const char* served;  // the file whose bytes come back; null: refused
    };
    // A link is followed once: "to-small" is served, while "chain", which reaches the same file
    // through "to-small", is refused. An absolute target is accepted if it ends beneath the
    // folder, and refused if it climbs out with "..".
    const Row rows[] = {
        {"link to /etc/shadow", "shadowlink", "/etc/shadow", named_request_bytes("shadowlink"), nullptr},
        {"boot image linked to /etc/shadow", "image_5.bot", "/etc/shadow", request_bytes(0, 5), nullptr},
        {"relative link out", "up.bin", "../outside.bin", named_request_bytes("up.bin"), nullptr},
        {"absolute link that climbs out", "climb.bin", "/usr/share/halvermoot/boot/../outside.bin",
         named_request_bytes("climb.bin"), nullptr},
        {"link to a folder", "to-sub", "sub", named_request_bytes("to-sub"), nullptr},
        {"link to a link", "chain", "to-small", named_request_bytes("chain"), nullptr},
        {"FIFO", "pipe", nullptr, named_request_bytes("pipe"), nullptr},
        {"link to a file in the folder", "to-small", "small.bin", named_request_bytes("to-small"), "small.bin"},
        {"link to a file in a subfolder", "to-deep", "sub/deep.bin", named_request_bytes("to-deep"), "sub/deep.bin"},
        {"update image linked by its absolute path", "update_9.bot", "/usr/share/halvermoot/boot/len2500.bin",
         request_bytes(2, 9), "len2500.bin"},
    };
    for (const Row& row : rows) {
        // The link is created through the host's path to the sandbox, but its target is stored as
        // plain text and resolved by the server inside the sandbox. Creating "chain" before
        // "to-small" is fine, since symlink does not look at its target.
        const std::string path = box_.Path(folder + "/" + row.name);
        ASSERT_EQ(row.link ? symlink(row.link, path.c_str()) : mkfifo(path.c_str(), 0600), 0) << row.name;
    }
    // Logged last: every line before it is in the log once it is.
    ASSERT_EQ(mkfifo(box_.Path(folder + "/marker").c_str(), 0600), 0);

    auto daemon = Start();
    auto probe = Probe();
    ASSERT_TRUE(WaitForAnswers(*probe));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The second round repeats the request so that the count at the end can show that a
        // refused name is not logged again.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(probe->Send(row.request));
            if (!row.served) {
                EXPECT_TRUE(probe->NothingBeforeServerInfo());
                continue;
            }
            const auto datagram = probe->Receive();
            ASSERT_TRUE(datagram);
            const auto reply = bootprobe::parse_block_reply(datagram->bytes);
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->size, contents_.at(row.served).size());
            EXPECT_EQ(reply->data, FileBlock(row.served, 0));
        }
    }
    // The returned predicate holds its own copy of the name, because it is used after this call
    // has returned. The quotes in the searched text make the match exact, so one name cannot be
    // counted for another that contains it.
    auto refusal_of = [](const std::string& name) {
        return [name](const hvtest::SyslogRecord& r) {
            return r.ident == "hvbootd" &&
                   r.message.find("hvbootd: not serving \"" + name + "\": ") != std::string::npos;
        };
    };
    ASSERT_TRUE(probe->Send(named_request_bytes("marker")));
    ASSERT_TRUE(box_.WaitForLog(refusal_of("marker"), 20s));
    // Taken after the marker's line has arrived, so a count of 0 or 1 below cannot be the result
    // of reading the log too early.
    const std::vector<hvtest::SyslogRecord> log = box_.Log();
    for (const Row& row : rows) {
        EXPECT_EQ(std::count_if(log.begin(), log.end(), refusal_of(row.name)), row.served ? 0 : 1)
            << row.what << ": log lines naming " << row.name;
    }
}

// A file is served only when it can be opened read-write: one on a
// read-only mount gets no reply, while its neighbour is served.
TEST_F(BootServerRun, AFileOnAReadOnlyMountIsNotServed) {
    const std::string file = std::string(kBootFolder) + "/small.bin";
    const pid_t child = box_.Fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The file is bound onto itself first because Linux ignores MS_RDONLY on the call that
        // creates a bind mount; the flag takes effect only with the remount. The rest of the
        // folder stays writable.
        const bool mounted = mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                             mount(nullptr, file.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        // _exit ends the child without running the test program's exit handlers or flushing its
        // copied output buffers a second time.
        _exit(mounted ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto daemon = Start();
    auto probe = Probe();
    ASSERT_TRUE(WaitForAnswers(*probe));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(probe->Send(named_request_bytes("small.bin")));
        EXPECT_TRUE(probe->NothingBeforeServerInfo());
    }
    // A reply for the neighbour shows that the silence before it concerned the one file and not
    // the whole folder.
    ASSERT_TRUE(probe->Send(named_request_bytes("len2500.bin")));
    const auto datagram = probe->Receive();
    ASSERT_TRUE(datagram);
    const auto reply = bootprobe::parse_block_reply(datagram->bytes);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data, FileBlock("len2500.bin", 0));
}

// The server information is a list with a single entry that describes the server, so both replies
// go through the same parser.
TEST_F(BootServerRun, ServerInformationAndImageList) {
    auto daemon = Start();
    auto probe = Probe();
    ASSERT_TRUE(WaitForAnswers(*probe));

    ASSERT_TRUE(probe->Send(request_bytes(3, 0, 0, 20)));
    const auto info_datagram = probe->Receive();
    ASSERT_TRUE(info_datagram);
    EXPECT_TRUE(bootprobe::passes_console_check(info_datagram->bytes));
    const auto info = bootprobe::parse_list_reply(info_datagram->bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->count, 1u);
    // Here the name comes whole, all 20 bytes of it, unlike in the patch, and it is followed by a
    // terminating zero.
    EXPECT_EQ(bootprobe::narrow_name(info->entries[0].name), kServerName);
    EXPECT_EQ(info->entries[0].name[20], u'\0');
    EXPECT_TRUE(std::equal(std::begin(kLoopback), std::end(kLoopback), info->entries[0].address_bytes.begin()));
    EXPECT_TRUE(info->zero_tail) << "bytes 88 to 1035";

    ASSERT_TRUE(probe->Send(request_bytes(16, 0)));
    const auto list_datagram = probe->Receive();
    ASSERT_TRUE(list_datagram);
    const auto list = bootprobe::parse_list_reply(list_datagram->bytes);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->length, 564u);
    EXPECT_TRUE(list->zero_prefix);
    EXPECT_EQ(list->magic, 0xAA550003u);
    ASSERT_EQ(list->count, 8u) << "ten files, eight listed";
    for (size_t i = 0; i < list->count; ++i) {
        const std::string name = bootprobe::narrow_name(list->entries[i].name);
        // Which eight of the ten files are listed, and in what order, is left open; each name must
        // only be one that the fixture wrote.
        EXPECT_TRUE(contents_.count(name)) << name;
        const std::array<uint8_t, 4> address{172, 20, 1, static_cast<uint8_t>(i + 1)};
        EXPECT_EQ(list->entries[i].address_bytes, address);
    }
}

TEST_F(BootServerRun, FetchesAFiveMebibyteImageWholeWithOnlyThePatchChanged) {
    auto daemon = Start();
    auto probe = Probe();
    ASSERT_TRUE(WaitForAnswers(*probe));
    BlockReply first;
    const auto image = probe->FetchImage(0, 7, &first);
    ASSERT_TRUE(image);
    const std::string& file = contents_.at("image_7.bot");
    ASSERT_EQ(image->size(), file.size());
    for (size_t at = 0; at < file.size(); ++at) {
        // Only the first block is patched. Without the limit of 1024, positions are not offsets
        // within that block, and differences further on could be skipped.
        if (at < 1024 && bootprobe::patched_byte(at)) continue;
        ASSERT_EQ((*image)[at], uint8_t(file[at])) << "byte " << at;
    }
    expect_patch(first, kLoopback, 600);
}

TEST_F(BootServerRun, RepliesCarryAndLeaveFromTheAddressAsked) {
    auto daemon = Start();
    auto probe = Probe();
    ASSERT_TRUE(WaitForAnswers(*probe));
    uint32_t sequence = 600;
    for (const char* server : {"127.0.0.1", "127.0.0.2"}) {
        SCOPED_TRACE(server);
        uint8_t address[4];
        ASSERT_EQ(inet_pton(AF_INET, server, address), 1);
        ASSERT_TRUE(probe->SendTo(request_bytes(3, 0, 0, 20), server));
        const auto info = probe->Receive();
        ASSERT_TRUE(info);
        // inet_pton stores the address in network byte order, as s_addr does, so the four bytes
        // can be compared without conversion.
        EXPECT_EQ(info->from.sin_addr.s_addr, *reinterpret_cast<const in_addr_t*>(address));
        const auto list = bootprobe::parse_list_reply(info->bytes);
        ASSERT_TRUE(list);
        EXPECT_TRUE(std::equal(std::begin(address), std::end(address), list->entries[0].address_bytes.begin()));

        ASSERT_TRUE(probe->SendTo(request_bytes(0, 0), server));
        const auto block = probe->Receive();
        ASSERT_TRUE(block);
        EXPECT_EQ(block->from.sin_addr.s_addr, *reinterpret_cast<const in_addr_t*>(address));
        const auto reply = bootprobe::parse_block_reply(block->bytes);
        ASSERT_TRUE(reply);
        expect_patch(*reply, address, sequence++);
    }
}

TEST_F(BootServerRun, HelpPrintsTwoLinesAndStartsNothing) {
    // The help option must win over -d on either side of it, so both orders are tried.
    for (const std::vector<std::string>& options : {std::vector<std::string>{"-h"}, {"-d", "-h"}, {"-h", "-d"}}) {
        SCOPED_TRACE(options.size() > 1 ? options[0] + " " + options[1] : options[0]);
        auto run = box_.Run([&] {
            std::vector<std::string> argv{hvtest::Binary("hvbootd")};
            argv.insert(argv.end(), options.begin(), options.end());
            return argv;
        }());
        EXPECT_EQ(run.Wait(0ms), 0);
        EXPECT_EQ(run.Stdout(), "-d do not go to daemon mode (do not fork)\n-h print this help\n");
        // An exit status of 0 alone would not rule out a forked daemon left behind, so the sandbox
        // is searched for one.
        EXPECT_TRUE(sandbox_processes(box_, "hvbootd").empty());
    }
}

// The started process exits while its child serves on, so the child has to be found by name and
// its session read from /proc.
TEST_F(BootServerRun, UnknownOptionRunsAsADaemonThatLeadsItsOwnSession) {
    auto parent = box_.Run({hvtest::Binary("hvbootd"), "-v"});
    EXPECT_EQ(parent.Wait(0ms), 0);
    EXPECT_FALSE(parent.Stderr().empty()) << "getopt reports the option";
    std::vector<pid_t> daemons;
    ASSERT_TRUE(hvtest::wait_until([&] { return !(daemons = sandbox_processes(box_, "hvbootd")).empty(); }, 20s));
    ASSERT_EQ(daemons.size(), 1u);
    std::string stat;
    std::getline(std::ifstream("/proc/" + std::to_string(daemons[0]) + "/stat"), stat);
    // Fields after the command: state, ppid, pgrp, session.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    pid_t ppid = 0, group = 0, session = 0;
    fields >> state >> ppid >> group >> session;
    // A session leader's session id equals its own pid. Both numbers come from the host's /proc,
    // so they use the same numbering.
    EXPECT_EQ(session, daemons[0]) << "setsid in the child";
    auto probe = Probe();
    EXPECT_TRUE(WaitForAnswers(*probe));
    kill(daemons[0], SIGKILL);
}

TEST_F(BootServerRun, TakenPortIsLoggedAndTheDaemonRunsOnAnsweringNothing) {
    // Another program holds the port.
    int fd = -1;
    // A socket stays in the network it was created in, so this one must be opened inside the
    // sandbox to compete for the server's port. A failed bind sets fd back to -1, which ends the
    // test at the assertion below.
    ASSERT_TRUE(bootprobe::run_in_netns(box_.InitPid(), [&] {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(1283);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            fd = -1;
        }
    }));
    ASSERT_GE(fd, 0);
    BootProbe port_holder(fd);

    auto daemon = Start();
    // Waiting for this line ensures that the server has already tried the port before the silence
    // is tested. WaitForAnswers cannot be used here, because no answer will come.
    ASSERT_TRUE(box_.WaitForLog(
        [](const hvtest::SyslogRecord& r) {
            return r.ident == "hvbootd" && r.message.find("ERROR: hvbootd: cannot bind UDP port 1283") == 0;
        },
        20s));
    auto probe = Probe();
    ASSERT_TRUE(probe->Send(request_bytes(3, 0, 0, 20)));
    // Shows that the datagram was delivered, so the missing answer is not due to a lost request.
    EXPECT_TRUE(port_holder.Receive()) << "the request reached the port's holder";
    EXPECT_FALSE(probe->Receive(2s)) << "nothing answers";
    EXPECT_FALSE(daemon.Wait(0ms)) << "the daemon runs on";
}

}  // namespace
