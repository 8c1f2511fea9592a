// hv-bus-standin: a small stand-in for the daemon's StationServer and
// SystemServer on the system bus, for what the real daemon cannot answer:
// short replies, odd-length texts, D-Bus errors, a USB box and a terminal of
// three stations. Every call it gets is one line of its log:
// "<member> <argument> ...", byte arrays in hex.
//
//   hv-bus-standin <log file or -> [--short] [--sessions N] [--sessions-file PATH]
//                  [--terminals-file PATH]
//
// With --short every reply carries its result only. With --sessions-file the
// session list, terminal and station information come from PATH, read anew
// at every call, one session a line (blank lines and '#' lines skipped):
//
//   <number> <station id> <terminal kind> <state> <head> <dotted address> <display> [user]
//
// and the member "EmitNotify" makes it send the station service's Notify
// before its reply. With --terminals-file the terminal list comes from
// PATH, read anew at every call, one terminal a line:
//
//   <terminal id> <terminal kind> <station count> <name>
//
// its stations being the ids from the terminal id on (GetStationForTerminal
// adds the channel to the terminal), and GetTerminalInformation of such a
// station answers with its terminal's record. Prints "ready" once both
// names are owned.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "records/station_records.h"

namespace {

constexpr int32_t kUsbBoxStation = 0x31;

QByteArray bytes_of(const void* data, size_t size) {
    return QByteArray(static_cast<const char*>(data), static_cast<int>(size));
}

QByteArray utf16_bytes(const char* text, bool terminated) {
    QByteArray bytes;
    for (const char* c = text; *c; ++c) bytes.append(*c).append('\0');
    if (terminated) bytes.append(2, '\0');
    return bytes;
}

QByteArray u32_bytes(uint32_t value) { return bytes_of(&value, sizeof value); }

// A station id as the members pass it: four bytes, or (GetStationInformation)
// a number.
uint32_t station_of(const QVariant& argument) {
    if (argument.type() != QVariant::ByteArray) return argument.toUInt();
    const QByteArray bytes = argument.toByteArray();
    uint32_t station = 0;
    if (bytes.size() >= 4) std::memcpy(&station, bytes.constData(), 4);
    return station;
}

// One session of a sessions file.
struct ServedSession {
    StationSessionRecord session;
    TerminalInformationRecord terminal;
    int32_t display = -1;
};

std::optional<ServedSession> parse_session_line(const QString& line) {
    const QStringList words = line.split(' ', Qt::SkipEmptyParts);
    if (words.size() < 7) return std::nullopt;
    bool ok[7] = {};
    const uint32_t number = words[0].toUInt(&ok[0], 0);
    const uint32_t station = words[1].toUInt(&ok[1], 0);
    TerminalInformationFields fields;
    fields.terminal_kind = words[2].toUInt(&ok[2], 0);
    const uint32_t state = words[3].toUInt(&ok[3], 0);
    fields.port_number = words[4].toUInt(&ok[4], 0);
    in_addr address{};
    ok[5] = inet_pton(AF_INET, words[5].toLatin1().constData(), &address) == 1;
    const int32_t display = words[6].toInt(&ok[6], 0);
    for (bool good : ok)
        if (!good) return std::nullopt;
    fields.device_address_network_order = address.s_addr;
    fields.serial_number = 5000 + number;
    fields.model_text = "standin";
    fields.version_text = "3.4";
    const QByteArray user = words.mid(7).join(' ').toLatin1();
    ServedSession served{make_station_session_record(number, std::string_view(user.constData(), user.size()), station,
                                                     {}, 0),
                         make_terminal_information_record(fields), display};
    // Any state a test names, not only the two the daemon reports.
    served.session.activity = state;
    return served;
}

std::vector<ServedSession> read_sessions_file(const QString& path) {
    std::vector<ServedSession> sessions;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return sessions;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (auto served = parse_session_line(line)) {
            sessions.push_back(*served);
        } else {
            std::fprintf(stderr, "skipped session line: %s\n", qPrintable(line));
        }
    }
    return sessions;
}

std::vector<TerminalInformationRecord> read_terminals_file(const QString& path) {
    std::vector<TerminalInformationRecord> terminals;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return terminals;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        bool ok[3] = {};
        TerminalInformationFields fields;
        if (words.size() >= 4) {
            fields.card_number = words[0].toUInt(&ok[0], 0);
            fields.terminal_kind = words[1].toUInt(&ok[1], 0);
            fields.station_count = words[2].toUInt(&ok[2], 0);
        }
        if (!ok[0] || !ok[1] || !ok[2]) {
            std::fprintf(stderr, "skipped terminal line: %s\n", qPrintable(line));
            continue;
        }
        const QByteArray name = words.mid(3).join(' ').toLatin1();
        fields.serial_number = fields.card_number;
        fields.model_text = std::string_view(name.constData(), name.size());
        terminals.push_back(make_terminal_information_record(fields));
    }
    return terminals;
}

class Standin : public QDBusVirtualObject {
public:
    Standin(QFile& log, bool short_replies, uint32_t sessions, QString sessions_file, QString terminals_file)
        : log_(log),
          short_(short_replies),
          sessions_(sessions),
          sessions_file_(std::move(sessions_file)),
          terminals_file_(std::move(terminals_file)) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        Log(message);
        const QString member = message.member();
        if (member == "GetAutoLogin") {
            connection.send(message.createErrorReply(QDBusError::Failed, "scripted failure"));
            return true;
        }
        if (member == "EmitNotify") {
            connection.send(QDBusMessage::createSignal(kStationPath, kStationInterface, "Notify"));
            connection.send(message.createReply());
            return true;
        }
        std::optional<QVariantList> terminal_answer = AnswerFromTerminals(member, message.arguments());
        QVariantList answer = terminal_answer          ? *terminal_answer
                              : sessions_file_.isEmpty() ? Answer(member, message.arguments())
                                                         : AnswerFromFile(member, message.arguments());
        if (short_) answer = answer.mid(0, 1);
        connection.send(message.createReply(answer));
        return true;
    }

private:
    void Log(const QDBusMessage& message) {
        if (!log_.isOpen()) return;
        QStringList line{message.member()};
        for (const QVariant& argument : message.arguments()) {
            line << (argument.type() == QVariant::ByteArray ? QString::fromLatin1(argument.toByteArray().toHex())
                                                            : argument.toString());
        }
        log_.write((line.join(' ') + '\n').toUtf8());
        log_.flush();
    }

    QVariantList Answer(const QString& member, const QVariantList& in) const {
        const int ok = 0;
        if (member == "GetSessionList") {
            QByteArray list;
            for (uint32_t index = 0; index < sessions_; ++index) {
                const StationSessionRecord record = make_station_session_record(index + 1, "user", 0x21 + index, {}, 2);
                list.append(bytes_of(&record, sizeof record));
            }
            return {ok, list, sessions_};
        }
        if (member == "GetTerminalInformation") {
            TerminalInformationFields fields;
            fields.serial_number = 77;
            fields.station_count = 3;
            const TerminalInformationRecord record = make_terminal_information_record(fields);
            return {ok, bytes_of(&record, sizeof record)};
        }
        if (member == "GetKorrelStationFromPID") return {ok, u32_bytes(station_of(in.value(0)) + 0x100)};
        if (member == "GetDeviceSN") return {ok, QByteArray("A\0B\0C", 5)};
        if (member == "SetDisplay90DegreesRightRotation") {
            return {static_cast<int>(station_of(in.value(0)) == kUsbBoxStation ? kUsbBoxAnswer : kOtherAnswer)};
        }
        if (member == "GetOneProgramRunning") return {-3, utf16_bytes("p", false), utf16_bytes("f", false)};
        if (member == "GetInitialKeyboard") return {-3, true, true, true};
        if (member == "GetStationInformation") return {-3, QByteArray(50, '\xAB')};
        if (member == "GetCurrentResolution") return {ok, 5};
        if (member == "GetGlobalPropertyUINT32") return {ok, 7u};
        if (member == "IsConsoleAvailable") return {ok, true};
        if (member == "GetStationForTerminal") return {ok, in.value(0).toInt() + in.value(1).toInt()};
        if (member == "GetKorrelAboutDetails") {
            return {ok,
                    utf16_bytes("2026-12-17", true),
                    utf16_bytes("9.1", true),
                    utf16_bytes("home", true),
                    utf16_bytes("support", true),
                    utf16_bytes("notice", true)};
        }
        if (member == "GetSystemInfo") {
            // Longer than the record: the client takes 72 bytes.
            QByteArray info(80, '\x5A');
            info.replace(68, 4, u32_bytes(in.value(0).toUInt()));
            return {ok, info};
        }
        if (member == "GetTerminalList") return {ok, QByteArray(), 0u};
        if (member == "GetUpdateWizardAppFullPath") return {static_cast<int>(kUsbBoxAnswer), utf16_bytes("x", false)};
        if (member == "GetHostAutoLogin") return {ok, true, utf16_bytes("root", false)};
        return {ok};
    }

    // The session members from the sessions file; the rest as always.
    QVariantList AnswerFromFile(const QString& member, const QVariantList& in) const {
        const int ok = 0;
        const int failed = -1;
        const std::vector<ServedSession> sessions = read_sessions_file(sessions_file_);
        if (member == "GetSessionList") {
            QByteArray list;
            for (const ServedSession& served : sessions) list.append(bytes_of(&served.session, sizeof served.session));
            return {ok, list, static_cast<uint32_t>(sessions.size())};
        }
        const bool per_station = member == "GetTerminalInformation" || member == "GetStationInformation";
        if (!per_station) return Answer(member, in);
        const uint32_t station = station_of(in.value(0));
        for (const ServedSession& served : sessions) {
            if (served.session.station_id != station) continue;
            if (member == "GetTerminalInformation") return {ok, bytes_of(&served.terminal, sizeof served.terminal)};
            StationInformationRecord info{};
            info.record_size = kStationInformationSize;
            info.station_id = station;
            info.station_id_again = station;
            info.display = served.display;
            return {ok, bytes_of(&info, sizeof info)};
        }
        return {failed, QByteArray()};
    }

    // The terminal list and the terminals of its stations, when served
    // from the terminals file.
    std::optional<QVariantList> AnswerFromTerminals(const QString& member, const QVariantList& in) const {
        if (terminals_file_.isEmpty()) return std::nullopt;
        const std::vector<TerminalInformationRecord> terminals = read_terminals_file(terminals_file_);
        if (member == "GetTerminalList") {
            QByteArray list;
            for (const TerminalInformationRecord& record : terminals) list.append(bytes_of(&record, sizeof record));
            return QVariantList{0, list, static_cast<uint32_t>(terminals.size())};
        }
        if (member != "GetTerminalInformation") return std::nullopt;
        const uint32_t station = station_of(in.value(0));
        for (const TerminalInformationRecord& record : terminals) {
            if (station >= record.card_number && station - record.card_number < record.station_count)
                return QVariantList{0, bytes_of(&record, sizeof record)};
        }
        return std::nullopt;
    }

    static constexpr uint32_t kUsbBoxAnswer = 0xFFCEFF1F;
    static constexpr uint32_t kOtherAnswer = 0xFFCEFF20;
    static constexpr const char* kStationPath = "/com/Halvermoot/StationServer";
    static constexpr const char* kStationInterface = "com.Halvermoot.StationServer";

    QFile& log_;
    bool short_;
    uint32_t sessions_;
    QString sessions_file_;
    QString terminals_file_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr,
                     "usage: hv-bus-standin <log file or -> [--short] [--sessions N] [--sessions-file PATH]"
                     " [--terminals-file PATH]\n");
        return 2;
    }
    const QString log_path = args.takeFirst();
    QFile log(log_path);
    if (log_path != "-" && !log.open(QIODevice::WriteOnly | QIODevice::Append)) return 1;
    const bool short_replies = args.contains("--short");
    const int sessions_at = args.indexOf("--sessions");
    const uint32_t sessions = sessions_at >= 0 ? args.value(sessions_at + 1).toUInt() : 2;
    const int file_at = args.indexOf("--sessions-file");
    const QString sessions_file = file_at >= 0 ? args.value(file_at + 1) : QString();

    const int terminals_at = args.indexOf("--terminals-file");
    const QString terminals_file = terminals_at >= 0 ? args.value(terminals_at + 1) : QString();

    Standin standin(log, short_replies, sessions, sessions_file, terminals_file);
    QDBusConnection bus = QDBusConnection::systemBus();
    for (const char* service : {"StationServer", "SystemServer"}) {
        const QString name = QString("com.Halvermoot.") + service;
        if (!bus.registerVirtualObject(QString("/com/Halvermoot/") + service, &standin) || !bus.registerService(name)) {
            std::fprintf(stderr, "cannot serve %s: %s\n", qPrintable(name), qPrintable(bus.lastError().message()));
            return 1;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
