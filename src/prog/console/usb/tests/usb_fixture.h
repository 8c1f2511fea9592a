// The fake USB tree that the USB page's tests and benchmark read:
//   usb1   root hub, 2 ports; on port 1 a device whose active configuration
//          is 2 (its configuration-1 interface is missing), port 2 empty;
//   usb10  root hub without ports;
//   usb2   root hub, 1 port: hub 2-1 with 4 ports, on port 2 a class "00"
//          device with two interfaces (storage and HID), ports 1, 3, 4 empty.
#pragma once

#include "fake_usb_sysfs.h"
#include "temp_dir.h"

#include <string>

inline constexpr const char* kUsbHubPath = "/sys/bus/usb/devices/usb2/2-1";
inline constexpr const char* kUsbStickPath = "/sys/bus/usb/devices/usb2/2-1/2-1.2";
inline constexpr const char* kUsb2Serial = "0000:00:1d.7";

inline void add_usb_fixture_tree(const std::string& root) {
    add_fake_usb_node(root, "usb1",
                      {{"bDeviceClass", "09\n"}, {"maxchild", "2\n"}, {"busnum", "1\n"}, {"serial", "ser1\n"}});
    add_fake_usb_node(root, "usb1/1-1",
                      {{"bDeviceClass", "00\n"}, {"bNumInterfaces", " 1\n"}, {"product", "Reader\n"}});
    add_fake_usb_node(root, "usb1/1-1/1-1:2.0", {{"bInterfaceClass", "0b\n"}});
    add_fake_usb_node(root, "usb10", {{"bDeviceClass", "09\n"}, {"maxchild", "0\n"}, {"busnum", "10\n"}});
    add_fake_usb_node(root, "usb2",
                      {{"bDeviceClass", "09\n"},
                       {"maxchild", "1\n"},
                       {"busnum", "2\n"},
                       {"serial", std::string(kUsb2Serial) + "\n"},
                       {"product", "EHCI Host Controller\n"}});
    add_fake_usb_node(root, "usb2/2-1",
                      {{"bDeviceClass", "09\n"}, {"maxchild", "4\n"}, {"product", "Hub\n"}, {"speed", "480\n"}});
    add_fake_usb_node(root, "usb2/2-1/2-1.2",
                      {{"bDeviceClass", "00\n"},
                       {"bNumInterfaces", " 2\n"},
                       {"product", "  Flash \t  Disk \n"},
                       {"manufacturer", "Acme\n"},
                       {"version", " 2.00\n"},
                       {"speed", "480\n"},
                       {"bMaxPower", "100mA\n"},
                       {"busnum", "2\n"}});
    add_fake_usb_node(root, "usb2/2-1/2-1.2/2-1.2:1.0", {{"bInterfaceClass", "08\n"}});
    add_fake_usb_node(root, "usb2/2-1/2-1.2/2-1.2:1.1", {{"bInterfaceClass", "03\n"}});
}
