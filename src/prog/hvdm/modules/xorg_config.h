// The X configuration of one Xorg session display: the dummy video driver at
// the station's mode and the terminal's keyboard and mouse drivers reading
// the station's input endpoints.
#pragma once

#include <cstdint>
#include <string>

#include "station_display.h"

// The dummy driver's pixel clock limit; larger modes get a lower refresh.
constexpr long kXorgDummyMaxClockKhz = 300000;

std::string xorg_session_config(const Resolution& resolution, uint32_t station);
