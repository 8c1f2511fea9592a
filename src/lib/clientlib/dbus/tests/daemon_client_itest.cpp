// The station and system clients against the real hvltsd in a private
// sandbox, on its system bus with the project's policy.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDomDocument>
#include <QFile>
#include <cstring>
#include <map>

#include "client_sandbox.h"
#include "device_test_client.h"
#include "dm_sandbox.h"
#include "notify_receiver.h"
#include "records/record_list_reader.h"
#include "standin_fixture.h"
#include "station_client.h"
#include "station_server_proxy.h"
#include "system_client.h"
#include "system_server_proxy.h"

using namespace hvtest;

namespace {

// Serial "0001234" on head 0: station 1234, station id 4936.
constexpr const char* kSerial = "0001234";
constexpr uint32_t kStationId = 4936;
constexpr const char* kNotifyCount = "/run/notify.count";

class ClientsOnDaemon : public hvdm_test::DmSandboxTest {
protected:
    void StartDaemons() {
        InstallModule(HVDM_TEST_MODULE, "test");
        WriteFile("/etc/halvermoot/dm.conf", "module=test\n");
        hvdm_ = StartDaemon();
        hvltsd_ = spawn_hvltsd(box_);
        ASSERT_TRUE(wait_for_hvltsd(box_)) << hvltsd_->Stderr();
    }

    void Client(const std::function<void()>& work) { ASSERT_EQ(run_client(box_, work, {"DISPLAY="}), 0); }

    std::optional<Process> hvdm_;
    std::optional<Process> hvltsd_;
};

// Each method's arguments as (name, type, direction), and the signals, of
// one interface of an introspection text.
std::map<QString, QStringList> members_of(const QString& xml, const QString& interface) {
    QDomDocument document;
    EXPECT_TRUE(document.setContent(xml)) << qPrintable(interface);
    std::map<QString, QStringList> members;
    const QDomNodeList interfaces = document.elementsByTagName("interface");
    for (int i = 0; i < interfaces.size(); ++i) {
        const QDomElement element = interfaces.at(i).toElement();
        if (element.attribute("name") != interface) continue;
        for (QDomElement member = element.firstChildElement(); !member.isNull();
             member = member.nextSiblingElement()) {
            QStringList args;
            for (QDomElement arg = member.firstChildElement("arg"); !arg.isNull();
                 arg = arg.nextSiblingElement("arg")) {
                args << arg.attribute("name") + ":" + arg.attribute("type") + ":" +
                            arg.attribute("direction", member.tagName() == "signal" ? "out" : "in");
            }
            members[member.tagName() + " " + member.attribute("name")] = args;
        }
    }
    return members;
}

TEST_F(ClientsOnDaemon, TheRunningDaemonServesTheDescriptionsTheProxiesCameFrom) {
    StartDaemons();
    Client([] {
        for (const char* service : {"StationServer", "SystemServer", "TerminalServer"}) {
            const QString name = QString("com.Halvermoot.") + service;
            QFile file(QString(HV_BUS_DESCRIPTIONS) + "/" + name + ".xml");
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
            const QDBusMessage call = QDBusMessage::createMethodCall(
                name, "/com/Halvermoot/" + QString(service), "org.freedesktop.DBus.Introspectable", "Introspect");
            const QDBusMessage reply = QDBusConnection::systemBus().call(call);
            ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
            const auto described = members_of(QString::fromUtf8(file.readAll()), name);
            EXPECT_FALSE(described.empty());
            EXPECT_EQ(members_of(reply.arguments().value(0).toString(), name), described) << service;
        }
    });
}

TEST_F(ClientsOnDaemon, EveryMethodAnswersWithTheDeclaredTypes) {
    StartDaemons();
    Client([] {
        const QDBusConnection bus = QDBusConnection::systemBus();
        ComHalvermootStationServerInterface station("com.Halvermoot.StationServer", "/com/Halvermoot/StationServer",
                                                    bus);
        ComHalvermootSystemServerInterface system("com.Halvermoot.SystemServer", "/com/Halvermoot/SystemServer", bus);
        const QByteArray id("\x21\0\0\0", 4);
        const QByteArray text("a\0", 2);
        // A pending reply typed with every out-argument is in error when the
        // daemon's answer has other types or another count.
        auto check = [](const char* member, auto reply) {
            reply.waitForFinished();
            EXPECT_FALSE(reply.isError()) << member << ": " << qPrintable(reply.error().message());
        };
        check("GetSessionList", station.GetSessionList());
        check("GetStationList", station.GetStationList());
        check("GetTerminalInformation", station.GetTerminalInformation(id));
        check("GetKorrelStationFromPID", station.GetKorrelStationFromPID(id));
        check("GetDeviceSN", station.GetDeviceSN(id));
        check("SetDisplay90DegreesRightRotation", station.SetDisplay90DegreesRightRotation(id, 1));
        check("SetAutoLogin", station.SetAutoLogin(id, text, text));
        check("DisableAutoLogin", station.DisableAutoLogin(id));
        check("GetAutoLogin", station.GetAutoLogin(id));
        check("SetOneProgramRunning", station.SetOneProgramRunning(id, text, text));
        check("GetOneProgramRunning", station.GetOneProgramRunning(id));
        check("SetInitialKeyboard", station.SetInitialKeyboard(id, true, false, true));
        check("GetInitialKeyboard", station.GetInitialKeyboard(id));
        check("IsConsoleAvailable", station.IsConsoleAvailable(id));
        check("GetGlobalPropertyUINT32", station.GetGlobalPropertyUINT32(1, 1));
        check("SetGlobalPropertyUINT32", station.SetGlobalPropertyUINT32(1, 1, 0));
        check("GetStationForTerminal", station.GetStationForTerminal(1, 0));
        check("GetStationInformation", station.GetStationInformation(0x21));
        check("SetResolution", station.SetResolution(id, 1));
        check("GetCurrentResolution", station.GetCurrentResolution(id));
        check("StartSession", station.StartSession(id));
        check("CloseSession", station.CloseSession(id));
        check("GetTerminalList", system.GetTerminalList());
        check("GetKorrelAboutDetails", system.GetKorrelAboutDetails());
        check("GetUpdateWizardAppFullPath", system.GetUpdateWizardAppFullPath());
        check("GetKRProductName", system.GetKRProductName());
        check("GetManagementConsoleFullPath", system.GetManagementConsoleFullPath());
        check("GetSystemInfo", system.GetSystemInfo(0));
        check("GetHostAutoLogin", system.GetHostAutoLogin());
        check("SetHostAutoLogin", system.SetHostAutoLogin(text, text));
        check("DisableHostAutoLogin", system.DisableHostAutoLogin());
    });
}

TEST_F(ClientsOnDaemon, SystemClientGetsTheFamiliesTextsAndPaths) {
    StartDaemons();
    Client([] {
        HvSystemClient system;
        EXPECT_EQ(system.IsValid(), 0);
        SystemInfoRecord record{};
        ASSERT_EQ(system.GetSystemInfo(&record), 0);
        EXPECT_EQ(record.display_or_family, 9u);

        WideBuffer texts[5];
        ASSERT_EQ(system.GetKorrelAboutDetails(&texts[0], &texts[1], &texts[2], &texts[3], &texts[4]), 0);
        for (const WideBuffer& text : texts) {
            const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.Data()), text.SizeBytes());
            EXPECT_FALSE(read_utf16_text(bytes).empty());
        }
        WideBuffer name;
        ASSERT_EQ(system.GetKRProductName(&name), 0);
        EXPECT_GT(name.Count(), 1u);

        // The daemon has no update program of its own and names the console.
        WideBuffer update, console;
        ASSERT_EQ(system.GetUpdateWizardAppFullPath(&update), 0);
        ASSERT_EQ(system.GetManagementConsoleFullPath(&console), 0);
        EXPECT_EQ(text_of(update), text_of(console));
        EXPECT_GT(console.Count(), 1u);

        ByteBuffer cards(3);
        uint32_t count = 9;
        ASSERT_EQ(system.GetTerminalList(&cards, &count), 0);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(cards.Count(), 0u);
    });
}

bool listed(HvStationClient& station, uint32_t id) {
    ByteBuffer list;
    uint32_t count = 0;
    if (station.GetSessionList(&list, &count) != 0) return false;
    for (const StationSessionRecord& record : read_station_session_list(list.Units(), count)) {
        if (record.station_id == id) return true;
    }
    return false;
}

TEST_F(ClientsOnDaemon, ADeviceSessionIsListedDescribedAndAnnounced) {
    StartDaemons();
    // An independent count of the daemon's signals.
    Process probe = box_.Spawn({Binary("hv-notify-probe"), "2", "3000"});
    ASSERT_TRUE(wait_ready(probe)) << probe.Stderr();
    Client([] {
        HvStationClient station;
        EXPECT_EQ(station.IsValid(), 0);
        NotifyReceiver receiver;
        EXPECT_NE(station.ConnectNotify(&receiver), 0);

        auto device = hvdev::DeviceTestClient::ConnectLoopback(kDevicePort);
        ASSERT_TRUE(device);
        hvdev::DeviceProfile profile;
        profile.descriptor.serial = kSerial;
        profile.descriptor.width = 1024;
        profile.descriptor.height = 768;
        profile.descriptor.depth = 16;
        const hvdev::HandshakeResult handshake = device->Handshake(profile);
        ASSERT_TRUE(handshake.accepted) << handshake.failure;
        ASSERT_TRUE(process_events_until([&] { return listed(station, kStationId); }, 30s));

        uint32_t id = kStationId;
        TerminalInformationRecord terminal{};
        ASSERT_EQ(station.GetTerminalInformation(&id, &terminal), 0);
        EXPECT_EQ(terminal.record_size, kTerminalInformationRecordSize);
        EXPECT_EQ(terminal.terminal_kind, static_cast<uint32_t>(TERMINAL_KIND_NETWORK));
        EXPECT_GE(terminal.station_count, 1u);

        // The device goes: its session stops.
        device.reset();
        ASSERT_TRUE(process_events_until([&] { return !listed(station, kStationId); }, 30s));
        EXPECT_TRUE(process_events_until([&] { return receiver.count >= 2; }, 30s));
        // Whatever else arrives within the quiet time is counted too.
        process_events_until([] { return false; }, 3s);
        std::FILE* out = std::fopen(kNotifyCount, "w");
        ASSERT_NE(out, nullptr);
        std::fprintf(out, "%d\n", receiver.count);
        std::fclose(out);
    });
    ASSERT_TRUE(probe.Wait(150s).has_value());
    // Each signal the daemon sent reached the receiver once.
    EXPECT_EQ(probe.Stdout(), "ready\n" + ReadFile(kNotifyCount).substr(0, ReadFile(kNotifyCount).size() - 1) +
                                  " 0\n");
}

TEST_F(ClientsOnDaemon, WithTheDaemonStoppedEveryForwardedCallFailsAndFillsNothing) {
    StartDaemons();
    hvltsd_->Signal(SIGTERM);
    ASSERT_TRUE(hvltsd_->Wait(30s).has_value());
    Client([] {
        HvStationClient station;
        HvSystemClient system;
        // Decided at construction: an owner that comes later changes nothing.
        QDBusConnection late = QDBusConnection::connectToBus(QDBusConnection::SystemBus, "late-owner");
        ASSERT_TRUE(late.registerService("com.Halvermoot.StationServer"));
        ASSERT_TRUE(late.registerService("com.Halvermoot.SystemServer"));
        late.unregisterService("com.Halvermoot.StationServer");
        late.unregisterService("com.Halvermoot.SystemServer");
        EXPECT_EQ(station.IsValid(), -1);
        EXPECT_EQ(system.IsValid(), -1);

        uint32_t id = 0x21, word = 0xCDCD;
        int32_t number = 0xCD;
        bool flag = true, flag2 = true, flag3 = true;
        WideBuffer text = wide(u"keep"), text2 = wide(u"keep");
        ByteBuffer list(3);
        uint8_t info[kStationInformationRecordSize];
        std::memset(info, 0xCD, sizeof info);
        TerminalInformationRecord terminal;
        std::memset(&terminal, 0xCD, sizeof terminal);
        SystemInfoRecord record;
        std::memset(&record, 0xCD, sizeof record);
        const std::pair<const char*, std::function<ApiResult()>> calls[] = {
            {"GetKorrelStationFromPID", [&] { return station.GetKorrelStationFromPID(&id, &word); }},
            {"GetStationForTerminal", [&] { return station.GetStationForTerminal(&id, 0, &number); }},
            {"GetSessionList", [&] { return station.GetSessionList(&list, &word); }},
            {"StartSession", [&] { return station.StartSession(&id); }},
            {"CloseSession", [&] { return station.CloseSession(&id); }},
            {"GetStationInformation", [&] { return station.GetStationInformation(&id, info); }},
            {"GetTerminalInformation", [&] { return station.GetTerminalInformation(&id, &terminal); }},
            {"GetDeviceSN", [&] { return station.GetDeviceSN(&id, &text); }},
            {"SetResolution", [&] { return station.SetResolution(&id, &number); }},
            {"GetCurrentResolution", [&] { return station.GetCurrentResolution(&id, &number); }},
            {"SetDisplay90DegreesRightRotation", [&] { return station.SetDisplay90DegreesRightRotation(&id, 1); }},
            {"SetAutoLogin", [&] { return station.SetAutoLogin(&id, &text, &text2); }},
            {"DisableAutoLogin", [&] { return station.DisableAutoLogin(&id); }},
            {"GetAutoLogin", [&] { return station.GetAutoLogin(&id, &flag, &text); }},
            {"SetOneProgramRunning", [&] { return station.SetOneProgramRunning(&id, &text, &text2); }},
            {"GetOneProgramRunning", [&] { return station.GetOneProgramRunning(&id, &text, &text2); }},
            {"GetInitialKeyboard", [&] { return station.GetInitialKeyboard(&id, &flag, &flag2, &flag3); }},
            {"SetInitialKeyboard", [&] { return station.SetInitialKeyboard(&id, true, true, true); }},
            {"IsConsoleAvailable", [&] { return station.IsConsoleAvailable(&id, &flag); }},
            {"GetGlobalPropertyUINT32", [&] { return station.GetGlobalPropertyUINT32(1, 1, &word); }},
            {"SetGlobalPropertyUINT32", [&] { return station.SetGlobalPropertyUINT32(1, 1, &word); }},
            {"GetTerminalList", [&] { return system.GetTerminalList(&list, &word); }},
            {"GetKorrelAboutDetails",
             [&] { return system.GetKorrelAboutDetails(&text, &text2, &text, &text2, &text); }},
            {"GetUpdateWizardAppFullPath", [&] { return system.GetUpdateWizardAppFullPath(&text); }},
            {"GetKRProductName", [&] { return system.GetKRProductName(&text); }},
            {"GetManagementConsoleFullPath", [&] { return system.GetManagementConsoleFullPath(&text); }},
            {"SetHostAutoLogin", [&] { return system.SetHostAutoLogin(&text, &text2); }},
            {"DisableHostAutoLogin", [&] { return system.DisableHostAutoLogin(); }},
            {"GetHostAutoLogin", [&] { return system.GetHostAutoLogin(&flag, &text); }},
            {"GetSystemInfo", [&] { return system.GetSystemInfo(&record); }},
        };
        for (const auto& [name, call] : calls) EXPECT_EQ(call(), -1) << name;
        EXPECT_EQ(word, 0xCDCDu);
        EXPECT_EQ(number, 0xCD);
        EXPECT_TRUE(flag && flag2 && flag3);
        EXPECT_EQ(text_of(text), u"keep");
        EXPECT_EQ(text_of(text2), u"keep");
        EXPECT_EQ(list.Count(), 3u);
        EXPECT_EQ(info[0], 0xCD);
        EXPECT_EQ(terminal.record_size, 0xCDCDCDCDu);
        EXPECT_EQ(record.display_or_family, 0xCDCDCDCDu);

        // What the client works out itself still answers.
        DisplayMode current = make_display_mode(1, 2, 3, 4);
        EXPECT_EQ(station.GetCurrentDisplayMode(&id, &current), 0);
        EXPECT_EQ(station.SetDisplayMode(&id, &current), 0);
    });
}

}  // namespace
