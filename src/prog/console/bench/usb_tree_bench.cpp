// Building the USB tree of a 100-node fake sysfs tree and loading its
// assignments, against reading the same attribute files in a plain loop:
// the cost of the tree over the bare reads.
#include "bench_run.h"
#include "fake_usb_sysfs.h"

#include "console/usb/usb_tree_item.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// No node made below has all ten of these files, so part of the plain loop's time goes into opens
// that fail.
const char* const kAttributes[] = {"bInterfaceClass", "bDeviceClass", "product",  "manufacturer", "version",
                                   "speed",           "bMaxPower",    "maxchild", "busnum",       "bNumInterfaces"};

// Two root hubs, each with three 7-port hubs carrying three two-interface
// devices; a third with two storage devices on four ports; a fourth with
// eight empty ports: 100 nodes.
void MakeTree(const std::string& root) {
    const std::map<std::string, std::string> hub = {{"bDeviceClass", "09\n"}, {"maxchild", "7\n"}, {"speed", "480\n"}};
    // Each of these buses gets 31 directories: the root hub, 3 hubs, 9 devices and 18 interfaces.
    // The tree also counts unoccupied ports, 4 on each 7-port hub, so a bus comes to 43 nodes. Two
    // buses give 86, usb3 adds 5 and usb4 adds 9, which makes the 100 that main checks; a change
    // here must keep that sum or change the check.
    for (int bus : {1, 2}) {
        const std::string usb = "usb" + std::to_string(bus), b = std::to_string(bus);
        add_fake_usb_node(root, usb, {{"bDeviceClass", "09\n"}, {"maxchild", "3\n"}, {"serial", "ser" + b + "\n"}});
        for (int port = 1; port <= 3; ++port) {
            // Bus 1, port 2 gives the path usb1/1-2; device 3 below it is 1-2.3, and its first
            // interface is 1-2.3:1.0.
            const std::string name = b + "-" + std::to_string(port), path = usb + "/" + name;
            add_fake_usb_node(root, path, hub);
            for (int device = 1; device <= 3; ++device) {
                const std::string dev = name + "." + std::to_string(device);
                add_fake_usb_node(root, path + "/" + dev,
                                  {{"bDeviceClass", "00\n"}, {"bNumInterfaces", " 2\n"}, {"product", "Stick\n"}});
                for (int i = 0; i < 2; ++i)
                    add_fake_usb_node(root, path + "/" + dev + "/" + dev + ":1." + std::to_string(i),
                                      {{"bInterfaceClass", i == 0 ? "08\n" : "03\n"}});
            }
        }
    }
    add_fake_usb_node(root, "usb3", {{"bDeviceClass", "09\n"}, {"maxchild", "4\n"}});
    for (int port : {1, 2}) add_fake_usb_node(root, "usb3/3-" + std::to_string(port), {{"bDeviceClass", "08\n"}});
    add_fake_usb_node(root, "usb4", {{"bDeviceClass", "09\n"}, {"maxchild", "8\n"}});
}

// The directories of every node the tree built, connected or not.
void CollectDirs(const UsbTreeItem& node, const std::string& root, std::vector<std::string>& dirs) {
    // The path is appended to the root without a separator, so it has to bring its own leading
    // slash. A node without Info adds no directory, but its children are still walked.
    if (node.Info()) dirs.push_back(root + node.Info()->Path().toStdString());
    for (int row = 0; row < node.ChildCount(); ++row) CollectDirs(*node.Child(row), root, dirs);
}

int CountNodes(const UsbTreeItem& node) {
    int count = node.Info() ? 1 : 0;
    for (int row = 0; row < node.ChildCount(); ++row) count += CountNodes(*node.Child(row));
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto run = parse_bench_run(argc, argv, "--builds", {50, 5}, 2);
    if (!run) return 2;
    TempDir dir;
    MakeTree(dir.Path());
    UsbConfFiles files{dir.File("usb.conf"), dir.Path()};
    // The last fields repeat the serials MakeTree gave usb1 and usb2, and the paths name a hub and
    // a device that exist there.
    write_text(files.conf, "/sys/bus/usb/devices/usb1/1-2 18 ser1\n/sys/bus/usb/devices/usb2/2-1/2-1.3 -3 ser2\n");
    const QString root = QString::fromStdString(dir.Path());

    int nodes = 0;
    const double tree_ms = best_ms(run->reps, [&] {
        for (int i = 0; i < run->count; ++i) {
            // The tree is destroyed at the end of each pass, so the measured time covers building,
            // loading, the counting walk and destruction.
            UsbTreeItem tree(QString(), nullptr, root);
            tree.LoadAssignments(files);
            nodes = CountNodes(tree);
        }
    });

    std::vector<std::string> dirs;
    // Collected once, outside the timing. The strings are copies, so the temporary tree may go at
    // the end of this statement.
    CollectDirs(UsbTreeItem(QString(), nullptr, root), dir.Path(), dirs);
    std::size_t bytes = 0;
    const double plain_ms = best_ms(run->reps, [&] {
        for (int i = 0; i < run->count; ++i)
            for (const std::string& node : dirs)
                for (const char* attribute : kAttributes) {
                    char buffer[256];
                    const int fd = open((node + "/" + attribute).c_str(), O_RDONLY | O_CLOEXEC);
                    // Empty ports have no directory and many attributes are absent. With 100 nodes
                    // one pass tries 1000 opens.
                    if (fd < 0) continue;
                    const ssize_t got = read(fd, buffer, sizeof buffer);
                    if (got > 0) bytes += static_cast<std::size_t>(got);
                    close(fd);
                }
    });

    std::printf("nodes %d, builds %d\n", nodes, run->count);
    std::printf("build+load %8.3f ms per tree  plain reads %8.3f ms  ratio %.2f\n", tree_ms / run->count,
                plain_ms / run->count, tree_ms / plain_ms);
    // The ratio is only printed. The exit code needs the full node count and at least one byte
    // read, which shows that the collected paths led to real files.
    return nodes == 100 && bytes > 0 ? 0 : 1;
}
