// Texts derived from a device's model code and firmware numbers.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t kModelP610 = 3000;
constexpr uint32_t kModelZ610 = 4300;
// Codes above this belong to multi-port devices.
constexpr uint32_t kMultiPortModelAbove = 4000;
constexpr size_t kVersionTextMax = 63;  // characters

// "P 610" for 3000, "Z 610" for 4300, else "P %d" with the code.
std::string model_text(uint32_t model_code);
// (station id & 3) + 1 for a multi-port device, else 0.
uint32_t multi_port_number(uint32_t model_code, uint32_t station_id);
// The station name of a PCI card model: 37 "Q710", 39 "Q730", 41 "Q740",
// 43 "Q750"; empty for any other code.
std::string card_model_name(uint32_t model_code);
// " KELD %d (%d)  Ver %d.%d Build %d", at most 63 characters.
std::string version_text(uint32_t model_code, uint32_t model_revision, uint32_t firmware_major, uint32_t firmware_minor,
                         uint32_t firmware_build);
