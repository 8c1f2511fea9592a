// Writes a well-formed key file into the folder given, as the first input
// of the key file parser's fuzz target.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::ofstream(std::string(argv[1]) + "/key") << "# stored fields\n"
                                                 << "Key = 00112233445566778899aabbccddeeff"
                                                 << "00112233445566778899AABBCCDDEEFF\n"
                                                 << "IV=0f1e2d3c4b5a69788796a5b4c3d2e1f0\n"
                                                 << "  DeviceKeyMaskSeeds =\t13579bdf\r\n";
    return 0;
}
