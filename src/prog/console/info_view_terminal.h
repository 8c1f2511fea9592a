// The terminal information page.
#pragma once

#include "console/info_view.h"

class InfoViewTerminal : public InfoView {};
