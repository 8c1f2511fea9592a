// A device's profile reply and information reply of any bytes, a stored
// device record of any values, and any text in the address and update-source
// fields: every reader keeps to its bounds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "clientlib/qt/connection_profile.h"
#include "clientlib/qt/device_record.h"
#include "clientlib/qt/profile_text.h"

namespace {

// Serves each read of a stored record the next piece of the input: a
// two-byte length, then that many bytes.
class FuzzRead : public IXmlRead {
public:
    // Keeps a view and no copy: the input must outlive the reader.
    explicit FuzzRead(std::span<const std::uint8_t> in) : in_(in) {}

    // The limits end the reading whatever the input says. KeldDev::Read asks for groups until one
    // is refused, so index 4 is refused here, as is a record nested more than three deep. An empty
    // piece also ends a list.
    bool ReadChildAt(const QString&, int index, IXmlStorable& record) override {
        if (index > 3 || depth_ > 2 || Next().isEmpty()) return false;
        Nested(record);
        return true;
    }
    void ReadChild(const QString&, IXmlStorable& record) override {
        if (depth_ <= 2) Nested(record);
    }
    // True for a piece of at least one byte, whatever its value.
    bool ReadBool(const QString&) override { return !Next().isEmpty(); }
    // Takes a piece and sets `out` even for an index it then refuses.
    bool ReadIntAt(const QString&, int index, int& out) override {
        out = ReadInt({});
        return index < 3;
    }
    int ReadInt(const QString&) override { return Next().toInt(); }
    bool ReadTextAt(const QString&, int index, QString& out) override {
        out = ReadText({});
        return index < 3 && !out.isEmpty();
    }
    QString ReadText(const QString&) override { return QString::fromLatin1(Next()); }
    // An empty piece leaves `out` alone, as a missing element would.
    void ReadBytes(const QString&, QByteArray& out) override {
        const QByteArray bytes = Next();
        if (!bytes.isEmpty()) out = bytes;
    }
    // A piece shorter than the buffer leaves the rest of the buffer unchanged.
    void ReadBuffer(const QString&, void* buffer, std::size_t length) override {
        const QByteArray bytes = Next();
        std::memcpy(buffer, bytes.constData(), std::min<std::size_t>(length, bytes.size()));
    }

private:
    // The length is little-endian: the bytes 03 00 61 62 63 give "abc" and use up five bytes. A
    // length beyond the input is cut to what is left, and once fewer than two bytes remain, each
    // further read gets an empty piece.
    QByteArray Next() {
        if (in_.size() < 2) return {};
        const std::size_t length = std::min<std::size_t>(in_[0] | in_[1] << 8, in_.size() - 2);
        const QByteArray piece(reinterpret_cast<const char*>(in_.data() + 2), static_cast<int>(length));
        in_ = in_.subspan(2 + length);
        return piece;
    }
    void Nested(IXmlStorable& record) {
        ++depth_;
        record.Read(*this);
        --depth_;
    }

    std::span<const std::uint8_t> in_;
    int depth_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (auto profile = KeldProfile::FromReply(bytes)) {
        video_mode_texts(*profile);
        // Starts at -1 to try an index below the first one.
        for (int i = -1; i < 25; ++i) profile->RateTexts(i);
        profile->Summary();
        // The input's size picks the arguments, from -2 to 27 and from -1 to 4: a size of 64 gives
        // 2 and 3.
        profile->SetVideoModeRate(static_cast<int>(size % 30) - 2, static_cast<int>(size % 6) - 1);
        profile->BuildSetRequest(KeldIdentityWords{});
    }
    // `first` requires that many bytes to be present, so shorter inputs skip the reply's record.
    if (size >= kKeldInfoReplySize) {
        auto* record = new KeldDev(bytes.first<kKeldInfoReplySize>(), nullptr);
        QString text;
        for (int column = 0xA0000; column < 0xF0040; column += 0x10) record->ColumnText(column, text);
        // Profile 0 is included as the number that ColumnText refuses.
        for (int profile = 0; profile < 5; ++profile) {
            for (int column = 0x10000000; column <= 0x100000D0; column += 0x10) {
                record->ColumnText(column | profile << 16, text);
            }
        }
        record->GetPassword();
        record->Release();
    }
    // Records are counted references, so they live on the heap and are given up with Release.
    auto* stored = new KeldDev();
    FuzzRead reader(bytes);
    stored->Read(reader);
    QString text;
    stored->ColumnText(kColumnVersion, text);
    stored->ColumnText(0x100100B0, text);
    stored->Release();

    const QString typed = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<int>(size));
    parse_ipv4(typed);
    ftp_url_host(typed);
    ftp_url_username(typed);
    ftp_url_password(typed);
    return 0;
}
