/*
 * Maps language names to numeric ids and back by scanning one constant table in order. Both
 * lookups have a fallback instead of an error: an unknown id gives "NEUTRAL" and an unknown name
 * gives 0. The first match wins, so the order of the table matters where two entries share an id.
 */
#include "clientlib/oem_strings.h"

#include <strings.h>

struct oem_language {
    const char* name;
    unsigned int id;
};

/* The primary language ids of the Windows tables the file format comes
 * from; Chinese and Taiwan carry their full locale ids. */
static const struct oem_language kLanguages[] = {
    {"AFRIKAANS", 0x36}, {"ALBANIAN", 0x1C},  {"ARABIC", 0x01},     {"ARMENIAN", 0x2B},   {"ASSAMESE", 0x4D},
    {"AZERI", 0x2C},     {"BASQUE", 0x2D},    {"BELARUSIAN", 0x23}, {"BENGALI", 0x45},    {"BULGARIAN", 0x02},
    {"CATALAN", 0x03},   {"CHINESE", 0x804},  {"TAIWAN", 0x404},    {"CROATIAN", 0x1A},   {"CZECH", 0x05},
    {"DANISH", 0x06},    {"DUTCH", 0x13},     {"ENGLISH", 0x09},    {"ESTONIAN", 0x25},   {"FAEROESE", 0x38},
    {"FARSI", 0x29},     {"FINNISH", 0x0B},   {"FRENCH", 0x0C},     {"GEORGIAN", 0x37},   {"GERMAN", 0x07},
    {"GREEK", 0x08},     {"GUJARATI", 0x47},  {"HEBREW", 0x0D},     {"HINDI", 0x39},      {"HUNGARIAN", 0x0E},
    {"ICELANDIC", 0x0F}, {"INDONESIAN", 0x21}, {"ITALIAN", 0x10},   {"JAPANESE", 0x11},   {"KANNADA", 0x4B},
    {"KASHMIRI", 0x60},  {"KAZAK", 0x3F},     {"KONKANI", 0x57},    {"KOREAN", 0x12},     {"LATVIAN", 0x26},
    {"LITHUANIAN", 0x27}, {"MACEDONIAN", 0x2F}, {"MALAY", 0x3E},    {"MALAYALAM", 0x4C},  {"MANIPURI", 0x58},
    {"MARATHI", 0x4E},   {"NEPALI", 0x61},    {"NORWEGIAN", 0x14},  {"ORIYA", 0x48},      {"POLISH", 0x15},
    {"PORTUGUESE", 0x16}, {"PUNJABI", 0x46},  {"ROMANIAN", 0x18},   {"RUSSIAN", 0x19},    {"SANSKRIT", 0x4F},
    {"SERBIAN", 0x1A},   {"SINDHI", 0x59},    {"SLOVAK", 0x1B},     {"SLOVENIAN", 0x24},  {"SPANISH", 0x0A},
    {"SWAHILI", 0x41},   {"SWEDISH", 0x1D},   {"TAMIL", 0x49},      {"TATAR", 0x44},      {"TELUGU", 0x4A},
    {"THAI", 0x1E},      {"TURKISH", 0x1F},   {"UKRAINIAN", 0x22},  {"URDU", 0x20},       {"UZBEK", 0x43},
};

/* Stops the build when an entry is added or lost without this count being changed too. */
_Static_assert(sizeof kLanguages / sizeof kLanguages[0] == 70, "the format knows 70 languages");

/* Compares the whole id, so 0x09 gives "ENGLISH" but 0x409 gives "NEUTRAL". Croatian and Serbian
   share 0x1A, and the earlier entry makes that id read as "CROATIAN". The result is a string
   constant and must not be freed. */
const char* oem_language_name(unsigned int id) {
    for (size_t index = 0; index < sizeof kLanguages / sizeof kLanguages[0]; ++index)
        if (kLanguages[index].id == id) return kLanguages[index].name;
    return "NEUTRAL";
}

/* Ignores case but needs the full name. "NEUTRAL" is not in the table and so gives 0 as well, the
   same result as a null or unknown name. */
unsigned int oem_language_id(const char* name) {
    if (!name) return 0;
    for (size_t index = 0; index < sizeof kLanguages / sizeof kLanguages[0]; ++index)
        if (strcasecmp(kLanguages[index].name, name) == 0) return kLanguages[index].id;
    return 0;
}
