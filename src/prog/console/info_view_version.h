// The version information page.
#pragma once

#include "console/info_view.h"

class InfoViewVersion : public InfoView {};
