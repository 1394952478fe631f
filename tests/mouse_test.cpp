// Mouse detection, the button flags and the wait for a key or a click, on a fresh virtual PC.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "input/keyboard.h"
#include "input/mouse.h"
#include "machine_internal.h"
#include "machine_run.h"
#include "platform/platform.h"
#include "program_text.h"

namespace {

MachineSettings WithMouse(uint16_t buttons_word = 0xFFFF) {
  MachineSettings settings;
  settings.mouse_driver_installed = true;
  settings.mouse_buttons_word = buttons_word;
  return settings;
}

struct DetectCase {
  const char* name;
  bool driver_installed;
  bool mouse_connected;
  bool erase_driver_code;  // the vector is set but points at four zero bytes
  bool vector_at_zeros;    // no driver, yet the vector points somewhere empty
  std::string want;        // UTF-8
  uint64_t want_driver_calls;
};

TEST(MouseDetection, ReportsTheReasonOrAnEmptyText) {
  const std::string kNoDriver = "Le pilote de la souris est introuvable";
  const std::string kNoMouse = "Aucune souris n'est connectée ou aucun pilote pour souris n'est installé";
  const std::vector<DetectCase> cases = {
      {"driver and mouse", true, true, false, false, "", 1},
      {"driver without a mouse", true, false, false, false, kNoMouse, 1},
      {"no driver: null vector", false, true, false, false, kNoDriver, 0},
      {"vector to zero bytes, driver there", true, true, true, false, kNoDriver, 0},
      {"vector to zero bytes, no driver", false, true, false, true, kNoDriver, 0},
  };
  for (const DetectCase& c : cases) {
    MachineSettings settings;
    settings.mouse_driver_installed = c.driver_installed;
    settings.mouse_connected = c.mouse_connected;
    CountedString reason{};
    HeadlessRun run = RunOnMachine(settings, [&] {
      if (c.erase_driver_code) std::memset(&CurrentMachine->memory[kMouseDriverLinear], 0, 4);
      if (c.vector_at_zeros) SetInterruptVector(*CurrentMachine, 0x33, MakeFarAddress(0x9000, 0x10));
      reason = DetectMouse();
    });
    EXPECT_TRUE(run.outcome.internal_error.empty()) << c.name << ": " << run.outcome.internal_error;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reason.text), reason.length), Cp850(c.want)) << c.name;
    EXPECT_EQ(run.mouse_driver_calls, c.want_driver_calls) << c.name;
  }
}

TEST(MouseDetection, PrepareKeepsTheButtonCountAndReadsTheButtons) {
  const struct {
    uint16_t buttons_word;
    uint8_t want_count;
  } cases[] = {{0xFFFF, 255}, {0x0003, 3}, {0x0000, 0}};
  for (const auto& c : cases) {
    uint8_t count = 0, left = 0, right = 0, middle = 0;
    RunOnMachine(WithMouse(c.buttons_word), [&] {
      CurrentMachine->SetMouseButton(1, true);
      CurrentMachine->SetMouseButton(2, true);
      PrepareMouse();
      count = MouseButtonCount;
      left = MouseLeftDown;
      right = MouseRightDown;
      middle = MouseMiddleDown;
    });
    EXPECT_EQ(count, c.want_count) << c.buttons_word;
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(middle, 1);
  }
}

// Each case runs DetectMouse, PrepareMouse when a mouse answers, then WaitKeyOrClick. The
// headless host feeds one scripted event each time the program polls and finds nothing new;
// events left over show where the wait stopped.
struct WaitCase {
  const char* name;
  MachineSettings settings;
  Script script;
  bool want_ended;  // false: still waiting when the script ran out
  size_t want_events_left;
  uint8_t want_left, want_right;
  int held_at_start = -1;  // a button already down when the mouse is prepared
};

TEST(WaitKeyOrClick, EndsOnAKeyOrAReleasedLeftOrRightClick) {
  MachineSettings no_driver;
  MachineSettings no_mouse = WithMouse();
  no_mouse.mouse_connected = false;
  // Release(1) with the right button up changes nothing: it only answers one more poll.
  const std::vector<WaitCase> cases = {
      {"a key", WithMouse(), Script().Text("x").Text("y"), true, 1, 0, 0},
      {"an extended key", WithMouse(), Script().Keys("Down").Text("y"), true, 1, 0, 0},
      {"a key while the left button is held", WithMouse(),
       Script().Press(0).Text("x").Release(0), true, 1, 1, 0},
      {"a key while the right button is held", WithMouse(),
       Script().Press(1).Text("x").Release(1), true, 1, 0, 1},
      {"a key after a press seen before the wait", WithMouse(), Script().Text("x").Release(0), true, 1, 1, 0, 0},
      {"a left click ends on its release", WithMouse(), Script().Click(0).Text("x"), true, 1, 0, 0},
      {"a right click ends on its release", WithMouse(), Script().Click(1).Text("x"), true, 1, 0, 0},
      {"a held button keeps the wait", WithMouse(), Script().Press(0).Release(1).Release(1), false, 0, 0, 0},
      {"the middle button never ends it", WithMouse(), Script().Click(2).Press(2).Text("x").Text("y"),
       true, 1, 0, 0},
      {"no driver: clicks do nothing", no_driver, Script().Click(0).Click(1).Text("x").Text("y"), true, 1, 0, 0},
      {"no mouse: clicks do nothing", no_mouse, Script().Click(0).Click(1).Text("x").Text("y"), true, 1, 0, 0},
      {"0 buttons: the click is not waited for", WithMouse(0), Script().Press(0).Release(1).Release(0),
       true, 1, 1, 0},
  };
  for (const WaitCase& c : cases) {
    uint8_t left = 9, right = 9;
    size_t keys_left = 9;
    uint64_t calls_after_detection = 0;
    HeadlessRun run = RunOnMachine(c.settings, [&] {
      if (c.held_at_start >= 0) CurrentMachine->SetMouseButton(c.held_at_start, true);
      MousePresent = DetectMouse().length == 0;
      calls_after_detection = CurrentMachine->mouse_driver_calls;
      if (MousePresent) PrepareMouse();
      WaitKeyOrClick();
      left = MouseLeftDown;
      right = MouseRightDown;
      keys_left = CurrentMachine->key_buffer.size();
    }, c.script);

    EXPECT_TRUE(run.outcome.internal_error.empty()) << c.name << ": " << run.outcome.internal_error;
    EXPECT_EQ(!run.outcome.input_exhausted, c.want_ended) << c.name;
    EXPECT_EQ(run.events_left, c.want_events_left) << c.name;
    if (!c.want_ended) continue;
    EXPECT_EQ(keys_left, 0u) << c.name << ": the key is taken";
    EXPECT_EQ(left, c.want_left) << c.name;
    EXPECT_EQ(right, c.want_right) << c.name;
    if (!c.settings.mouse_driver_installed || !c.settings.mouse_connected) {
      EXPECT_EQ(run.mouse_driver_calls, calls_after_detection) << c.name << ": no driver call after detection";
    }
  }
}

TEST(WaitButtonRelease, WaitsOnlyForButtonsTheDriverReported) {
  const struct {
    const char* name;
    uint16_t buttons_word;
    uint8_t button;
    bool want_waited;  // the release of the held button was needed to end it
  } cases[] = {
      {"middle of a three-button mouse", 0x0003, 3, true},
      {"middle beyond two buttons", 0x0002, 3, false},
      {"right beyond one button", 0x0001, 2, false},
      {"left of a two-button mouse", 0xFFFF, 1, true},
  };
  for (const auto& c : cases) {
    uint8_t flag = 0;
    HeadlessRun run = RunOnMachine(WithMouse(c.buttons_word), [&] {
      CurrentMachine->SetMouseButton(c.button - 1, true);
      PrepareMouse();
      WaitButtonRelease(c.button);
      const uint8_t* flags[] = {&MouseLeftDown, &MouseRightDown, &MouseMiddleDown};
      flag = *flags[c.button - 1];
    }, Script().Release(c.button - 1));
    EXPECT_FALSE(run.outcome.input_exhausted) << c.name;
    EXPECT_EQ(run.events_left, c.want_waited ? 0u : 1u) << c.name;
    EXPECT_EQ(flag, c.want_waited ? 0 : 1) << c.name;
  }
}

}  // namespace
