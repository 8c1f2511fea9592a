// The USB tree of one made-up host, shared by the tests of the USB tools:
//   usb1  0000:00:1a.0   1-1 a storage stick
//   usb2  0000:00:1a.1   (another controller took bus 2)
//   usb3  0000:00:1d.7   3-1 a hub with a keyboard (3-1.1), a mouse (3-1.2)
//                        and a storage stick (3-1.3)
//   usb4  hvhci_hcd.0    the access devices' virtual host controller
#pragma once

#include "fake_usb_tree.h"

inline constexpr const char* kSerialBus1 = "0000:00:1a.0";
inline constexpr const char* kSerialBus2 = "0000:00:1a.1";
inline constexpr const char* kSerialBus3 = "0000:00:1d.7";
inline constexpr int kStorageClass = 0x08;
inline constexpr int kHidClass = 0x03;

inline void add_sample_usb_host(FakeUsbTree& tree) {
    tree.AddRootHub(1, kSerialBus1);
    tree.AddDevice("1-1", 0);
    tree.AddInterface("1-1:1.0", kStorageClass);
    tree.AddRootHub(2, kSerialBus2);
    tree.AddRootHub(3, kSerialBus3);
    tree.AddDevice("3-1", FakeUsbTree::kHubClass);
    tree.AddInterface("3-1:1.0", FakeUsbTree::kHubClass);
    tree.AddDevice("3-1.1", 0);
    tree.AddInterface("3-1.1:1.0", kHidClass);
    tree.AddDevice("3-1.2", 0);
    tree.AddInterface("3-1.2:1.0", kHidClass);
    tree.AddDevice("3-1.3", 0);
    tree.AddInterface("3-1.3:1.0", kStorageClass);
    tree.AddRootHub(4, "hvhci_hcd.0");
    tree.AddDevice("4-1", 0);
    tree.AddInterface("4-1:1.0", kStorageClass);
}
