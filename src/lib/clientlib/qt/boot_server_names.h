// What a device record asks of the discovery that holds it: the name of the
// boot server it learnt for an address.
#pragma once

#include <QString>

#include <cstdint>

class IBootServerNames {
public:
    // Empty when no server of that address (network byte order) is known.
    virtual QString BootServerName(std::uint32_t address) = 0;

protected:
    ~IBootServerNames() = default;
};
