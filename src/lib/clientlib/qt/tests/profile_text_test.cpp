// The text helpers of the device settings pages.
#include "clientlib/qt/profile_text.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>

namespace {

TEST(ParseIpv4, ReadsFourDecimalOctetsAndNothingElse) {
    struct Case {
        const char* text;
        const char* dotted;  // nullptr: refused
    };
    const Case cases[] = {
        {"10.0.0.010", "10.0.0.10"},  // decimal, where inet_addr reads octal 8
        {"192.168.001.255", "192.168.1.255"},
        {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"},
        {"10.1", nullptr},  // no short forms
        {"10", nullptr},
        {"256.1.1.1", nullptr},
        {"1.2.3.4.", nullptr},
        {"1..3.4", nullptr},
        {" 1.2.3.4", nullptr},
        {"1.2.3.4 ", nullptr},
        {"0x1.2.3.4", nullptr},
        {"1.2.3.-4", nullptr},
        {"0001.2.3.4", nullptr},
        {"", nullptr},
        {"1.2.3.\xd9\xa3", nullptr},  // a digit of another script
    };
    for (const Case& c : cases) {
        const auto word = parse_ipv4(QString::fromUtf8(c.text));
        ASSERT_EQ(word.has_value(), c.dotted != nullptr) << c.text;
        if (!word) continue;
        EXPECT_EQ(*word, inet_addr(c.dotted)) << c.text;
        EXPECT_EQ(format_ipv4(*word), QString(c.dotted)) << c.text;
    }
}

TEST(QStringToField, LatinOneCutToLeaveTheNulAndZeroFilled) {
    char field[8];
    std::memset(field, 'x', sizeof field);
    qstring_to_field(QString::fromUtf8("ab\u00e9\u20ac"), field, 6);
    EXPECT_EQ(std::string(field, 6), std::string("ab\xe9?\0\0", 6)) << "a character outside Latin-1 is '?'";
    EXPECT_EQ(field[6], 'x') << "nothing past the field";

    qstring_to_field("abcdefgh", field, 4);
    EXPECT_EQ(std::string(field, 4), std::string("abc\0", 4));
}

TEST(DeviceFieldText, EndsAtNulOrFfAndDropsTrailingBlanksWithinTheField) {
    struct Case {
        std::string field;
        const char* text;
    };
    const Case cases[] = {
        {std::string("boot  \0zz", 9), "boot"},
        {"name\xff"
         "after",
         "name"},
        {"full field", "full field"},  // no NUL: the whole field, never beyond
        {std::string("\0abc", 4), ""},
        {"caf\xe9", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.field.data());
        EXPECT_EQ(device_field_text(bytes, c.field.size()), QString::fromUtf8(c.text)) << c.field;
    }
}

TEST(FtpUrl, CredentialsAreSplitOffAndPutBack) {
    struct Case {
        const char* url;
        const char* host;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"ftp://user:secret@host/path/fw.bin", "ftp://host/path/fw.bin", "user", "secret"},
        {"ftp://user@host/fw.bin", "ftp://host/fw.bin", "user", ""},
        {"ftp://host/fw.bin", "ftp://host/fw.bin", "", ""},
        {"ftp://:pw@host/fw", "ftp://host/fw", "", "pw"},
        {"ftp://u:p@host@other/fw", "ftp://host", "u", "p"},   // up to a second '@'
        {"ftp://u:p:q@host/fw", "ftp://host/fw", "u", "p:q"},  // the rest after the first ':'
        {"http://u:p@host/fw", "ftp://host/fw", "", ""},       // credentials only behind "ftp://"
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ftp_url_host(c.url), QString(c.host)) << c.url;
        EXPECT_EQ(ftp_url_username(c.url), QString(c.user)) << c.url;
        EXPECT_EQ(ftp_url_password(c.url), QString(c.password)) << c.url;
    }
}

TEST(FtpUrl, AddCredentialsInsertsAfterTheSchemeUnderBothNames) {
    struct Case {
        const char* user;
        const char* password;
        const char* url;
    };
    const Case cases[] = {
        {"user", "secret", "ftp://user:secret@host/fw.bin"},
        {"user", "", "ftp://user@host/fw.bin"},
        {"", "secret", "ftp://host/fw.bin"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ftp_url_add_credentials("ftp://host/fw.bin", c.user, c.password), QString(c.url));
        EXPECT_EQ(build_ftp_url("ftp://host/fw.bin", c.user, c.password), QString(c.url));
        if (*c.user) {
            EXPECT_EQ(ftp_url_host(c.url), QString("ftp://host/fw.bin"));
            EXPECT_EQ(ftp_url_username(c.url), QString(c.user));
            EXPECT_EQ(ftp_url_password(c.url), QString(c.password));
        }
    }
}

}  // namespace
