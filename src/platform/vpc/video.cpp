// The VGA text adapter of the virtual PC: the CRT controller, the attribute controller, video
// memory, and the BIOS video services (mode set, font load, teletype).
#include <cstring>

#include "adapter_font.h"
#include "machine_internal.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t kBiosData = 0x400;

void PlaceBiosCursor(Machine& m, uint8_t column, uint8_t row) {
  m.memory[kBiosData + 0x50] = column;
  m.memory[kBiosData + 0x51] = row;
  uint16_t location = static_cast<uint16_t>(row * kScreenColumns + column);
  m.crtc[kCrtcLocationHigh] = static_cast<uint8_t>(location >> 8);
  m.crtc[kCrtcLocationLow] = static_cast<uint8_t>(location);
}

void ScrollScreenUp(Machine& m) {
  uint8_t* screen = &m.memory[kVideoLinear];
  std::memmove(screen, screen + kRowBytes, kScreenBytes - kRowBytes);
  for (int i = kScreenBytes - kRowBytes; i < kScreenBytes; i += kCellBytes) {
    screen[i] = 0x20;
    screen[i + 1] = 0x07;
  }
}

}  // namespace

void BiosSetVideoModeOn(Machine& m, uint8_t mode) {
  (void)mode;  // every mode the program sets is mode 3
  uint8_t* video = &m.memory[kVideoLinear];
  for (int i = 0; i < 0x8000; i += 2) {
    video[i] = 0x20;
    video[i + 1] = 0x07;
  }
  m.memory[kBiosData + 0x49] = 3;
  m.memory[kBiosData + 0x4A] = 80;
  m.memory[kBiosData + 0x84] = 24;
  m.memory[kBiosData + 0x85] = 16;
  std::memset(&m.memory[kBiosData + 0x50], 0, 16);  // the cursors of all eight pages
  std::memset(m.crtc, 0, sizeof m.crtc);
  m.crtc[kCrtcCursorStart] = 0x0D;  // the BIOS cursor: scan lines 13 and 14
  m.crtc[kCrtcCursorEnd] = 0x0E;
  PlaceBiosCursor(m, 0, 0);
  static const uint8_t kPalette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                       0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  std::memcpy(m.attribute_registers, kPalette, 16);
  m.attribute_registers[kModeControl] = 0x0C;  // line graphics and blinking on
  m.attribute_registers[0x12] = 0x0F;
  // The BIOS ends by writing 20h to 3C0h to show the display again, which leaves the
  // flip-flop in the data state.
  m.attribute_address = 0x20;
  m.attribute_flip_flop_data = true;
  std::memcpy(m.font, kAdapterFont, sizeof m.font);
  m.user_font = false;
}

void TeletypeOutput(Machine& m, uint8_t character) {
  uint8_t column = m.memory[kBiosData + 0x50];
  uint8_t row = m.memory[kBiosData + 0x51];
  switch (character) {
    case 0x07:
      return;
    case 0x08:
      if (column > 0) --column;
      break;
    case 0x0D:
      column = 0;
      break;
    case 0x0A:
      ++row;
      break;
    default: {
      uint32_t offset = CellOffset(column, row);
      if (offset < 0x8000) m.memory[kVideoLinear + offset] = character;
      if (++column == kScreenColumns) {
        column = 0;
        ++row;
      }
    }
  }
  if (row >= kScreenRows) {
    ScrollScreenUp(m);
    row = kScreenRows - 1;
  }
  PlaceBiosCursor(m, column, row);
}

void BiosSetVideoMode(uint8_t mode) { BiosSetVideoModeOn(*CurrentMachine, mode); }

void BiosLoadUserFont(const uint8_t* glyphs, uint8_t bytes_per_glyph, uint8_t block,
                      uint16_t count, uint16_t first_code) {
  Machine& m = *CurrentMachine;
  if (block != 0) return;  // only block 0 is shown in the program's mode
  for (uint32_t k = 0; k < count && first_code + k < 256; ++k) {
    uint8_t* glyph = &m.font[(first_code + k) * 16];
    std::memset(glyph, 0, 16);
    std::memcpy(glyph, glyphs + k * bytes_per_glyph, bytes_per_glyph < 16 ? bytes_per_glyph : 16);
  }
  m.user_font = true;
}

void PortWriteByte(uint16_t port, uint8_t value) {
  Machine& m = *CurrentMachine;
  switch (port) {
    case kCrtcIndexPort:
      m.crtc_index = value & 0x1F;
      break;
    case kCrtcDataPort:
      m.crtc[m.crtc_index] = value;
      break;
    case kAttributePort:
      if (!m.attribute_flip_flop_data) {
        m.attribute_address = value & 0x3F;
      } else {
        m.attribute_registers[m.attribute_address & 0x1F] = value;
      }
      m.attribute_flip_flop_data = !m.attribute_flip_flop_data;
      break;
    default:
      break;
  }
}

void PortWriteWord(uint16_t port, uint16_t value) {
  PortWriteByte(port, static_cast<uint8_t>(value));
  PortWriteByte(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t PortReadByte(uint16_t port) {
  Machine& m = *CurrentMachine;
  switch (port) {
    case kAttributePort:
      return m.attribute_address;
    case kAttributeReadPort:
      return m.attribute_registers[m.attribute_address & 0x1F];
    case kCrtcIndexPort:
      return m.crtc_index;
    case kCrtcDataPort:
      return m.crtc[m.crtc_index];
    case kInputStatusPort:
      // Input status 1: reading it puts the attribute controller's flip-flop in the address
      // state. The retrace bits toggle so that waits for them end.
      m.attribute_flip_flop_data = false;
      m.status_toggle ^= 0x09;
      return m.status_toggle;
    default:
      return 0xFF;
  }
}
