// Load and save of "Devices.xml" with N remembered devices, each against
// QDomDocument parsing and writing the same file: the cost of the records
// (cipher, device records) over bare XML.
#include "bench_run.h"

#include "byteorder/little_endian.h"
#include "console/core/console_files.h"
#include "console/devices/ever_located_devices.h"

#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Fills the list with count devices built from raw info replies that are zero except for the
// fields set here.
void FillList(EverLocatedDevices& list, int count) {
    for (int index = 0; index < count; ++index) {
        std::array<std::uint8_t, kKeldInfoReplySize> info{};
        byteorder::store_le32(info.data() + 12, 300);
        // The index goes into two numbers and the name, so that records differ. Equal ones could
        // replace each other in AddOrReplace, and the size check after loading would fail.
        byteorder::store_le32(info.data() + 44, 0x10000 + index);
        byteorder::store_le32(info.data() + 48, 0x20000 + index);
        byteorder::store_le32(info.data() + 180, 0x45787449);
        byteorder::store_le32(info.data() + 288, 0x45787449);
        std::snprintf(reinterpret_cast<char*>(info.data() + 225), 30, "terminal-%05d", index);
        auto* device = new KeldDev(std::span<const std::uint8_t, kKeldInfoReplySize>(info), nullptr);
        list.AddOrReplace(device);
        // Drops the reference that came with new; the list goes on using the device.
        device->Release();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto run = parse_bench_run(argc, argv, "--devices", {2000, 5}, 50);
    if (!run) return 2;
    QTemporaryDir folder;
    const QString path = folder.filePath("Devices.xml");
    const QString copy_path = folder.filePath("Devices-dom.xml");

    EverLocatedDevices list;
    FillList(list, run->count);
    bool ok = true;

    // Must run first: the load and the bare XML parse below both read the file it leaves behind.
    const double save_ms = best_ms(run->reps, [&] { ok &= SaveConsoleFile(path, kRememberedDevicesRoot, list); });
    const double load_ms = best_ms(run->reps, [&] {
        // A new list each round, so the size check counts only what this load read.
        EverLocatedDevices read;
        ok &= LoadConsoleFile(path, kRememberedDevicesRoot, read) && read.Devices().size() == run->count;
    });

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 1;
    // The bytes are read once, outside the timing: the bare parse works from memory, while the
    // load above also opens and reads the file.
    const QByteArray bytes = file.readAll();
    QDomDocument document;
    // The last parse leaves its tree in document, which the write timing below needs.
    const double parse_ms = best_ms(run->reps, [&] { ok &= document.setContent(bytes); });
    const double write_ms = best_ms(run->reps, [&] {
        QSaveFile out(copy_path);
        ok &= out.open(QIODevice::WriteOnly);
        out.write(document.toByteArray(1));
        // QSaveFile writes to a temporary file and renames it here. commit also fails after an
        // earlier write error, so the result of write needs no check of its own.
        ok &= out.commit();
    });

    std::printf("devices %d, file %lld bytes\n", run->count, static_cast<long long>(bytes.size()));
    std::printf("load  %8.2f ms  QDomDocument parse %8.2f ms  ratio %.2f\n", load_ms, parse_ms, load_ms / parse_ms);
    std::printf("save  %8.2f ms  QDomDocument write %8.2f ms  ratio %.2f\n", save_ms, write_ms, save_ms / write_ms);
    if (!ok) std::fprintf(stderr, "a load or save failed\n");
    // One failed round of any of the four timings makes the whole run fail, since its times would
    // mean nothing.
    return ok ? 0 : 1;
}
