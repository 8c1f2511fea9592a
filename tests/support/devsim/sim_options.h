// The command line of hv-devsim: the devices to simulate and their faults.
//
//   hv-devsim [--port N] [--boot-name NAME] [--boot-port N] [--boot-address ADDRESS]
//             [--key-file PATH]
//             --device SPEC [--device SPEC ...]
//
// SPEC is "p610@ADDRESS", "z610@ADDRESS" or "older:MODEL@ADDRESS", then
// ",key=value" settings: build, name, bound (the bound server's address),
// rawheads (like heads, any digit), markers (0/1), serial, state, flags,
// password, firmware, prefix (8 characters), heads (digits in answer order,
// "213"), protection (0/1), mac (6 or 8 hex pairs: the identity words),
// static and gateway (addresses), servers=a:b, group=name:server:...
// (added to the default groups; nogroups=1 first clears them),
// mislabelled=name:server:... (a group whose servers' answer names another
// group), noform2=1 (a P610 that refuses block form 2 with an error word),
// profile<i>=<reply size>, and
// fault<type>=silent | otherport | error:N | sequence:N | delay:MS |
// truncate:N | oversize:N | fromdevice:N (the answer leaves from the
// address of device N, counted from 0) (several faults of one type
// separated by '+'). block1=PATH and block2=PATH serve the settings block
// of form 1 or 2 from a file holding exactly its data bytes (2068 or 2720)
// in place of the patterned one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "device_simulator.h"

namespace devsim {

struct SimOptions {
    SimulatorConfig config;
    std::string key_file;  // where the device-key mask seeds are read
};

// None, with `error` set, when an argument cannot be read.
std::optional<SimOptions> parse_sim_options(const std::vector<std::string>& args, std::string& error);

}  // namespace devsim
