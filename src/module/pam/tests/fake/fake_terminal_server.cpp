// A stand-in for the daemon's TerminalServer for what the real one cannot be
// made to do: answer every call with an error, or never answer. It records
// each call as one line in a file before anything else happens.
//
//   hv-fake-terminal-server error|silent <record file>
#include <dbus-c++/dbus.h>
#include <dbus/dbus.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fake_terminal_server_adaptor.h"

namespace {

constexpr const char* kBusName = "com.Halvermoot.TerminalServer";
constexpr const char* kObjectPath = "/com/Halvermoot/TerminalServer";

enum class Mode { kError, kSilent };

// Each override turns its call into one line of text and passes it to Answer, which leaves by an
// exception in both modes. The return statements after Answer only satisfy the signatures; no such
// value reaches a client.
class FakeTerminalServer : public com::Halvermoot::TerminalServer_adaptor, public DBus::ObjectAdaptor {
public:
    // Append mode keeps the lines of an earlier run. If the file cannot be opened, record_ is null
    // and calls are answered without being recorded.
    FakeTerminalServer(DBus::Connection& connection, Mode mode, const char* record)
        : DBus::ObjectAdaptor(connection, kObjectPath), mode_(mode), record_(std::fopen(record, "a")) {}

    std::vector<std::string> GetSessionList(const std::string& userName, const std::string& sessionType) override {
        Answer("GetSessionList " + userName + " " + sessionType);
        return {};
    }
    void SessionUser(const uint32_t& sessionId, const std::string& userName) override {
        Answer("SessionUser " + std::to_string(sessionId) + " " + userName);
    }
    std::string IsAutologin(const uint32_t& sessionId) override {
        Answer("IsAutologin " + std::to_string(sessionId));
        return {};
    }
    // Only the device path is recorded; the unnamed arguments are left out of the line.
    std::string USBMount(const std::string& devicePath, const std::string&, const std::string&,
                         const std::string&) override {
        Answer("USBMount " + devicePath);
        return {};
    }
    void USBUmount(const std::string&, const std::string& devicePath) override { Answer("USBUmount " + devicePath); }
    // The 0 is never sent. It would matter if it were, since the modules take 0 for the host's own
    // display.
    uint32_t GetSessionId(const std::string& screenId) override {
        Answer("GetSessionId " + screenId);
        return 0;
    }
    std::string GetOneProgram(const std::string& screenId) override {
        Answer("GetOneProgram " + screenId);
        return {};
    }
    void ExtendedSessionUser(const uint32_t& sessionId, const std::string&, const uint32_t&, const std::string&,
                             const std::string&, const std::string&, const std::string&) override {
        Answer("ExtendedSessionUser " + std::to_string(sessionId));
    }
    void disconnect(const uint32_t& id) override { Answer("disconnect " + std::to_string(id)); }
    void logout(const uint32_t& id) override { Answer("logout " + std::to_string(id)); }
    void shutdown() override { Answer("shutdown"); }
    void restart() override { Answer("restart"); }

private:
    // Records the call, then answers as the mode says (never returns normally).
    void Answer(const std::string& call) {
        if (record_ != nullptr) {
            std::fprintf(record_, "%s\n", call.c_str());
            // Flushed at once because the record is read while the fake still runs: the permit
            // test compares it before calling StopFake.
            std::fflush(record_);
        }
        // dbus-c++ turns this exception into an error reply to the caller.
        if (mode_ == Mode::kError) throw DBus::Error("com.Halvermoot.Test.Failed", "fake failure");
        // return_later throws to tell dbus-c++ that the reply comes later, and the library files
        // the call under the tag's address. Each call therefore gets a tag of its own, held by
        // pointer so that its address stays the same when the vector grows.
        pending_.push_back(std::make_unique<DBus::Tag>());
        return_later(pending_.back().get());
    }

    Mode mode_;
    FILE* record_;
    std::vector<std::unique_ptr<DBus::Tag>> pending_;  // calls never answered
};

// Claims the bus name by a direct call to the bus so that the reply can be checked. With
// DO_NOT_QUEUE a taken name gives a different reply at once, and the result is false instead of a
// place in the waiting line.
bool own_name(DBus::Connection& bus) {
    DBus::CallMessage call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "RequestName");
    DBus::MessageIter args = call.writer();
    args.append_string(kBusName);
    args.append_uint32(DBUS_NAME_FLAG_DO_NOT_QUEUE);
    return bus.send_blocking(call).reader().get_uint32() == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
}

}  // namespace

int main(int argc, char** argv) {
    // A wrong number of arguments leaves the mode empty and ends in the usage message, so argv[2]
    // is read only when it exists.
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "error" && mode != "silent") {
        std::fprintf(stderr, "usage: hv-fake-terminal-server error|silent <record file>\n");
        return 2;
    }
    static DBus::BusDispatcher dispatcher;
    // Must be set before the connection is made, because a new connection attaches itself to the
    // default dispatcher.
    DBus::default_dispatcher = &dispatcher;
    DBus::Connection bus = DBus::Connection::SystemBus();
    // The object is registered before the name is claimed, so a client that finds the name also
    // finds the object.
    FakeTerminalServer server(bus, mode == "error" ? Mode::kError : Mode::kSilent, argv[2]);
    if (!own_name(bus)) {
        std::fprintf(stderr, "%s is owned by another process\n", kBusName);
        return 1;
    }
    // Runs the event loop; nothing here calls leave, so the fake serves until it is stopped from
    // outside.
    dispatcher.enter();
    return 0;
}
