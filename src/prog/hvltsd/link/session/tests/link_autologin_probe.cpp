// Runs the link's automatic log-in decision in a process of its own, so that a
// test can start it under pam_wrapper with a PAM stack of its own.
// Arguments: station name, user, password, run-time folder, configuration
// folder. The log goes to standard output.
#include <cstdio>
#include <string>

#include "link/session/device_autologin.h"
#include "sys/log.h"

namespace {

void put(char16_t* units, size_t count, const std::string& text) {
    for (size_t i = 0; i < count; ++i) units[i] = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s station user password runtime-dir config-dir\n", argv[0]);
        return 100;
    }
    log_open("hvltsd", true, LOG_LEVEL_VERBOSE);
    linkwire::ClientDescriptor descriptor{};
    put(descriptor.user_name, linkwire::kUserNameChars, argv[2]);
    put(descriptor.password, linkwire::kPasswordChars, argv[3]);
    AutologinPaths paths;
    paths.runtime_dir = argv[4];
    paths.config_dir = argv[5];
    DeviceCredentials credentials = ReadDeviceCredentials(descriptor);
    WipeDescriptorCredentials(descriptor);
    DecideAutologin(argv[1], credentials, paths);
    return credentials.password.empty() ? 0 : 1;
}
