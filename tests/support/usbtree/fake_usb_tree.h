// A made-up sysfs USB tree under a test's folder, shaped as the kernel shows
// it below "/sys/bus/usb/devices/": root hubs "usbN", devices and hubs on
// ports ("N-P", "N-P.Q") nested under their parents, interfaces
// ("N-P:1.I") under their device. `SysRoot()` is what a sandbox binds over
// "/sys", so programs read the tree on their fixed paths.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "fake_usb_sysfs.h"
#include "temp_dir.h"

class FakeUsbTree {
public:
    static constexpr int kHubClass = 0x09;

    explicit FakeUsbTree(std::string root) : root_(std::move(root)) {}

    // The folder that stands for "/sys".
    std::string SysRoot() const { return root_ + "/sys"; }

    // "usbN" with its serial, the hub class and the root hub's own interface.
    void AddRootHub(int bus, const std::string& serial) {
        const std::string hub = "usb" + std::to_string(bus);
        add_fake_usb_node(root_, hub, {{"serial", serial + "\n"}, {"bDeviceClass", hex(kHubClass)}});
        add_fake_usb_node(root_, hub + "/" + std::to_string(bus) + "-0:1.0", {{"bInterfaceClass", hex(kHubClass)}});
    }

    // A device or hub on a port, by its kernel name ("2-1", "2-1.4"); class
    // 0 means the classes are given per interface.
    void AddDevice(const std::string& name, int device_class) {
        add_fake_usb_node(root_, RelativePath(name), {{"bDeviceClass", hex(device_class)}});
    }

    // An interface of a device, by its kernel name ("2-1.4:1.0").
    void AddInterface(const std::string& name, int interface_class) {
        add_fake_usb_node(root_, RelativePath(name), {{"bInterfaceClass", hex(interface_class)}});
    }

    // Removes a root hub and everything below it (the controller went away
    // or came back under another bus number).
    void RemoveRootHub(int bus) {
        std::error_code ignored;
        std::filesystem::remove_all(root_ + kFakeUsbBus + "usb" + std::to_string(bus), ignored);
    }

    // The logical path of a node as programs write it in usb.conf.
    static std::string SysfsPath(const std::string& name) { return kFakeUsbBus + RelativePath(name); }

    // The node's path below the bus folder: "usb2/2-1/2-1.4/2-1.4:1.0".
    static std::string RelativePath(const std::string& name) {
        const std::size_t colon = name.find(':');
        if (colon != std::string::npos) return RelativePath(name.substr(0, colon)) + "/" + name;
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos) return RelativePath(name.substr(0, dot)) + "/" + name;
        return "usb" + name.substr(0, name.find('-')) + "/" + name;
    }

private:
    static std::string hex(int value) {
        char text[8];
        std::snprintf(text, sizeof text, "%02x\n", value);
        return text;
    }

    std::string root_;
};
