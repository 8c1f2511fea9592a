// Discovery's receiver over datagrams of any bytes: the input is cut into
// datagrams (a two-byte length before each), each handed over as received,
// so that replies meet the records earlier ones made.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "clientlib/qt/locator.h"
#include "clientlib/qt/receiver_thread.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Locator* locator = new Locator;
    {
        ReceiverThread receiver(locator, 0);
        std::span<const std::uint8_t> in(data, size);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        while (in.size() >= 2) {
            const std::size_t length = static_cast<std::size_t>(in[0] | in[1] << 8);
            in = in.subspan(2);
            const std::size_t taken = std::min({length, in.size(), kReceiverBufferSize});
            from.sin_addr.s_addr = htonl(0x0A630000u | static_cast<std::uint32_t>(length & 0xFF));
            receiver.HandleDatagram(in.first(taken), length, from, from.sin_addr.s_addr & 1);
            in = in.subspan(taken);
        }
    }
    QList<KeldDev*> records;
    locator->AppendDevices(records);
    for (KeldDev* record : records) {
        QString text;
        record->ColumnText(kColumnComputerName, text);
    }
    locator->Release();
    return 0;
}
