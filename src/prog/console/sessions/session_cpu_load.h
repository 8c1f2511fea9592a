// The per-session CPU load worker of the sessions page. This system has no
// way to sample a session's load, so run() ends at once and the page's
// header menu only tells so.
#pragma once

#include <QByteArray>
#include <QThread>

#include <array>
#include <atomic>
#include <cstdint>

// Loads are 256 bytes indexed by session number; this value is "no value".
inline constexpr std::uint8_t kNoCpuLoad = 255;
inline constexpr int kCpuLoadSize = 256;

class CpuLoadBySessionsThread : public QThread {
    Q_OBJECT

public:
    std::atomic<bool> run_flag{false};
    std::atomic<bool> show_load{false};

signals:
    void DisplayCpuLoad(QByteArray load);

protected:
    void run() override;

private:
    std::array<std::uint32_t, kCpuLoadSize> previous_{};
    std::array<std::uint32_t, kCpuLoadSize> current_{};
    std::array<std::uint8_t, kCpuLoadSize> load_{};
    std::array<std::uint8_t, kCpuLoadSize> last_loads_ = MakeNoLoads();

    static std::array<std::uint8_t, kCpuLoadSize> MakeNoLoads() {
        std::array<std::uint8_t, kCpuLoadSize> loads;
        loads.fill(kNoCpuLoad);
        return loads;
    }
};
