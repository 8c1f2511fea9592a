// The datagrams of the device discovery and configuration protocol (UDP
// port 1027) and of the boot-server query (UDP port 1283): every record with
// its offsets asserted. All integers are little-endian; IPv4 addresses travel
// in network byte order inside their 32-bit fields. The records are read and
// written through keld_cursor.h, never cast over received bytes.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint16_t kKeldDevicePort = 1027;
constexpr std::uint16_t kKeldBootServerPort = 1283;
// Little-endian on the wire: the bytes are 05 00 55 AA, and the boot-server magic below differs
// only in the first, 03.
constexpr std::uint32_t kKeldMagic = 0xAA550005;
constexpr std::uint32_t kKeldBootServerMagic = 0xAA550003;
// Present at 180 and 288 of an information reply whose name is valid.
constexpr std::uint32_t kKeldNameMarker = 0x45787449;

constexpr std::uint16_t kKeldInfoReplyMark = 5;   // u16 at 8 of an information reply
constexpr std::uint32_t kKeldFlagEnciphered = 2;  // flags value at 192

constexpr std::uint32_t kKeldModelP610 = 300;
constexpr std::uint32_t kKeldModelZ610 = 430;

// Request types.
constexpr std::uint16_t kKeldTypeInfo = 1;
constexpr std::uint16_t kKeldTypeSetInfo = 2;
constexpr std::uint16_t kKeldTypeGetProfile = 3;
constexpr std::uint16_t kKeldTypeSetProfile = 4;
constexpr std::uint16_t kKeldTypeReset = 5;
// The numbers skip 6. They travel in the datagram, so keep each value explicit and never renumber
// the list.
constexpr std::uint16_t kKeldTypeUpdateLatest = 7;
constexpr std::uint16_t kKeldTypeUpdateFromHost = 8;
constexpr std::uint16_t kKeldTypeGetGroupNames = 9;
constexpr std::uint16_t kKeldTypeGetGroupServers = 10;
constexpr std::uint16_t kKeldTypeSetGroup = 11;
constexpr std::uint16_t kKeldTypeBeginGroups = 12;
constexpr std::uint16_t kKeldTypeGetServerNames = 13;
constexpr std::uint16_t kKeldTypeGetBlock = 14;
constexpr std::uint16_t kKeldTypeSetBlock = 15;
constexpr std::uint16_t kKeldTypeRefreshServers = 16;
constexpr std::uint16_t kKeldTypeGetExtBlock = 17;
constexpr std::uint16_t kKeldTypeSetExtBlock = 18;

// Sequence numbers fixed by request type.
constexpr std::uint16_t kKeldSeqDiscovery = 325;
constexpr std::uint16_t kKeldSeqDeviceQuery = 235;
constexpr std::uint16_t kKeldSeqGetProfile = 234;
constexpr std::uint16_t kKeldSeqGroups = 120;
constexpr std::uint16_t kKeldSeqGetBlock = 178;
constexpr std::uint16_t kKeldSeqSetBlock = 179;
constexpr std::uint16_t kKeldSeqRefreshServers = 236;

// Also the point where a block datagram's data begins: encipher_data and decipher_data leave this
// many leading bytes plain.
constexpr std::size_t kKeldHeaderSize = 40;
constexpr std::size_t kKeldProbeSize = 21;
// keld_device_key takes a span of exactly this length, so its highest source byte, 143, is always
// inside and needs no check at run time.
constexpr std::size_t kKeldInfoReplySize = 292;
constexpr std::size_t kKeldSetInfoSize = 152;
constexpr std::size_t kKeldProfileSize = 340;
// The short form's 340 bytes, 4 for the mode code and 64 for the mode list, which is room for
// eight entries of 8 bytes.
constexpr std::size_t kKeldProfileWithModesSize = 408;
constexpr std::size_t kKeldCommandSize = 276;
constexpr std::size_t kKeldCommandPayloadSize = 256;
constexpr std::size_t kKeldCommandFieldSize = 64;
constexpr std::size_t kKeldMaxSetGroupSize = 2048;
// Past the header lie 2068 bytes: 258 cipher units and 4 bytes over, which stay plain when the
// whole datagram is enciphered.
constexpr std::size_t kKeldBlockForm1Size = 2108;
// Here the data is 2720 bytes, exactly 340 cipher units, so nothing is left plain.
constexpr std::size_t kKeldBlockForm2Size = 2760;
// The data is 4244 bytes: 530 cipher units, with the last 4 bytes left plain.
constexpr std::size_t kKeldExtBlockSize = 4284;
// Must equal the RC5 block, two 32-bit words: each_unit steps by this size, while ProcessBlock
// transforms a full block whatever the step.
constexpr std::size_t kKeldCipherUnit = 8;
// The source ranges in keld_cipher.cpp are asserted to add up to this: 20 + 8 + 36 = 64. Changing
// one without the other stops the build.
constexpr std::size_t kKeldDeviceKeySize = 64;
constexpr std::size_t kKeldSetupPasswordSize = 16;
// Counts the NUL when written with KeldWriter::text, so a name has at most 62 bytes. The odd size
// brings the next field to a multiple of four: 225 + 63 = 288 in the reply, 85 + 63 = 148 in the
// request.
constexpr std::size_t kKeldNameSize = 63;
constexpr std::size_t kKeldModeEntrySize = 8;

constexpr std::uint32_t kKeldProfileArgument = 7;
// The plain profile argument with bit 0x10 added: 0x07 | 0x10.
constexpr std::uint32_t kKeldProfileWithModesArgument = 0x17;

// Field mask bits of the set-information request.
constexpr std::uint32_t kKeldSetAddresses = 0x0E;
constexpr std::uint32_t kKeldSetProtection = 0x20;
constexpr std::uint32_t kKeldSetPassword = 0x40;
// Two bits, as the address mask is three. The four masks do not overlap, so they can be combined
// freely; all together they give 0x66E.
constexpr std::uint32_t kKeldSetName = 0x600;

constexpr std::size_t kKeldBootQuerySize = 20;
constexpr std::size_t kKeldBootAnswerSize = 1036;
constexpr std::uint32_t kKeldBootQueryCode = 3;  // u32 at 8 of the query
constexpr std::size_t kKeldBootNameUnits = 32;   // 31 and the NUL

#pragma pack(push, 1)
// The first 40 bytes of a typed datagram. The last two words depend on type and direction, so
// settle those before reading them: in a profile exchange argument is 7 or 0x17 on the way out and
// an error word on the way back.
struct KeldWireHeader {
    std::uint8_t reply_prefix[8];
    std::uint8_t zero[4];
    std::uint32_t magic;
    std::uint16_t type;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint32_t identity1;
    std::uint32_t identity2;
    std::uint32_t argument;  // in a typed reply: the error word
    std::uint32_t index;
};

// Does not begin with KeldWireHeader: offset 12 holds the model code where a typed reply has its
// magic, so the mark at 8 is what identifies it. Bytes 12-31, 44-51 and 108-143 also feed the
// device key, so a change in any field there yields another key.
struct KeldInfoReply {
    std::uint8_t reply_prefix[8];
    std::uint16_t type;  // kKeldInfoReplyMark
    std::uint16_t sequence;
    std::uint32_t model_code;
    std::uint16_t minor_version;
    std::uint16_t major_version;
    std::uint32_t schema_id;
    std::uint32_t build_number;
    std::uint32_t current_address;
    std::uint32_t static_address;
    std::uint32_t gateway_address;
    std::uint32_t address_mode;
    std::uint8_t mac[6];
    // A reserved field's number is its offset in the record. These two bytes are key material
    // together with the MAC, so pass them on as received, not as zeros.
    std::uint8_t reserved50[2];
    std::uint32_t bound_server;
    char boot_server_text[32];
    std::uint32_t protection_off;
    std::uint8_t setup_password[kKeldSetupPasswordSize];
    // The last key range starts here and takes in all 32 bytes of serial_text, including whatever
    // follows its NUL; a key made from the trimmed text would differ.
    std::uint32_t password_option;
    char serial_text[32];
    char state_text[32];
    std::uint32_t auto_profile_index;
    std::uint32_t marker1;
    std::uint8_t reserved184[8];
    std::uint32_t flags;
    std::uint32_t head_number;
    std::uint8_t reserved200[16];
    char firmware_text[8];  // read by the daemon's device query
    std::uint8_t reserved224;
    char host_name[kKeldNameSize];  // the device name
    std::uint32_t marker2;
};

// The index word of the header carries the static address here.
struct KeldSetInfoRequest {
    std::uint8_t reply_prefix[8];
    std::uint8_t zero[4];
    std::uint32_t magic;
    std::uint16_t type;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint32_t identity1;
    std::uint32_t identity2;
    // Stands where the common header has its argument. A request for a new password and name
    // carries 0x40 | 0x600 = 0x640.
    std::uint32_t field_mask;
    std::uint32_t static_address;
    std::uint32_t gateway_address;
    std::uint32_t dynamic_address;
    std::uint8_t reserved48[8];
    std::uint32_t protection_off;
    std::uint8_t setup_password[kKeldSetupPasswordSize];
    std::uint8_t reserved76[9];
    char name[kKeldNameSize];
    std::uint32_t auto_profile_index;
};

// Header, then the profile; the 340-byte form ends before mode_code.
struct KeldProfileRecord {
    KeldWireHeader header;  // argument: 7 or 0x17 (request) or error word; index: profile 0-2
    std::uint32_t enabled;
    std::uint32_t server_address;
    char connection_name[48];
    char user_name[32];
    // One byte, with a domain of 31 to match: 128 + 1 + 31 = 160, where video_mode_index must
    // start.
    std::uint8_t auto_logon;
    char domain[31];
    std::uint16_t video_mode_index;
    std::uint16_t refresh_rate;
    std::uint32_t start_program;
    std::uint32_t program_marker;  // 0xFFFFFFFF in a request
    std::uint8_t reserved172[4];
    char program[64];
    char working_folder[64];
    std::uint8_t reserved304[36];
    std::uint32_t mode_code;
};

// One entry of a device's mode list, from 344 of a profile reply.
struct KeldModeEntry {
    // Eight entries fill 344 to 408 and leave no room for an ending 0, so a walk must also stop at
    // the datagram's end.
    std::uint32_t mode_code;  // 0 ends the list
    std::uint8_t refresh_rates[4];
};

// Shares only the places of magic and code with the common header: the payload starts at 20, where
// the header has its length, so the two layouts are not interchangeable.
struct KeldCommandPacket {
    std::uint8_t zero[12];
    std::uint32_t magic;
    std::uint16_t code;
    std::uint8_t reserved18[2];
    std::uint8_t payload[kKeldCommandPayloadSize];
};

// Carries no magic: the word at 12 is 0, and only the 3 at offset 8 sets it apart from zeros. The
// answer does have a magic at 12.
struct KeldBootQuery {
    std::uint32_t words[5];  // 0, 0, 3, 0, 0
};

struct KeldBootAnswer {
    std::uint32_t zero[3];
    std::uint32_t magic;
    std::uint32_t one;
    // Counted in 16-bit units, not bytes: 32 units take 64 bytes, from 20 up to the address at 84.
    std::uint16_t name[kKeldBootNameUnits];  // UTF-16LE, NUL-terminated
    std::uint32_t server_address;
    std::uint8_t reserved88[948];
};
#pragma pack(pop)

// Offsets are asserted along with sizes because swapping two fields of equal width leaves sizeof
// unchanged while the layout no longer matches the wire.
static_assert(sizeof(KeldWireHeader) == kKeldHeaderSize);
static_assert(offsetof(KeldWireHeader, magic) == 12 && offsetof(KeldWireHeader, type) == 16);
static_assert(offsetof(KeldWireHeader, sequence) == 18 && offsetof(KeldWireHeader, length) == 20);
static_assert(offsetof(KeldWireHeader, identity1) == 24 && offsetof(KeldWireHeader, identity2) == 28);
static_assert(offsetof(KeldWireHeader, argument) == 32 && offsetof(KeldWireHeader, index) == 36);

static_assert(sizeof(KeldInfoReply) == kKeldInfoReplySize);
static_assert(offsetof(KeldInfoReply, type) == 8 && offsetof(KeldInfoReply, sequence) == 10);
static_assert(offsetof(KeldInfoReply, model_code) == 12 && offsetof(KeldInfoReply, schema_id) == 20);
static_assert(offsetof(KeldInfoReply, build_number) == 24 && offsetof(KeldInfoReply, current_address) == 28);
static_assert(offsetof(KeldInfoReply, address_mode) == 40 && offsetof(KeldInfoReply, mac) == 44);
static_assert(offsetof(KeldInfoReply, bound_server) == 52 && offsetof(KeldInfoReply, boot_server_text) == 56);
static_assert(offsetof(KeldInfoReply, protection_off) == 88 && offsetof(KeldInfoReply, setup_password) == 92);
static_assert(offsetof(KeldInfoReply, password_option) == 108 && offsetof(KeldInfoReply, serial_text) == 112);
static_assert(offsetof(KeldInfoReply, state_text) == 144 && offsetof(KeldInfoReply, auto_profile_index) == 176);
static_assert(offsetof(KeldInfoReply, marker1) == 180 && offsetof(KeldInfoReply, flags) == 192);
static_assert(offsetof(KeldInfoReply, head_number) == 196 && offsetof(KeldInfoReply, firmware_text) == 216);
static_assert(offsetof(KeldInfoReply, host_name) == 225 && offsetof(KeldInfoReply, marker2) == 288);

static_assert(sizeof(KeldSetInfoRequest) == kKeldSetInfoSize);
static_assert(offsetof(KeldSetInfoRequest, field_mask) == 32 && offsetof(KeldSetInfoRequest, static_address) == 36);
static_assert(offsetof(KeldSetInfoRequest, gateway_address) == 40);
static_assert(offsetof(KeldSetInfoRequest, dynamic_address) == 44);
static_assert(offsetof(KeldSetInfoRequest, protection_off) == 56);
static_assert(offsetof(KeldSetInfoRequest, setup_password) == 60 && offsetof(KeldSetInfoRequest, name) == 85);
static_assert(offsetof(KeldSetInfoRequest, auto_profile_index) == 148);

// Neither form has this length: the short one stops at 340 and the long one runs on to 408. Use
// the size constants for datagram lengths, not sizeof.
static_assert(sizeof(KeldProfileRecord) == 344);
static_assert(offsetof(KeldProfileRecord, enabled) == 40 && offsetof(KeldProfileRecord, server_address) == 44);
static_assert(offsetof(KeldProfileRecord, connection_name) == 48 && offsetof(KeldProfileRecord, user_name) == 96);
static_assert(offsetof(KeldProfileRecord, auto_logon) == 128 && offsetof(KeldProfileRecord, domain) == 129);
static_assert(offsetof(KeldProfileRecord, video_mode_index) == 160);
static_assert(offsetof(KeldProfileRecord, refresh_rate) == 162);
static_assert(offsetof(KeldProfileRecord, start_program) == 164);
static_assert(offsetof(KeldProfileRecord, program_marker) == 168 && offsetof(KeldProfileRecord, program) == 176);
static_assert(offsetof(KeldProfileRecord, working_folder) == 240);
// Ties the short form's length to the layout: a field added before mode_code stops the build here.
static_assert(offsetof(KeldProfileRecord, mode_code) == kKeldProfileSize);
static_assert(sizeof(KeldModeEntry) == kKeldModeEntrySize);

static_assert(sizeof(KeldCommandPacket) == kKeldCommandSize);
static_assert(offsetof(KeldCommandPacket, magic) == 12 && offsetof(KeldCommandPacket, code) == 16);
static_assert(offsetof(KeldCommandPacket, payload) == 20);

static_assert(sizeof(KeldBootQuery) == kKeldBootQuerySize);
// 12 + 4 + 4 + 64 + 4 + 948 = 1036, so the reserved tail must shrink by whatever a new field
// takes.
static_assert(sizeof(KeldBootAnswer) == kKeldBootAnswerSize);
static_assert(offsetof(KeldBootAnswer, magic) == 12 && offsetof(KeldBootAnswer, one) == 16);
static_assert(offsetof(KeldBootAnswer, name) == 20 && offsetof(KeldBootAnswer, server_address) == 84);
