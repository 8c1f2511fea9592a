// The station and system clients against the real hvltsd in a private
// sandbox, on its system bus with the project's policy.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDomDocument>
#include <QFile>
#include <QVariant>
#include <cstring>
#include <vector>

#include "build_tree.h"
#include "client_sandbox.h"
#include "device_test_client.h"
#include "dm_sandbox.h"
#include "notify_receiver.h"
#include "records/record_list_reader.h"
#include "standin_fixture.h"
#include "station_client.h"
#include "system_client.h"

using namespace hvtest;

namespace {

// The daemon's records are packed: a test compares their fields by value
// (unary +), never binding a reference to one.

// Serial "0001234" on head 0: station 1234, station id 4936.
constexpr const char* kSerial = "0001234";
// 4936 is 4 * 1234, or 0x1348 in hex. The device test below splits it at the lowest four bits,
// which gives 308 and 8.
constexpr uint32_t kStationId = 4936;
// Path inside the sandbox. The client code runs in a forked child, so its receiver's count cannot
// come back through memory; the child writes it to this file and the test reads it after the child
// has ended.
constexpr const char* kNotifyCount = "/run/notify.count";

// Fixture for tests that need both daemons running. A test calls StartDaemons first, since the
// process members are empty until then, and then passes its client code to Client. Expectations
// about the clients belong inside that code; what the test itself checks afterwards has to come
// from files or from the output of other processes in the sandbox.
class ClientsOnDaemon : public hvdm_test::DmSandboxTest {
protected:
    // The module and the configuration that selects it are written before hvdm starts, and hvltsd
    // is spawned after it. The wait at the end keeps a test from making bus calls before hvltsd is
    // up.
    void StartDaemons() {
        InstallModule(hvtest::BuildTreePath(HVDM_TEST_MODULE), "test");
        WriteFile("/etc/halvermoot/dm.conf", "module=test\n");
        hvdm_ = StartDaemon();
        hvltsd_ = spawn_hvltsd(box_);
        // On failure the daemon's error output is printed, as the process and its sandbox are gone
        // once the test ends.
        ASSERT_TRUE(wait_for_hvltsd(box_)) << hvltsd_->Stderr();
    }

    // Runs `work` in a forked child, so it sees copies of the test's variables and its changes to
    // them are lost here. Zero means that the child ended by itself with no failed expectation; a
    // timeout gives -1 and a fatal signal 128 plus its number. "DISPLAY=" unsets the variable, so
    // the result does not depend on the display of whoever runs the tests.
    void Client(const std::function<void()>& work) { ASSERT_EQ(run_client(box_, work, {"DISPLAY="}), 0); }

    // Optional because the processes start in StartDaemons, not with the fixture.
    std::optional<Process> hvdm_;
    // Declared after hvdm_ and therefore destroyed before it, the reverse of the start order.
    std::optional<Process> hvltsd_;
};

// One method as its description gives it. Both signatures are the argument types joined in
// document order, the form in which a D-Bus message reports its own signature, so they can be
// compared as strings.
struct DescribedMethod {
    QString name;
    QString in;   // the in-arguments' signature
    QString out;  // the out-arguments' signature
};

// The methods of one interface of a description.
std::vector<DescribedMethod> methods_of(const QString& xml, const QString& interface) {
    // A text that does not parse is reported here and leads to an empty list, not to an abort.
    QDomDocument document;
    EXPECT_TRUE(document.setContent(xml)) << qPrintable(interface);
    std::vector<DescribedMethod> methods;
    // Finds interface elements at any depth, so those of another name have to be skipped in the
    // loop.
    const QDomNodeList interfaces = document.elementsByTagName("interface");
    for (int i = 0; i < interfaces.size(); ++i) {
        const QDomElement element = interfaces.at(i).toElement();
        if (element.attribute("name") != interface) continue;
        for (QDomElement method = element.firstChildElement("method"); !method.isNull();
             method = method.nextSiblingElement("method")) {
            DescribedMethod described{method.attribute("name"), {}, {}};
            // An arg without a direction counts as an in-argument, which is the default for
            // methods in the introspection format. With "ay" and "i" going in and "i" coming out,
            // `in` becomes "ayi" and `out` becomes "i".
            for (QDomElement arg = method.firstChildElement("arg"); !arg.isNull();
                 arg = arg.nextSiblingElement("arg")) {
                (arg.attribute("direction", "in") == "in" ? described.in : described.out) += arg.attribute("type");
            }
            methods.push_back(described);
        }
    }
    return methods;
}

// A plausible value of a basic type of the descriptions.
QVariant value_of(QChar type) {
    // Picks by a single type letter. The values only have to carry the right D-Bus type, which is
    // why the unsigned 1u and the int 1 are separate cases: they are marshalled as "u" and "i".
    switch (type.toLatin1()) {
    case 'i': return 1;
    case 'u': return 1u;
    case 'b': return false;
    case 's': return QString();
    // The length is passed because the literal contains zero bytes; without it the array would
    // stop after the first byte. The four bytes are 0x21 in little-endian order.
    default: return QByteArray("\x21\0\0\0", 4);  // "ay": a station id
    }
}

// The descriptions the proxies come from against the running daemon: every
// method, called with its described in-arguments, answers with the described
// out-arguments. The daemon does not introspect, so only calls can tell.
TEST_F(ClientsOnDaemon, EveryMethodAnswersWithTheDescribedTypes) {
    StartDaemons();
    Client([] {
        for (const char* service : {"StationServer", "SystemServer"}) {
            // Service and interface share this name, and the object path is built from the same
            // last part.
            const QString name = QString("com.Halvermoot.") + service;
            QFile file(QString::fromStdString(hvtest::BuildTreePath(HV_BUS_DESCRIPTIONS)) + "/" + name + ".xml");
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
            const std::vector<DescribedMethod> methods = methods_of(QString::fromUtf8(file.readAll()), name);
            // Without this check an empty list would let the loop below pass with no call made.
            EXPECT_FALSE(methods.empty()) << service;
            for (const DescribedMethod& method : methods) {
                QDBusMessage call =
                    QDBusMessage::createMethodCall(name, "/com/Halvermoot/" + QString(service), name, method.name);
                QVariantList arguments;
                // Dropping the array marks leaves one letter for each argument: "ayi" becomes
                // "yi", and value_of answers the "y" with a whole byte array. This works as long
                // as byte arrays are the only arrays described.
                const QString basic_types = QString(method.in).remove('a');
                for (const QChar type : basic_types) arguments << value_of(type);
                call.setArguments(arguments);
                // Blocks until the reply or an error arrives. The call is built by hand and not
                // through a proxy, so the reply keeps the signature the daemon really sent.
                const QDBusMessage reply = QDBusConnection::systemBus().call(call);
                // An error reply has no out-arguments to compare, so the child's work stops here
                // and names the method.
                ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
                    << qPrintable(method.name) << ": " << qPrintable(reply.errorMessage());
                EXPECT_EQ(reply.signature(), method.out) << qPrintable(method.name);
            }
        }
    });
}

TEST_F(ClientsOnDaemon, SystemClientGetsTheFamiliesTextsAndPaths) {
    StartDaemons();
    Client([] {
        HvSystemClient system;
        EXPECT_EQ(system.IsValid(), 0);
        SystemInfoRecord record{};
        ASSERT_EQ(system.GetSystemInfo(&record), 0);
        EXPECT_EQ(+record.display_or_family, 9u);

        WideBuffer texts[5];
        ASSERT_EQ(system.GetKorrelAboutDetails(&texts[0], &texts[1], &texts[2], &texts[3], &texts[4]), 0);
        for (const WideBuffer& text : texts) {
            // The reader takes bytes, so the span is sized with SizeBytes and not with the number
            // of 16-bit units.
            const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.Data()), text.SizeBytes());
            EXPECT_FALSE(read_utf16_text(bytes).empty());
        }
        WideBuffer name;
        ASSERT_EQ(system.GetKRProductName(&name), 0);
        // More than one unit, because an answer made of the terminating zero alone would already
        // count 1.
        EXPECT_GT(name.Count(), 1u);

        // The daemon has no update program of its own and names the console.
        WideBuffer update, console;
        ASSERT_EQ(system.GetUpdateWizardAppFullPath(&update), 0);
        ASSERT_EQ(system.GetManagementConsoleFullPath(&console), 0);
        EXPECT_EQ(text_of(update), text_of(console));
        // The comparison above would also hold for two empty texts; this rules that out.
        EXPECT_GT(console.Count(), 1u);

        // Buffer and count start at 3 and 9, so the zeros below can only come from the answer.
        ByteBuffer cards(3);
        uint32_t count = 9;
        ASSERT_EQ(system.GetTerminalList(&cards, &count), 0);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(cards.Count(), 0u);
    });
}

// Tells whether the session list currently holds `id`. A failed call counts as not listed, so a
// caller waiting for the id to appear simply polls again.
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
    // The probe has to be listening before the client connects a device, or it could miss the
    // first signal and its count would differ from the receiver's.
    ASSERT_TRUE(wait_ready(probe)) << probe.Stderr();
    Client([] {
        HvStationClient station;
        EXPECT_EQ(station.IsValid(), 0);
        NotifyReceiver receiver;
        // Success is non-zero here, while the calls below report it with 0. The slot runs in this
        // thread's event loop, so the count grows while process_events_until is polling.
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
        // An accepted handshake does not mean that the session is listed yet, so the list is
        // polled for up to 30 seconds.
        ASSERT_TRUE(process_events_until([&] { return listed(station, kStationId); }, 30s));

        uint32_t id = kStationId;
        TerminalInformationRecord terminal{};
        ASSERT_EQ(station.GetTerminalInformation(&id, &terminal), 0);
        EXPECT_EQ(terminal.record_size, kTerminalInformationRecordSize);
        EXPECT_EQ(terminal.terminal_kind, static_cast<uint32_t>(TERMINAL_KIND_NETWORK));
        uint8_t info[kStationInformationRecordSize] = {};
        ASSERT_EQ(station.GetStationInformation(&id, info), 0);
        StationInformationRecord information;
        // Copying into a real record reads the fields without treating the byte array as an object
        // of another type.
        std::memcpy(&information, info, sizeof information);
        EXPECT_EQ(information.record_size, kStationInformationSize);
        EXPECT_EQ(information.station_id, kStationId);
        // 4936 >> 4 is 308 and 4936 & 0xF is 8; together 308 * 16 + 8 gives the id again.
        EXPECT_EQ(information.high_part, kStationId >> 4);
        EXPECT_EQ(information.low_part, kStationId & 0xF);
        EXPECT_EQ(information.station_id_again, kStationId);

        // The device goes: its session stops.
        device.reset();
        ASSERT_TRUE(process_events_until([&] { return !listed(station, kStationId); }, 30s));
        // Only a lower bound: the exact number is settled later by comparing it with the probe's
        // count.
        EXPECT_TRUE(process_events_until([&] { return receiver.count >= 2; }, 30s));
        // Whatever else arrives within the quiet time is counted too.
        process_events_until([] { return false; }, 3s);
        // Written after the quiet time, so the file holds the final count.
        std::FILE* out = std::fopen(kNotifyCount, "w");
        ASSERT_NE(out, nullptr);
        std::fprintf(out, "%d\n", receiver.count);
        std::fclose(out);
    });
    // The probe's output is complete once it has ended. If the receiver counted 2, the file holds
    // "2" and a newline; the newline is cut off and the probe must have printed "ready" and then
    // "2 0".
    ASSERT_TRUE(probe.Wait(150s).has_value());
    // Each signal the daemon sent reached the receiver once.
    EXPECT_EQ(probe.Stdout(), "ready\n" + ReadFile(kNotifyCount).substr(0, ReadFile(kNotifyCount).size() - 1) + " 0\n");
}

TEST_F(ClientsOnDaemon, WithTheDaemonStoppedEveryForwardedCallFailsAndFillsNothing) {
    StartDaemons();
    // The daemon must have exited before the child constructs its clients, because they settle
    // their validity at that moment.
    hvltsd_->Signal(SIGTERM);
    ASSERT_TRUE(hvltsd_->Wait(30s).has_value());
    Client([] {
        HvStationClient station;
        HvSystemClient system;
        // Decided at construction: an owner that comes later changes nothing.
        QDBusConnection late = QDBusConnection::connectToBus(QDBusConnection::SystemBus, "late-owner");
        ASSERT_TRUE(late.registerService("com.Halvermoot.StationServer"));
        ASSERT_TRUE(late.registerService("com.Halvermoot.SystemServer"));
        // Both names are given back before the forwarded calls, so nobody owns them when the calls
        // are made.
        late.unregisterService("com.Halvermoot.StationServer");
        late.unregisterService("com.Halvermoot.SystemServer");
        EXPECT_EQ(station.IsValid(), -1);
        EXPECT_EQ(system.IsValid(), -1);

        // Each output starts with a recognisable value, so a call that writes to it despite
        // failing shows up in the checks after the loop.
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
        // The lambdas capture by reference and share these few variables. One set of checks at the
        // end therefore covers the whole table, and a new entry should reuse the variables or add
        // a check of its own.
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
        // EXPECT and not ASSERT, so one wrong result does not hide those after it; the name tells
        // which call it was.
        for (const auto& [name, call] : calls) EXPECT_EQ(call(), -1) << name;
        EXPECT_EQ(word, 0xCDCDu);
        EXPECT_EQ(number, 0xCD);
        EXPECT_TRUE(flag && flag2 && flag3);
        EXPECT_EQ(text_of(text), u"keep");
        EXPECT_EQ(text_of(text2), u"keep");
        EXPECT_EQ(list.Count(), 3u);
        EXPECT_EQ(info[0], 0xCD);
        // Four untouched bytes of 0xCD read as one 32-bit number.
        EXPECT_EQ(terminal.record_size, 0xCDCDCDCDu);
        EXPECT_EQ(+record.display_or_family, 0xCDCDCDCDu);

        // What the client works out itself still answers.
        DisplayMode current = make_display_mode(1, 2, 3, 4);
        // Both answer 0 with the daemon gone. For SetDisplayMode this means that its result does
        // not tell whether the calls it forwards have succeeded.
        EXPECT_EQ(station.GetCurrentDisplayMode(&id, &current), 0);
        EXPECT_EQ(station.SetDisplayMode(&id, &current), 0);
    });
}

}  // namespace
