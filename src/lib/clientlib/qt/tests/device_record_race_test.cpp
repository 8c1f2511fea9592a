// Discovery rewrites a record while the console reads its column texts; run
// under ThreadSanitizer (HV_TSAN) this shows every reader takes the lock.
#include "clientlib/qt/device_record.h"

#include "device_info.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// One thread hands the record two replies in turn, 20000 times, while the test's thread keeps
// reading columns. The name must be one reply's or the other's in full, "lobby" or the long one; a
// mix would mean that a read fell between two steps of a rewrite.
TEST(DeviceRecordRace, ColumnTextWhileSetInfoRuns) {
    device_info::Bytes first = device_info::reply();
    device_info::Bytes second = device_info::reply();
    device_info::set_text(second, 225, 63, "a much longer name for the second reply");
    device_info::set_text(second, 144, 32, "Connection Window");
    const auto record = device_info::make(first);

    std::atomic<bool> done{false};
    std::thread discovery([&] {
        for (int i = 0; i < 20000; ++i) record->SetInfo(device_info::span_of(i % 2 ? first : second));
        done = true;
    });
    const int columns[] = {kColumnDeviceName,   kColumnDeviceState,     kColumnIpAddress, kColumnMac,
                           kColumnComputerName, kColumnConnectionState, 0x100100B0};
    // Reading goes on until the writer has finished, so the reads overlap the rewrites. The flag
    // is atomic because both threads touch it.
    while (!done) {
        for (const int column : columns) {
            QString text;
            ASSERT_TRUE(record->ColumnText(column, text));
            if (column == kColumnDeviceName) {
                ASSERT_TRUE(text == "lobby" || text == "a much longer name for the second reply") << text.toStdString();
            }
        }
    }
    discovery.join();
}

}  // namespace
