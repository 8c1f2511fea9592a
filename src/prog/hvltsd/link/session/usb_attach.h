// The device's USB attach request: the attach tool runs with an argument
// vector (no shell), its path a setting, and the device's bus id checked
// before it becomes an argument of a program that runs as root.
#pragma once

#include <string>

constexpr const char* kDefaultUsbipPath = "/usr/sbin/usbip";
constexpr const char* kUsbipAttachOption = "--attach";
// The command line made of the tool's path and its three arguments.
constexpr size_t kMaxAttachCommandLine = 1023;

// Why a request is refused; nullptr when it may run.
const char* RefuseUsbAttach(const std::string& tool, const std::string& peer_address, const std::string& bus_id);

// Runs `tool --attach <peer address> <bus id>` and waits for it (the
// exit status is not used); a refused request is logged and dropped.
void RunUsbAttach(const std::string& tool, const std::string& peer_address, const std::string& bus_id);
