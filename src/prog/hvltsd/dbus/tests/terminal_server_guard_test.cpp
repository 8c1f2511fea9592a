// The TerminalServer's own caller check, on a private bus whose policy
// lets everyone call everything: the daemon alone must refuse.
#include <fstream>
#include <sstream>

#include "dbus/terminal_server.h"
#include "open_bus_fixture.h"
#include "usb/usb_mount_manager.h"

namespace {

using namespace hvtest;

// Runs the TerminalServer object inside the test on the fixture's bus connection, with a script in
// place of the shutdown tool.
class TerminalServerGuard : public OpenBusFixture {
protected:
    void SetUp() override {
        OpenBusFixture::SetUp();
        // A fatal failure in the base set-up returns only from that function, so it has to be
        // asked for before the folder and the connection are used.
        if (HasFatalFailure()) return;
        // The script appends its arguments, one line a run, so repeated runs show. The stream is a
        // temporary that closes at the end of the statement, which completes the file before it
        // can be run.
        std::ofstream(dir_.File("tool")) << "#!/bin/sh\necho \"$@\" >> " << dir_.File("ran") << "\n";
        ASSERT_EQ(chmod(dir_.File("tool").c_str(), 0755), 0);
        Connection().request_name("com.Halvermoot.TerminalServer");
        // Nothing of the host's: every file of the mounting in the test's folder.
        usb_mounts_ = std::make_unique<UsbMountManager>(UsbMountSettings{.mount_program = "/bin/false",
                                                                         .umount_program = "/bin/false",
                                                                         .usb_conf = dir_.File("usb.conf"),
                                                                         .korrel_conf = dir_.File("korrel.conf"),
                                                                         .remote_hcd_sessions = dir_.File("hcd"),
                                                                         .assignment_file = dir_.File("usb"),
                                                                         .shared_media_base = dir_.File("media")});
        server_ = std::make_unique<com::Halvermoot::TerminalServer>(
            Connection(), *usb_mounts_, com::Halvermoot::TerminalServerSettings{.shutdown_tool = dir_.File("tool")});
        // Comes last, so that the name and the object are in place before calls are served.
        ServeLoop();
    }

    // The server was built on a reference to the mount manager, so it has to go first.
    void DropServers() override {
        server_.reset();
        usb_mounts_.reset();
    }

    OpenBusOutcome Send(const char* member, uid_t uid) { return OpenBusFixture::Send("TerminalServer", member, uid); }

    // The text is empty when the file was never made, which means the tool has not run: even a run
    // without arguments would leave a line end.
    std::string Ran() {
        std::ifstream in(dir_.File("ran"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::unique_ptr<UsbMountManager> usb_mounts_;
    std::unique_ptr<com::Halvermoot::TerminalServer> server_;
};

TEST_F(TerminalServerGuard, OnlyRootReachesHostMembersWhateverThePolicy) {
    for (const char* member : {"shutdown", "restart"}) {
        const OpenBusOutcome refused = Send(member, kOpenBusNobody);
        EXPECT_NE(refused.status, 0) << member;
        // The words "Only root" are matched as well as the error name, to tell the daemon's own
        // refusal from one made by the bus.
        EXPECT_EQ(refused.err.rfind("Error org.freedesktop.DBus.Error.AccessDenied: Only root", 0), 0u)
            << member << ": " << refused.err;
    }
    EXPECT_EQ(Ran(), "") << "a refused call must not run the tool";

    EXPECT_EQ(Send("shutdown", 0).status, 0);
    // The exact text also shows that the tool ran once, for root's call alone.
    EXPECT_EQ(Ran(), "-h now\n");
}

TEST_F(TerminalServerGuard, OpenMembersServeAnyone) {
    const OpenBusOutcome served = Send("GetSessionList", kOpenBusNobody);
    // Served by the object (not refused), which reads its arguments first.
    EXPECT_EQ(served.err.rfind("Error org.freedesktop.DBus.Error.InvalidArgs", 0), 0u) << served.err;
}

}  // namespace
