/*
 * Builds display texts and the port number from a device's model code, station id and firmware
 * numbers.
 */
#include "records/model_text.h"

#include <cstdio>

std::string model_text(uint32_t model_code) {
    if (model_code == kModelP610) return "P 610";
    if (model_code == kModelZ610) return "Z 610";
    char text[32];
    std::snprintf(text, sizeof text, "P %d", static_cast<int>(model_code));
    return text;
}

uint32_t multi_port_number(uint32_t model_code, uint32_t station_id) {
    // The low two bits pick one of four ports, counted from 1: code 4300 with station id 6 gives
    // 3, while code 4000 itself still gives 0.
    return model_code > kMultiPortModelAbove ? (station_id & 3) + 1 : 0;
}

std::string card_model_name(uint32_t model_code) {
    switch (model_code) {
    case 37: return "Q710";
    case 39: return "Q730";
    case 41: return "Q740";
    case 43: return "Q750";
    default: return {};
    }
}

std::string version_text(uint32_t model_code, uint32_t model_revision, uint32_t firmware_major, uint32_t firmware_minor,
                         uint32_t firmware_build) {
    char text[kVersionTextMax + 1];
    // Five long numbers can exceed the buffer; snprintf then cuts the text and still terminates
    // it.
    std::snprintf(text, sizeof text, " KELD %d (%d)  Ver %d.%d Build %d", static_cast<int>(model_code),
                  static_cast<int>(model_revision), static_cast<int>(firmware_major), static_cast<int>(firmware_minor),
                  static_cast<int>(firmware_build));
    return text;
}
