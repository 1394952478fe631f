// screenshot: runs Feuilloir on the virtual PC through the headless host with a script of keys
// and clicks, and writes the screen it shows at the end of the script as a PNG (the loaded 8x16
// font, the VGA palette) and as text (UTF-8, one line per row).
//
//   screenshot PREFIX [--key NAME]... [--text TEXT] [--click BUTTON] [--scale N]
//              [--no-xms] [--xms-fail FUNCTION:CODE] [--heap-kb N] [--dir DIRECTORY] [--cells]
//              [-- PROGRAM ARGUMENTS...]
//
// Events are fed in the order given. Key names are those of the headless scripts (Down, End,
// Escape, F1, Ctrl+A ...). The picture is the screen when the program waits for input after the
// last event, or its last screen when it ends first. Writes PREFIX.png and PREFIX.txt, and with
// --cells PREFIX.cells: the 4000 bytes of video memory (character and attribute of each cell).
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "headless_host.h"
#include "machine.h"
#include "platform/platform.h"
#include "screen_colours.h"
#include "glyph_characters.h"

namespace {

// The screen as RGB pixels, 640x400 times `scale`, as the adapter draws it in the visible
// phase of both blinks.
std::vector<uint8_t> Render(const ScreenState& screen, int scale, int& width, int& height) {
  std::vector<uint8_t> rgba(static_cast<size_t>(kScreenPixelColumns) * kScreenPixelRows * 4);
  RenderScreen(screen, rgba.data());
  width = kScreenPixelColumns * scale;
  height = kScreenPixelRows * scale;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      std::memcpy(&pixels[(static_cast<size_t>(y) * width + x) * 3],
                  &rgba[(static_cast<size_t>(y / scale) * kScreenPixelColumns + x / scale) * 4], 3);
  return pixels;
}

bool WritePng(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, &pixels[static_cast<size_t>(y) * width * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

[[noreturn]] void Usage(const char* problem) {
  std::fprintf(stderr, "screenshot: %s\n"
               "usage: screenshot PREFIX [--key NAME]... [--text TEXT] [--click BUTTON] [--scale N]\n"
               "       [--no-xms] [--xms-fail FUNCTION:CODE] [--heap-kb N] [--dir DIRECTORY] [--cells]\n"
               "       [-- PROGRAM ARGUMENTS...]\n", problem);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') Usage("no output prefix");
  std::string prefix = argv[1];
  MachineSettings settings;
  settings.current_directory = std::filesystem::current_path().string();
  Script script;
  int scale = 1;
  bool cells = false;
  for (int i = 2; i < argc; ++i) {
    std::string option = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(("no value after " + option).c_str());
      return argv[++i];
    };
    try {
      if (option == "--") {
        for (++i; i < argc; ++i) settings.arguments.push_back(argv[i]);
      } else if (option == "--key") {
        script.Key(value());
      } else if (option == "--text") {
        script.Text(value());
      } else if (option == "--click") {
        script.Click(std::stoi(value()));
        settings.mouse_driver_installed = true;
      } else if (option == "--scale") {
        scale = std::stoi(value());
        if (scale < 1 || scale > 4) Usage("the scale is 1 to 4");
      } else if (option == "--no-xms") {
        settings.xms_installed = false;
      } else if (option == "--xms-fail") {
        std::string fault = value();
        size_t colon = fault.find(':');
        if (colon == std::string::npos) Usage("--xms-fail takes FUNCTION:CODE in hexadecimal");
        settings.xms_fail_function = static_cast<uint8_t>(std::stoi(fault.substr(0, colon), nullptr, 16));
        settings.xms_fail_code = static_cast<uint8_t>(std::stoi(fault.substr(colon + 1), nullptr, 16));
      } else if (option == "--heap-kb") {
        settings.heap_bytes = static_cast<uint32_t>(std::stoul(value())) * 1024;
      } else if (option == "--cells") {
        cells = true;
      } else if (option == "--dir") {
        settings.current_directory = std::filesystem::absolute(value()).string();
      } else {
        Usage(("unknown option " + option).c_str());
      }
    } catch (const std::exception& error) {
      Usage(("bad value for " + option + ": " + error.what()).c_str());
    }
  }

  HeadlessRun run = RunHeadlessEntry(settings, ProgramMain, script);
  if (!run.outcome.internal_error.empty()) {
    std::fprintf(stderr, "screenshot: the virtual PC failed: %s\n", run.outcome.internal_error.c_str());
    return 1;
  }
  int width = 0, height = 0;
  std::vector<uint8_t> pixels = Render(run.final_screen, scale, width, height);
  if (!WritePng(prefix + ".png", pixels, width, height)) {
    std::fprintf(stderr, "screenshot: cannot write %s.png\n", prefix.c_str());
    return 1;
  }
  FILE* text = std::fopen((prefix + ".txt").c_str(), "wb");
  std::string screen_text = ScreenText(run.final_screen);
  if (text == nullptr || std::fwrite(screen_text.data(), 1, screen_text.size(), text) != screen_text.size() ||
      std::fclose(text) != 0) {
    std::fprintf(stderr, "screenshot: cannot write %s.txt\n", prefix.c_str());
    return 1;
  }
  FILE* cell_file = cells ? std::fopen((prefix + ".cells").c_str(), "wb") : nullptr;
  if (cells && (cell_file == nullptr ||
                std::fwrite(run.final_screen.cells, 1, sizeof run.final_screen.cells, cell_file) !=
                    sizeof run.final_screen.cells ||
                std::fclose(cell_file) != 0)) {
    std::fprintf(stderr, "screenshot: cannot write %s.cells\n", prefix.c_str());
    return 1;
  }
  std::printf("%s.png %s.txt: %s, exit code %d\n", prefix.c_str(), prefix.c_str(),
              run.outcome.input_exhausted ? "waiting for input" : "ended", run.outcome.exit_code);
  return 0;
}
