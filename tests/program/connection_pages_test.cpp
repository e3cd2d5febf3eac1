// A person's way from the chooser to the remote desktop, on the headless
// platform against our libvncserver test server: the host typed, the password
// page, the button wizard on a first run, the error page of a wrong password,
// and the host, settings and saved connections found again on the next run.
#include "input/button_map.h"
#include "input/keyboard_layout.h"
#include "input/keys.h"
#include "platform/headless/headless.h"
#include "state/login_state.h"
#include "state/session_state.h"
#include "store/settings_files.h"
#include "tests/peers/peers.h"
#include "tests/program/program.h"
#include "tests/support/harness.h"
#include "ui/pages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
// Drives the whole program by keys, taps and device buttons against a test server with a password,
// and judges it by the global session, login and wizard state and by the files it writes. Each
// test gets its own server and an empty settings directory, so nothing carries over from another
// test. A next run is a second Program on the same directory, made after the first has left its
// scope. Most tests go through logOn, which ends with the password sent, and then wait with
// viewing for the outcome.
constexpr const char* kPassword = "secret";

std::string hostOf(const Peer& peer) {
    return "127.0.0.1:" + std::to_string(peer.port);
}

// A tap in the middle of the on-screen key that types `keysym` unshifted.
void tapKey(Program& p, uint32_t keysym) {
    for (int i = 0; i < kKeyboardKeys; ++i) {
        const KeyboardKey& k = keyboardKeys[i];
        // Only the unshifted symbol is compared, so text typed this way cannot hold capitals or
        // other shifted characters.
        if (k.keySymPlain != keysym) continue;
        p.tap(kKeyboardOriginX + k.x + keyWidth(i) / 2, kKeyboardOriginY + k.y + 7);
        return;
    }
    // This marks the test as failed but does not stop it; the caller goes on without the key.
    ADD_FAILURE() << "no key for " << std::hex << keysym;
}

// The wait also ends when another screen, such as the error page, replaces the viewer, so a failed
// logon is reported at once and not after the full time out. The second half then tells the two
// endings apart.
bool viewing(Program& p) {
    return p.passUntil([] {
        return session.viewerPage() == ViewerPage::remoteScreen ||
               session.screenState() != ScreenState::viewer;
    }) && session.viewerPage() == ViewerPage::remoteScreen &&
           session.screenState() == ScreenState::viewer;
}

// A missing file gives an empty string, just as an empty one does. Binary mode keeps every byte as
// it was written.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ConnectionPages : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, 640, 480, kPassword)) << peer.error;
        // The test's name keeps the directories apart. Clearing it first removes what an
        // interrupted earlier run may have left, which would otherwise pass for saved settings.
        dir = testing::TempDir() + "kestrel-pages-" +
              testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    // A Program is local to the test body, so it is gone before its server is stopped and its
    // directory removed.
    void TearDown() override {
        stopPeer(&peer);
        std::filesystem::remove_all(dir);
    }
    // From the chooser: the host typed on the desktop keyboard and Return,
    // then the password through the on-screen keyboard and its Return key.
    void logOn(Program& p, const char* password) {
        p.key(kKeyDelete);
        p.type(hostOf(peer).c_str());
        p.key(kKeyReturn);
        // A failed ASSERT here leaves only logOn; the test that called it goes on.
        ASSERT_EQ(session.viewerPage(), ViewerPage::password)
            << "host message " << login.hostMessage;
        for (const char* c = password; *c; ++c)
            tapKey(p, static_cast<uint8_t>(*c));
        // Checked before Return, so a missed tap shows up here and not as a refused password.
        EXPECT_STREQ(login.passwordText, password);
        tapKey(p, kKeyReturn);
    }
    Peer peer{};
    std::string dir;
};

TEST_F(ConnectionPages, FromTheChooserToTheLiveDesktopAndRememberedNextTime) {
    {
        Program p({.settingsDir = dir.c_str()});
        ASSERT_TRUE(p.started());
        EXPECT_EQ(headlessMessageBoxes(), 0);    // no config.txt yet: a first run, no warning
        p.button(headlessKeyList.vkRight, true); // "Bluetooth/WiFi"
        p.button(headlessKeyList.vkRight, false);
        p.passes(2);
        logOn(p, kPassword);
        ASSERT_TRUE(viewing(p)) << session.errorMessage;
        // config.txt is written once the connection is up.
        ASSERT_TRUE(p.passUntil([] { return session.settingsSaved() != 0; }));
        const std::string config = fileBytes(dir + "/config.txt");
        ASSERT_EQ(config.size(), 11 + hostOf(peer).size())
            << "ConnectionState " << static_cast<int>(session.connectionState())
            << ", files: " << [&] {
                   std::string names;
                   for (const auto& f : std::filesystem::directory_iterator(dir))
                       names += f.path().filename().string() + " ";
                   return names;
               }();
        EXPECT_EQ(config.substr(10), hostOf(peer) + std::string(1, '\0'));
    }
    Program again({.settingsDir = dir.c_str()});
    ASSERT_TRUE(again.started());
    EXPECT_EQ(headlessMessageBoxes(), 0);
    EXPECT_EQ(std::string(session.settings.lastHost), hostOf(peer));
    EXPECT_EQ(session.settings.localLink(), 1);
    again.key(kKeyReturn); // the remembered host, as it stands
    EXPECT_EQ(session.viewerPage(), ViewerPage::password);
    again.type(kPassword);
    again.key(kKeyReturn);
    EXPECT_TRUE(viewing(again)) << session.errorMessage;
}

TEST_F(ConnectionPages, AWrongPasswordShowsTheErrorPageAndRetryReturnsToTheChooser) {
    Program p({.settingsDir = dir.c_str()});
    ASSERT_TRUE(p.started());
    logOn(p, "wrong");
    ASSERT_TRUE(p.passUntil([] { return session.screenState() == shown(ScreenState::errorPage); }));
    EXPECT_STREQ(session.errorMessage, "Authentication failed.");
    EXPECT_EQ(menuTop, 140);
    // Five pixels below menuTop, which is why its value is checked first.
    p.tap(110, 145); // RETRY
    EXPECT_EQ(session.viewerPage(), ViewerPage::chooser);
    EXPECT_EQ(session.screenState(), ScreenState::viewer);
    p.passes(2);
    p.tap(210, 145); // over the chooser's keyboard now: no way out by the old EXIT
    EXPECT_EQ(session.exitRequested(), 0);
}

TEST_F(ConnectionPages, TheFirstRunAsksForTheButtonsThenConnects) {
    Program p({.settingsDir = dir.c_str(), .buttonsDefined = false});
    ASSERT_TRUE(p.started());
    EXPECT_EQ(wizard.wizardStep, 0);
    logOn(p, kPassword);
    // The wizard stays at step 0 until the logon is through; only then does it ask for the first
    // button.
    ASSERT_TRUE(p.passUntil([] { return wizard.wizardStep == 1; }));
    for (int16_t key :
         {headlessKeyList.vkA, headlessKeyList.vkB, headlessKeyList.vkC, headlessKeyList.vkStart}) {
        // The step is noted before the press, and the next button waits until it has changed;
        // otherwise two presses could fall into the same step.
        const int16_t step = wizard.wizardStep;
        p.button(key, true);
        p.button(key, false);
        ASSERT_TRUE(p.passUntil([&] { return wizard.wizardStep != step; }, 5000)) << step;
    }
    EXPECT_EQ(wizard.wizardStep, -1);
    EXPECT_TRUE(viewing(p)) << session.errorMessage;
    const std::string buttons = fileBytes(dir + "/buttons.dat");
    // The length has to be given: the data holds zero bytes, and without it the string would end
    // at the first one, after three bytes.
    EXPECT_EQ(buttons, std::string("\xff\xff\xc1\x00\xc2\x00\xc3\x00\xff\xff", 10));
    // The buttons now click on the remote screen.
    p.button(headlessKeyList.vkA, true);
    p.passes(2);
    // Looked at while the button is still held, since the bit stands for a button that is down.
    EXPECT_EQ(session.buttonMask() & 1, 1);
    p.button(headlessKeyList.vkA, false);
    p.passes(2);
}

TEST_F(ConnectionPages, ASavedConnectionIsPickedFromTheListAndLogsOnWithItsPassword) {
    {
        // Saved as the save page does it: three records, the newest first.
        Program p({.settingsDir = dir.c_str()});
        ASSERT_TRUE(p.started());
        const struct {
            const char* name;
            std::string host;
            bool withPassword;
        } saves[] = {{"nowhere", "192.0.2.1", false},
                     {"demo", hostOf(peer), true},
                     {"other", "192.0.2.2:1", true}};
        for (const auto& s : saves) {
            // writeConnections takes no arguments; it works from these globals, so all four are
            // set anew for each record.
            strcpy(session.settings.lastHost, s.host.c_str());
            strcpy(login.passwordText, kPassword);
            strcpy(login.saveName, s.name);
            login.savePassword = s.withPassword;
            writeConnections();
        }
    }
    Program p({.settingsDir = dir.c_str()});
    ASSERT_TRUE(p.started());
    // The new Program has read the records from the file; nothing in this block wrote them.
    EXPECT_NE(connectionsData.connectionsSize, 0u);
    p.key(kKeyTab);
    ASSERT_EQ(session.viewerPage(), ViewerPage::savedList);
    // With the newest first, the rows are "other", "demo" and "nowhere". The one wanted is in the
    // middle, so a list read in the wrong direction would not be noticed here.
    EXPECT_TRUE(p.passUntil([] { return login.listRowCount == 3; }, 5000)); // once drawn
    p.tap(160, 125);                                                        // row 1, "demo"
    p.tap(160, 125);
    EXPECT_EQ(session.viewerPage(), ViewerPage::chooser);
    EXPECT_EQ(std::string(session.settings.lastHost), hostOf(peer));
    // The password came with the record, so the password page opens already filled in and Return
    // alone logs on.
    EXPECT_EQ(login.passwordFromRecord, 1);
    p.key(kKeyReturn);
    EXPECT_EQ(session.viewerPage(), ViewerPage::password);
    EXPECT_STREQ(login.passwordText, kPassword);
    p.key(kKeyReturn);
    EXPECT_TRUE(viewing(p)) << session.errorMessage;
}

TEST_F(ConnectionPages, AHostThatIsNotFoundIsSaidSoAndNothingIsTried) {
    Program p({.settingsDir = dir.c_str()});
    ASSERT_TRUE(p.started());
    p.type("no-such-host.invalid:1");
    p.key(kKeyReturn);
    EXPECT_EQ(login.hostMessage, 2);
    EXPECT_EQ(session.viewerPage(), ViewerPage::chooser);
    // Time for a connection attempt to show itself, if one had been started by mistake.
    p.passes(10);
    EXPECT_FALSE(isActive(session.connectionState()));
    p.tap(300, 130); // "Tap here to exit"
    p.passes(3);
    // Either sign will do: after three passes the program may have only noted the wish to exit or
    // already closed its window.
    EXPECT_EQ(session.exitRequested() || !headlessWindowOpen(), true);
}
} // namespace
