/*
 * Translates the decoder's scancode values to Linux key codes through one constant table. A
 * created map is a small heap object that points at that table, so every map shares the same pairs
 * and a lookup needs no lock. Lookups scan from the front and stop at the first match.
 */
#include "hvuhk_keymap.h"

#include <stdlib.h>

/* Builds the same value as the decoder does after an E0 prefix: EXT(0x75) is 0xE075, distinct from
   plain 0x75. */
#define EXT(code) (0xE000 | (code))

/* Codes must be written as the decoder forms them, hence -125 for byte 0x83. Keep
   KELDHID_KEYMAP_SIZE equal to the number of pairs: a larger size would add zero pairs at the end. */
static const KeldhidKeyPair kPairs[KELDHID_KEYMAP_SIZE] = {
    {0x00, 0},        {0x76, 1},        {0x16, 2},        {0x1E, 3},        {0x26, 4},        {0x25, 5},
    {0x2E, 6},        {0x36, 7},        {0x3D, 8},        {0x3E, 9},        {0x46, 10},       {0x45, 11},
    {0x4E, 12},       {0x55, 13},       {0x66, 14},       {0x0D, 15},       {0x15, 16},       {0x1D, 17},
    {0x24, 18},       {0x2D, 19},       {0x2C, 20},       {0x35, 21},       {0x3C, 22},       {0x43, 23},
    {0x44, 24},       {0x4D, 25},       {0x54, 26},       {0x5B, 27},       {0x5A, 28},       {0x14, 29},
    {0x1C, 30},       {0x1B, 31},       {0x23, 32},       {0x2B, 33},       {0x34, 34},       {0x33, 35},
    {0x3B, 36},       {0x42, 37},       {0x4B, 38},       {0x4C, 39},       {0x52, 40},       {0x0E, 41},
    {0x12, 42},       {0x5D, 43},       {0x61, 86},       {0x1A, 44},       {0x22, 45},       {0x21, 46},
    {0x2A, 47},       {0x32, 48},       {0x31, 49},       {0x3A, 50},       {0x41, 51},       {0x49, 52},
    {0x51, 89},       {0x4A, 53},       {0x59, 54},       {0x7C, 55},       {0x11, 56},       {0x29, 57},
    {0x58, 58},       {0x05, 59},       {0x06, 60},       {0x04, 61},       {0x0C, 62},       {0x03, 63},
    {0x0B, 64},       {-125, 65},       {0x0A, 66},       {0x01, 67},       {0x09, 68},       {0x77, 69},
    {0x7E, 70},       {0x6C, 71},       {0x75, 72},       {0x7D, 73},       {0x7B, 74},       {0x6B, 75},
    {0x73, 76},       {0x74, 77},       {0x79, 78},       {0x69, 79},       {0x72, 80},       {0x7A, 81},
    {0x70, 82},       {0x71, 83},       {EXT(0x5A), 96},  {EXT(0x14), 97},  {EXT(0x4A), 98},  {0x78, 87},
    {0x07, 88},       {EXT(0x11), 100}, {EXT(0x6C), 102}, {EXT(0x75), 103}, {EXT(0x7D), 104}, {EXT(0x6B), 105},
    {EXT(0x74), 106}, {EXT(0x69), 107}, {EXT(0x72), 108}, {EXT(0x7A), 109}, {EXT(0x70), 110}, {EXT(0x71), 111},
    {EXT(0x1F), 125}, {EXT(0x27), 126}, {EXT(0x2F), 127}, {EXT(0x7C), 99},
};

KeldhidKeymap* keldhid_create_keymap(void) {
    KeldhidKeymap* map = (KeldhidKeymap*)calloc(1, sizeof *map);
    if (!map) return NULL;
    map->pairs = kPairs;
    map->count = KELDHID_KEYMAP_SIZE;
    return map;
}

/* Frees only the map object, since the pairs are static. Null is accepted. */
void keldhid_free_keymap(KeldhidKeymap* map) { free(map); }

bool keldhid_keymap_lookup(const KeldhidKeymap* map, int32_t code, uint32_t* linux_key) {
    /* The table's first pair has scancode 0, so without this check a zero byte would match it and
       be posted as X key code 8. */
    if (!map || code == 0) return false;
    for (size_t i = 0; i < map->count; ++i) {
        if (map->pairs[i].scancode == code) {
            *linux_key = map->pairs[i].linux_key;
            return true;
        }
    }
    return false;
}
