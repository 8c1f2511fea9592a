// Fake head nodes for the host build: every request is appended as a line
// ("reset <head>", "display <head> up|down", "fbrequest <head>") to the file
// named by "head_log" in the test's device file; "fail_display" makes
// blanking fail.
#include <fstream>
#include <mutex>

#include "fake_device_file.h"
#include "head_nodes.h"

namespace hvdevshell {

namespace {

class FakeHeadNodes final : public IHeadNodes {
public:
    void ResetHead(int head, int) override { Record("reset " + std::to_string(head)); }

    bool SetDisplay(int head, int, bool up, std::string& error) override {
        const auto values = hvdevfake::read_fake_device_file();
        if (values && values->count("fail_display")) {
            error = "Inappropriate ioctl for device";
            return false;
        }
        Record("display " + std::to_string(head) + (up ? " up" : " down"));
        return true;
    }

    void FramebufferRequest(int head, int) override { Record("fbrequest " + std::to_string(head)); }

private:
    void Record(const std::string& line) {
        const auto values = hvdevfake::read_fake_device_file();
        if (!values) return;
        const std::string log = hvdevfake::value_or(*values, "head_log");
        if (log.empty()) return;
        std::lock_guard<std::mutex> hold(mutex_);
        std::ofstream(log, std::ios::app) << line << "\n";
    }

    std::mutex mutex_;
};

}  // namespace

std::unique_ptr<IHeadNodes> make_head_nodes() { return std::make_unique<FakeHeadNodes>(); }

}  // namespace hvdevshell
