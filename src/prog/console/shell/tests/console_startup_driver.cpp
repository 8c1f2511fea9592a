// Runs the console's start-up with a stand-in main window, for the process
// tests. The window's destructor saves both console files as the real one
// does, so a test sees whether it ran. Set by the environment:
//   HV_DRIVER_INIT=fail    Init answers false (the password prompt cancelled)
//   HV_DRIVER_RANDOM=fail  the random source cannot be read
//   HV_DRIVER_HELLO=1      Init sends one hello to a simulated device on
//                          loopback instead of drawing two numbers
// Prints "init <sequence> <sequence>" (or "hello <sequence>", the sequence
// the device received) from Init, "shown" when the window is
// shown and "box <kind> <parent> <text>" for each message box; after a
// normal run the event loop ends with status 7.
#include "console/commands/sender.h"
#include "console/core/console_prompt.h"
#include "console/core/console_routines.h"
#include "console/core/request_sequence.h"
#include "console/shell/console_startup.h"
#include "device_simulator.h"

#include <arpa/inet.h>

#include <QCoreApplication>
#include <QFile>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

namespace {

void Say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The sequence word of the first datagram a simulated P610 receives from a
// command sender with one device and nothing queued.
int FirstHelloSequence() {
    const std::uint32_t device_ip = inet_addr("127.0.0.2");
    devsim::SimulatorConfig config;
    config.devices = {devsim::sim_p610(device_ip, 1)};
    devsim::DeviceSimulator simulator(config);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kKeldDevicePort);
    address.sin_addr.s_addr = device_ip;
    Sender sender(nullptr);
    sender.AddDevice(&address, false);
    sender.Execute();
    for (const auto& received : simulator.received())
        if (received.device && received.length >= 20) return received.bytes[18] | received.bytes[19] << 8;
    return -1;
}

class StandInWindow final : public QMainWindow {
public:
    ~StandInWindow() override {
        for (const wchar_t* name : {L"HvConsole.xml", L"Devices.xml"}) {
            QFile file(DataFilePath(name));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write("saved by the window\n");
        }
    }

    bool Init() {
        if (qgetenv("HV_DRIVER_HELLO") == "1") {
            Say(QStringLiteral("hello %1").arg(FirstHelloSequence()));
            QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
            return true;
        }
        const std::uint32_t first = NextRequestSequence();
        const std::uint32_t second = NextRequestSequence();
        Say(QStringLiteral("init %1 %2").arg(first).arg(second));
        if (qgetenv("HV_DRIVER_INIT") == "fail") return false;
        QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
        return true;
    }

protected:
    void showEvent(QShowEvent* event) override {
        Say("shown");
        QMainWindow::showEvent(event);
    }
};

class PrintingPrompt final : public IUserPrompt {
public:
    QMessageBox::StandardButton Ask(const ConsoleBoxRequest& request) override {
        static const char* const kinds[] = {"information", "question", "warning", "critical"};
        const bool over_window = request.parent && request.parent == ConsoleMainWindow();
        Say(QStringLiteral("box %1 %2 %3")
                .arg(kinds[static_cast<int>(request.kind)], over_window ? "window" : "other", request.text));
        return QMessageBox::Ok;
    }
    std::optional<QString> GetText(const TextInputRequest&) override { return std::nullopt; }
    QString GetFileName(const FileDialogRequest&) override { return {}; }
};

}  // namespace

int main(int argc, char** argv) {
    PrintingPrompt prompt;
    SetUserPrompt(&prompt);
    RandomSource random = ReadKernelRandom;
    if (qgetenv("HV_DRIVER_RANDOM") == "fail") random = [](void*, std::size_t) { return false; };
    return RunConsole(
        argc, argv, [] { return std::make_unique<ConsoleWindowOf<StandInWindow>>(); }, random);
}
