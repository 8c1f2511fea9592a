/*
 * Runs UrlOpener against fake opener scripts and checks which program is chosen, which arguments
 * it receives and how its exit status becomes the result. The tests write scripts with AddOpener,
 * call Open and then read back through Logged the one log that the scripts append to. An empty log
 * therefore means that no opener ran.
 */
#include "console/core/url_opener.h"
#include "console/core/console_routines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// PATH holds only a temporary folder, where fake openers log their
// argument vector and end with a chosen status.
class UrlOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        old_path_ = qgetenv("PATH");
        // The whole process sees this PATH, so a real gnome-open or kfmclient on the machine
        // cannot be found.
        qputenv("PATH", folder_.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("PATH", old_path_); }

    void AddOpener(const QString& name, int status) {
        QFile script(folder_.filePath(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // One line is written per argument, so an address split at its space would show up as two
        // entries.
        QTextStream(&script) << "#!/bin/sh\nprintf '%s\\n' \"${0##*/}\" \"$@\" >> '" << LogPath() << "'\nexit "
                             << status << "\n";
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString LogPath() const { return folder_.filePath("argv.log"); }
    QStringList Logged() const {
        QFile log(LogPath());
        if (!log.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir folder_;
    QByteArray old_path_;
};

TEST_F(UrlOpenerTest, SearchesAgainAfterAMissAndPassesTheAddressAsOneArgument) {
    UrlOpener opener;
    // This miss must leave nothing cached, or the same object could not find the script added
    // next.
    EXPECT_FALSE(opener.Open("https://support.example/help page"));
    AddOpener("gnome-open", 0);
    EXPECT_TRUE(opener.Open("https://support.example/help page"));
    EXPECT_EQ(Logged(), (QStringList{"gnome-open", "https://support.example/help%20page"}));
}

TEST_F(UrlOpenerTest, KfmclientIsRunWithExecAndItsStatusCounts) {
    AddOpener("kfmclient", 3);
    UrlOpener opener;
    // The script does run and log here; only its exit status of 3 turns the result into false.
    EXPECT_FALSE(opener.Open("http://host.example/a?b=c;d"));
    EXPECT_EQ(Logged(), (QStringList{"kfmclient", "exec", "http://host.example/a?b=c;d"}));
}

TEST_F(UrlOpenerTest, GnomeOpenIsPreferred) {
    AddOpener("kfmclient", 0);
    AddOpener("gnome-open", 0);
    UrlOpener opener;
    EXPECT_TRUE(opener.Open("http://host.example/"));
    EXPECT_EQ(Logged().value(0), QString("gnome-open"));
}

TEST_F(UrlOpenerTest, OnlyWebAddressesReachTheOpener) {
    AddOpener("gnome-open", 0);
    AddOpener("kfmclient", 0);
    UrlOpener opener;
    const char* refused[] = {
        "file:///etc/shadow",
        "/usr/bin/xterm",
        "-e",
        "ftp://host.example/x",
        "javascript:alert(1)",
        "smb://host/share",
        "http://",
        "https:///nohost",
        "Desktop.desktop",
        "",
    };
    for (const char* url : refused) {
        EXPECT_FALSE(opener.Open(url)) << url;
        // OpenUrl uses an opener shared by the whole process, so the refusal is checked on that
        // route too.
        EXPECT_FALSE(OpenUrl(url)) << url;
    }
    EXPECT_TRUE(Logged().isEmpty()) << Logged().join(' ').toStdString();
}

}  // namespace
