// Makes one RPCProxy call from the command line and prints its answer, so
// that tests drive the client inside a sandbox as a session program would.
//
//   hv-rpc-probe GetSessionId 12        hv-rpc-probe GetOneProgram -   (null)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rpc_proxy.h"

namespace {

// Exit status 2 marks a call that was never made; main returns 1 for a bus error, so a test can
// tell the two apart.
int usage() {
    std::fprintf(stderr, "usage: hv-rpc-probe <operation> [arguments]\n");
    return 2;
}

// Base 0 also takes hex and octal. Text that is no number gives 0. A minus sign wraps, so
// "-2147483648" becomes 0x80000000, which the cast in GetSessionId turns into
// kDisplayFromEnvironment.
uint32_t number(const char* text) { return static_cast<uint32_t>(std::strtoul(text, nullptr, 0)); }

// Each operation must match by name and by exact argument count, so a known name with a missing
// argument ends in usage. Reads a[0] unchecked: main has made sure there is one.
int call(RPCProxy& proxy, const std::vector<std::string>& a) {
    const std::string& op = a[0];
    if (op == "GetSessionId" && a.size() == 2) {
        std::printf("%u\n", proxy.GetSessionId(static_cast<int32_t>(number(a[1].c_str()))));
    } else if (op == "GetOneProgram" && a.size() == 2) {
        // The brackets make an empty answer visible as [].
        std::printf("[%s]\n", proxy.GetOneProgram(a[1] == "-" ? nullptr : a[1].c_str()).c_str());
    } else if (op == "GetSessionList" && a.size() == 3) {
        for (const std::string& id : proxy.GetSessionList(a[1], a[2])) std::printf("%s\n", id.c_str());
    } else if (op == "SessionUser" && a.size() == 2) {
        proxy.SessionUser(a[1]);
    } else if (op == "IsAutologin" && a.size() == 1) {
        std::printf("[%s]\n", proxy.IsAutologin().c_str());
    } else if (op == "ExtendedSessionUser" && a.size() == 1) {
        proxy.ExtendedSessionUser("host", 1, "user", "secret", "app", "/");
    } else if (op == "USBMount" && a.size() == 5) {
        std::printf("[%s]\n", proxy.USBMount(a[1], a[2], a[3], a[4]).c_str());
    } else if (op == "USBUmount" && a.size() == 3) {
        proxy.USBUmount(a[1], a[2]);
    } else if (op == "disconnect" && a.size() == 2) {
        proxy.disconnect(number(a[1].c_str()));
    } else if (op == "logout" && a.size() == 2) {
        proxy.logout(number(a[1].c_str()));
    } else if (op == "shutdown" && a.size() == 1) {
        proxy.shutdown();
    } else if (op == "restart" && a.size() == 1) {
        proxy.restart();
    } else {
        return usage();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Building the client does not connect. The connection is made by Proxy() inside the try, so a
    // failed connect is printed like any other bus error.
    RPCClient client;
    try {
        return call(client.Proxy(), args);
    } catch (const DBus::Error& error) {
        // The error's name goes to stdout, where a test reads the answer, and its free text to
        // stderr.
        std::printf("error %s\n", error.name());
        std::fprintf(stderr, "%s\n", error.message());
    }
    return 1;
}
