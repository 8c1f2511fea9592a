#pragma once

// The whole life of hvdm; the process's exit status.
int hvdm_main(int argc, char** argv);
