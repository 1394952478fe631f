#include "headless_host.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>

#include "code_page_850.h"
#include "key_words.h"

Script& Script::Key(const std::string& name) {
  static const std::pair<const char*, uint8_t> kModifiers[] = {
      {"Shift+", key_words::kShift}, {"Ctrl+", key_words::kCtrl}, {"Alt+", key_words::kAlt}};
  // The modifiers in front, then the key.
  uint8_t modifiers = 0;
  std::string key = name;
  for (bool found = true; found && key.size() > 1;) {
    found = false;
    for (const auto& [prefix, bit] : kModifiers) {
      if (key.size() > std::strlen(prefix) && key.rfind(prefix, 0) == 0) {
        modifiers |= bit;
        key.erase(0, std::strlen(prefix));
        found = true;
      }
    }
  }
  // A known key whose word is 0 is one the PC's keyboard function drops: nothing arrives.
  bool known = false;
  uint16_t word = 0;
  if (const std::optional<uint16_t> named = key_words::Named(key); named && key != " ") {
    known = true;
    word = *named;
  } else if (key.size() >= 2 && key[0] == 'F' && key.find_first_not_of("0123456789", 1) == std::string::npos) {
    int n = std::stoi(key.substr(1));
    known = n >= 1 && n <= 12;
    word = key_words::FunctionKey(n);
  } else if (key.size() == 1) {
    if (modifiers == 0) return Text(key);
    if (modifiers == key_words::kAlt) {
      std::optional<uint16_t> alt = key_words::Alt(key[0]);
      known = alt.has_value();
      word = alt.value_or(0);
    }
    if (modifiers == key_words::kCtrl && std::isalpha(static_cast<unsigned char>(key[0]))) {
      known = true;
      word = key_words::Control(key[0]);
    }
    modifiers = 0;
  }
  if (modifiers != 0 && word != 0) {
    // Only the keys of the table of modified keys (every one of them has a Ctrl form).
    known = key_words::WithModifiers(word, key_words::kCtrl) != word;
    word = key_words::WithModifiers(word, modifiers);
  }
  if (!known) throw std::invalid_argument("unknown key name: " + name);
  return word == 0 ? *this : KeyWord(word);
}

Script& Script::KeyWord(uint16_t word) {
  events.push_back(HostEvent::Key(word));
  return *this;
}

Script& Script::Text(const std::string& utf8) {
  for (char c : Utf8ToCp850(utf8)) KeyWord(key_words::Character(static_cast<uint8_t>(c)));
  return *this;
}

Script& Script::Press(int button) {
  events.push_back(HostEvent::Button(static_cast<uint8_t>(button), true));
  return *this;
}

Script& Script::Release(int button) {
  events.push_back(HostEvent::Button(static_cast<uint8_t>(button), false));
  return *this;
}

HeadlessHost::HeadlessHost(const Script& s) : script(s.events) {}

void HeadlessHost::Record(Machine& machine) {
  ScreenState now;
  machine.CaptureScreen(now);
  if (frames.empty() || !frames.back().SameAs(now)) frames.push_back(now);
}

void HeadlessHost::Idle(Machine& machine) {
  Record(machine);
  if (next_event >= script.size()) throw InputExhausted{};
  // A script gives the machine one event at each wait, by the hosts' rule, so that every
  // key's screen is recorded.
  std::vector<HostEvent> next{script[next_event++]};
  DeliverEvents(machine, next);
}

void HeadlessHost::RedirectedOutput(const uint8_t* bytes, size_t count) {
  standard_output.append(reinterpret_cast<const char*>(bytes), count);
}

void HeadlessHost::Ended(Machine& machine, int) {
  machine.CaptureScreen(final_screen);
  mouse_driver_calls = machine.mouse_driver_calls;
  xms_blocks_at_end = machine.xms_blocks.size();
  std::copy(std::begin(machine.xms_calls), std::end(machine.xms_calls), std::begin(xms_calls));
}

HeadlessRun RunHeadlessEntry(const MachineSettings& settings, void (*entry)(), const Script& script) {
  HeadlessHost host(script);
  HeadlessRun run;
  run.outcome = RunProgram(settings, host, entry);
  run.frames = std::move(host.frames);
  run.final_screen = host.final_screen;
  run.standard_output = std::move(host.standard_output);
  run.mouse_driver_calls = host.mouse_driver_calls;
  run.xms_blocks_at_end = host.xms_blocks_at_end;
  std::copy(std::begin(host.xms_calls), std::end(host.xms_calls), std::begin(run.xms_calls));
  run.events_left = host.script.size() - host.next_event;
  return run;
}
